// Feeds arbitrary bytes to the tar reader (libarchive underneath) and reads every entry it reports back by
// position.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/tarreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tdw::TTarReader reader(data, static_cast<std::int64_t>(size));
  std::vector<tdw::TarHeaderInfo> entries;
  reader.Walk([&](const tdw::TarHeaderInfo& info) { entries.push_back(info); });
  std::vector<std::uint8_t> buf;
  for (const auto& e : entries) {
    if (!reader.SeekToHeader(e.position)) __builtin_trap();
    buf.resize(static_cast<std::size_t>(e.size));
    if (reader.Read(buf.data(), e.size) != e.size) __builtin_trap();
  }
  return 0;
}
