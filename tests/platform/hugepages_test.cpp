#include "platform/hugepages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Memory for large tables: zeroed, usable to its last byte, and from one huge page on it starts on a huge
// page's boundary (else the system could give the table no huge page at all).
TEST(HugePages, ReservedMemoryIsZeroedUsableAndAligned) {
  const std::size_t mib = std::size_t{1} << 20;
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, 2 * mib - 1, 2 * mib, 5 * mib + 3, 9 * mib}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<unsigned char*>(tdw::ReserveZeroed(bytes));
    ASSERT_NE(p, nullptr);
    if (bytes >= tdw::kHugePageBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % tdw::kHugePageBytes, 0u);
    }
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[bytes / 2], 0);
    EXPECT_EQ(p[bytes - 1], 0);
    std::memset(p, 0xA5, bytes);
    EXPECT_EQ(p[bytes - 1], 0xA5);
    tdw::ReleaseReserved(p, bytes);
  }
  tdw::ReleaseReserved(nullptr, 100);  // nothing to give back
}

// A table that grows from the heap into huge-page memory keeps its records, and the memory it holds is
// counted while it is held, and only then.
TEST(HugePages, ATableGrowsIntoHugePagesAndIsCountedWhileHeld) {
  const std::size_t before = tdw::HugeTableBytes();
  {
    std::vector<std::uint64_t, tdw::HugePageAllocator<std::uint64_t>> table;
    for (std::uint64_t i = 0; i < 100000; ++i) table.push_back(i * 7);  // 800 kB: still the heap's
    EXPECT_EQ(tdw::HugeTableBytes(), before);
    for (std::uint64_t i = 100000; i < 700000; ++i) table.push_back(i * 7);  // 5.6 MB
    EXPECT_EQ(tdw::HugeTableBytes(), before + table.capacity() * sizeof(std::uint64_t));
    for (std::uint64_t i = 0; i < table.size(); i += 997) ASSERT_EQ(table[i], i * 7);
    EXPECT_EQ(table.back(), 699999u * 7);
    table.clear();
    table.shrink_to_fit();
    EXPECT_EQ(tdw::HugeTableBytes(), before);
    table.resize(400000, 3);
  }
  EXPECT_EQ(tdw::HugeTableBytes(), before);
}

}  // namespace
