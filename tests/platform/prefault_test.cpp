#include "platform/hugepages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Which pages of [at, at + pages × page size) the system holds in memory.
std::vector<bool> resident(const void* at, std::size_t pages) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> bits(pages);
  EXPECT_EQ(::mincore(const_cast<void*>(at), pages * page, bits.data()), 0);
  std::vector<bool> out(pages);
  for (std::size_t i = 0; i < pages; ++i) out[i] = (bits[i] & 1) != 0;
  return out;
}

// Plain small pages, so that one page faulted does not bring its neighbours in with it.
struct SmallPages {
  explicit SmallPages(std::size_t n) : page(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))), count(n) {
    void* p = ::mmap(nullptr, n * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bytes = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
#ifdef MADV_NOHUGEPAGE
    if (bytes) ::madvise(bytes, n * page, MADV_NOHUGEPAGE);
#endif
  }
  ~SmallPages() {
    if (bytes) ::munmap(bytes, count * page);
  }
  std::size_t page;
  std::size_t count;
  std::uint8_t* bytes = nullptr;
};

TEST(Prefault, SuppliesWholePagesOfTheRangeAndChangesNoByte) {
  SmallPages m(8);
  ASSERT_NE(m.bytes, nullptr);
  m.bytes[5 * m.page + 7] = 42;  // page 5 holds data already
  ASSERT_EQ(resident(m.bytes, 8), (std::vector<bool>{false, false, false, false, false, true, false, false}));
  // From inside page 1 to inside page 4: pages 2 and 3 lie wholly in the range, 1 and 4 only in part.
  tdw::PrefaultPages(m.bytes + m.page + 100, 3 * m.page);
  const std::vector<bool> after = resident(m.bytes, 8);
#ifdef MADV_POPULATE_WRITE
  SmallPages probe(1);
  if (probe.bytes == nullptr || ::madvise(probe.bytes, probe.page, MADV_POPULATE_WRITE) != 0)
    GTEST_SKIP() << "this kernel cannot prefault";
#else
  GTEST_SKIP() << "this system cannot prefault";
#endif
  EXPECT_EQ(after, (std::vector<bool>{false, false, true, true, false, true, false, false}));

  // A range within one page, an empty one and one that is not mapped at all: nothing happens, nothing fails.
  tdw::PrefaultPages(m.bytes + 6 * m.page + 1, m.page - 2);
  tdw::PrefaultPages(m.bytes + 7 * m.page, 0);
  EXPECT_EQ(resident(m.bytes, 8), after);
  // Reading brings every page in, so the bytes come last.
  for (std::size_t i = 0; i < 8 * m.page; ++i) ASSERT_EQ(m.bytes[i], i == 5 * m.page + 7 ? 42 : 0) << i;
  SmallPages gone(2);
  ASSERT_NE(gone.bytes, nullptr);
  ::munmap(gone.bytes, 2 * gone.page);
  tdw::PrefaultPages(gone.bytes, 2 * gone.page);
  gone.bytes = nullptr;
}

TEST(Prefault, DiscardGivesBackWholePagesOfTheRangeOnly) {
  SmallPages m(6);
  ASSERT_NE(m.bytes, nullptr);
  for (std::size_t p = 0; p < 6; ++p) m.bytes[p * m.page + 3] = static_cast<std::uint8_t>(p + 1);
  // From inside page 1 to inside page 4: pages 2 and 3 go, 1 and 4 keep their bytes.
  tdw::DiscardPages(m.bytes + m.page + 100, 3 * m.page);
  EXPECT_EQ(resident(m.bytes, 6), (std::vector<bool>{true, true, false, false, true, true}));
  for (std::size_t p = 0; p < 6; ++p) EXPECT_EQ(m.bytes[p * m.page + 3], p == 2 || p == 3 ? 0 : p + 1) << p;
  tdw::DiscardPages(m.bytes, 0);
  tdw::DiscardPages(m.bytes + 10, m.page - 20);
  EXPECT_EQ(m.bytes[3], 1);
}

}  // namespace
