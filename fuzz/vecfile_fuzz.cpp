// libFuzzer target: the drawing kit's chart files (.vec). The bytes are read as a document; what reads is
// written and must read again. Then they are opened into a drawing of its own, as the chart loader opens a
// chart from its container, drawn once into an off-screen window and saved back. The drawing is deleted at the
// end of the run, so no run sees another's. A file ends in a check sum of the rest, which mutated bytes almost
// never match: the bytes are read as they are, and once more with their last four bytes replaced by the
// check sum of the rest, so that the reader behind the check is reached.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QGuiApplication>

#include <zlib.h>

#include "platform/cad/cad.h"
#include "platform/cad/vecfile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

namespace {

void readAndDraw(std::string_view bytes) {
  std::string error;
  const std::optional<tdw::cad::VecDocument> doc = tdw::cad::readVec(bytes, &error);
  if (doc) {
    const std::string written = tdw::cad::writeVec(*doc);
    if (!tdw::cad::readVec(written, &error)) __builtin_trap();
  }

  const CadHandle drawing = CadCreate();
  if (drawing == 0) __builtin_trap();
  const CadHandle window = CadWndCreate(drawing, nullptr, 0, 0, 0, 160, 120);
  const bool opened = CadFileOpenMem(drawing, window, bytes) != 0;
  if (opened && !doc) __builtin_trap();
  if (opened) {
    CadWndRender(window);
    (void)CadFileSaveMem(drawing);
  }
  CadDelete(drawing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  readAndDraw(bytes);
  if (size < 4) return 0;
  std::string resummed(bytes.substr(0, size - 4));
  const auto crc = static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(resummed.data()), static_cast<uInt>(resummed.size())));
  for (int i = 0; i < 4; ++i) resummed.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  if (resummed != bytes) readAndDraw(resummed);
  return 0;
}
