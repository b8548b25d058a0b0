// The tar reader: what a walk reports of an entry is what a read by position delivers, also for entries
// whose headers claim data that libarchive never gives (folders, devices, links).
#include "core/tarreader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One ustar header record with the given name, type flag and size field, its checksum filled in.
std::string ustarHeader(const std::string& name, char type, long size) {
  std::string h(512, '\0');
  std::memcpy(&h[0], name.data(), name.size());
  std::snprintf(&h[100], 8, "%07o", 0644);
  std::snprintf(&h[108], 8, "%07o", 0);
  std::snprintf(&h[116], 8, "%07o", 0);
  std::snprintf(&h[124], 12, "%011lo", size);
  std::snprintf(&h[136], 12, "%011o", 0);
  h[156] = type;
  std::memcpy(&h[257], "ustar\0" "00", 8);
  std::memset(&h[148], ' ', 8);
  unsigned sum = 0;
  for (const unsigned char c : h) sum += c;
  std::snprintf(&h[148], 8, "%06o", sum);
  return h;
}

std::string record(const std::string& data) { return data + std::string((512 - data.size() % 512) % 512, '\0'); }

struct Read {
  std::string name;
  char type;
  std::int64_t size;
  std::string data;
};

// Walks the archive, then reads every entry back by its position, asking for more than it reports.
std::vector<Read> walkAndRead(const std::string& tar, tdw::TarWalkEnd* end = nullptr) {
  tdw::TTarReader reader(reinterpret_cast<const std::uint8_t*>(tar.data()), static_cast<std::int64_t>(tar.size()));
  std::vector<tdw::TarHeaderInfo> entries;
  const tdw::TarWalkEnd how = reader.Walk([&](const tdw::TarHeaderInfo& e) { entries.push_back(e); });
  if (end) *end = how;
  std::vector<Read> out;
  for (const auto& e : entries) {
    Read r{e.name, e.type, e.size, {}};
    EXPECT_TRUE(reader.SeekToHeader(e.position)) << e.name;
    std::string buf(static_cast<std::size_t>(e.size) + 64, '\0');
    buf.resize(static_cast<std::size_t>(reader.Read(buf.data(), static_cast<std::int64_t>(buf.size()))));
    r.data = buf;
    out.push_back(r);
  }
  return out;
}

TEST(TarReader, ReportedSizeIsWhatAReadDelivers) {
  // Each entry's header says 4 bytes of data follow, and one data record does follow.
  const struct {
    const char* what;
    std::string name;
    char type;
    std::int64_t delivered;
  } cases[] = {
      {"regular file", "a", '0', 4},
      {"regular file, old type flag", "a", '\0', 4},
      {"folder named with a slash, file type flag", "a/", '0', 0},
      {"folder named with a slash, old type flag", "a/", '\0', 0},
      {"folder", "a/", '5', 0},
      {"symbolic link", "a", '2', 0},
      {"hard link", "a", '1', 0},
      {"character device", "a", '3', 0},
      {"block device", "a", '4', 0},
      {"FIFO", "a", '6', 0},
  };
  for (const auto& c : cases) {
    const std::string tar = ustarHeader(c.name, c.type, 4) + record("DATA") + std::string(1024, '\0');
    const std::vector<Read> entries = walkAndRead(tar);
    ASSERT_FALSE(entries.empty()) << c.what;
    EXPECT_EQ(entries[0].size, c.delivered) << c.what;
    EXPECT_EQ(entries[0].data, std::string("DATA").substr(0, static_cast<std::size_t>(c.delivered))) << c.what;
  }
}

TEST(TarReader, EntriesAfterADataLessEntryReadWhole) {
  const std::string tar = ustarHeader("folder/", '5', 0) + ustarHeader("folder/link", '2', 0) +
                          ustarHeader("folder/file.txt", '0', 11) + record("hello world") + std::string(1024, '\0');
  tdw::TarWalkEnd end{};
  const std::vector<Read> entries = walkAndRead(tar, &end);
  EXPECT_EQ(end, tdw::TarWalkEnd::EndMarker);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].type, '5');
  EXPECT_EQ(entries[1].type, '2');
  EXPECT_EQ(entries[2].name, "folder/file.txt");
  EXPECT_EQ(entries[2].size, 11);
  EXPECT_EQ(entries[2].data, "hello world");
}

}  // namespace
