// Feeds arbitrary bytes, behind the RTF opening, to the change log's reader and walks the document it
// builds. Also feeds them to the JPEG decoder.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include "mainwindow/rtfreader.h"
#include "platform/jpeg.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  QTextDocument document;
  if (!tdw::ReadRtf("{\\rtf1 " + bytes, document)) __builtin_trap();
  std::size_t length = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    length += static_cast<std::size_t>(block.length());
  }
  if (length > static_cast<std::size_t>(tdw::rtfMaxTextLength) + size + 1) __builtin_trap();
  (void)tdw::decodeJpeg(bytes);
  return 0;
}
