// libFuzzer target: the data containers, opened from a file as the viewer opens them: the decryption, the
// gunzip, the member index and every member read back by name, each member also read as the chart's object
// file. The first byte picks the form:
//   bit 0 clear   the rest is the container file itself, opened as encrypted (bit 1 clear) or plain (bit 1 set);
//   bit 0 set     the rest is the plain payload (gzip or tar), encrypted with the container key under the seed
//                 in bits 2 to 7 first, so the fuzzer reaches the gunzip and the tar behind the cipher.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "chart/chartengine.h"
#include "core/tgzcontainer.h"
#include "core/tgzwriter.h"
#include "fuzz/fuzzfolder.h"

namespace {

// One file in a folder of this process's own, rewritten by every run.
const std::filesystem::path& containerPath() {
  static const std::filesystem::path path = tdw::fuzz::MakeFuzzFolder("tdw-container-fuzz") / "data.dat";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t form = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::filesystem::path& path = containerPath();
  bool encrypted = (form & 2) == 0;
  if (form & 1) {
    tdw::fuzz::WriteFuzzFile(path, tdw::EncryptContainerPayload(rest, form >> 2));
    encrypted = true;
  } else {
    tdw::fuzz::WriteFuzzFile(path, rest);
  }

  if (encrypted) {
    TFileDecrypter decrypter;
    (void)decrypter.DecryptFile(path);
  }
  try {
    TTGZContainer container(path, encrypted);
    for (const STarFile& entry : container.Files) {
      int index = -1;
      if (!container.FindEntry(entry.name, index)) __builtin_trap();
      auto [buffer, length] = container.ReadFileToBuffer(entry.name);
      if (!buffer) __builtin_trap();
      auto stream = container.ReadFileToStream(entry.name);
      if (!stream || stream->size() != length) __builtin_trap();
      (void)ReadObjectMarks(std::string_view(reinterpret_cast<const char*>(buffer.get()),
                                             static_cast<std::size_t>(length)));
    }
    if (container.ReadFileToBuffer(QStringLiteral("\x01no such member")).first) __builtin_trap();
  } catch (const tdw::ContainerError&) {
  }
  return 0;
}
