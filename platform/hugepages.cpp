#include "platform/hugepages.h"

#include "platform/leakcheck.h"

#include <atomic>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace tdw {

namespace {

std::atomic<std::ptrdiff_t> hugeTableBytes{0};

std::size_t pageBytes() {
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

std::size_t roundUp(std::size_t bytes, std::size_t to) { return (bytes + to - 1) / to * to; }

}  // namespace

void* ReserveZeroed(std::size_t bytes) {
  const std::size_t length = roundUp(bytes == 0 ? 1 : bytes, pageBytes());
  // A huge page must lie wholly inside the mapping, aligned: map one huge page more than asked and cut
  // the mapping to an aligned start. The last, partial huge page stays in small pages, so no more is
  // touched than the table uses.
  const std::size_t slack = length >= kHugePageBytes ? kHugePageBytes : 0;
  void* p = ::mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<char*>(p);
  if (slack > 0) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    auto* aligned = reinterpret_cast<char*>((at + kHugePageBytes - 1) & ~(std::uintptr_t{kHugePageBytes} - 1));
    if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
    char* end = aligned + length;
    if (end < start + length + slack) ::munmap(end, static_cast<std::size_t>(start + length + slack - end));
    start = aligned;
#ifdef MADV_HUGEPAGE
    ::madvise(start, length, MADV_HUGEPAGE);  // a hint: without it the table works on small pages
#endif
  }
  // Records kept here may hold the only pointer to a heap block.
  LeakScanRegion(start, length);
  return start;
}

void ReleaseReserved(void* p, std::size_t bytes) {
  if (p == nullptr) return;
  const std::size_t length = roundUp(bytes == 0 ? 1 : bytes, pageBytes());
  LeakScanEnd(p, length);
  ::munmap(p, length);
}

namespace {

// Advice on the pages that lie wholly in [at, at + bytes); the pages only partly in it may belong to
// someone else. A failure changes nothing but what the advice was for.
void advisePagesWithin(const void* at, std::size_t bytes, int advice) {
  const std::size_t page = pageBytes();
  const auto start = reinterpret_cast<std::uintptr_t>(at);
  if (bytes == 0 || start > UINTPTR_MAX - bytes) return;
  const std::uintptr_t first = roundUp(start, page);
  const std::uintptr_t last = (start + bytes) / page * page;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

void PrefaultPages(const void* at, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // Without the advice (a kernel before 5.14) or on a range not mapped, the pages come at their first touch.
  advisePagesWithin(at, bytes, MADV_POPULATE_WRITE);
#else
  (void)at;
  (void)bytes;
#endif
}

// On a failure the pages stay in place: only the memory stays taken.
void DiscardPages(void* at, std::size_t bytes) { advisePagesWithin(at, bytes, MADV_DONTNEED); }

std::size_t HugeTableBytes() { return static_cast<std::size_t>(hugeTableBytes.load(std::memory_order_relaxed)); }

void CountHugeTableBytes(std::ptrdiff_t change) { hugeTableBytes.fetch_add(change, std::memory_order_relaxed); }

}  // namespace tdw
