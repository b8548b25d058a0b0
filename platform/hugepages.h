// Memory for the large tables that fill up at once when the first snapshot arrives (the vessel store,
// the drawing kit's places): anonymous zero-filled pages that the system supplies at their first touch,
// advised for 2 MiB pages. Every first touch of a page is a page fault, and a fault costs about as much
// for a 2 MiB page as for a 4 KiB one, so a table of 200,000 records fills with a few faults instead of
// thousands. The memory goes back to the system as soon as it is released.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace tdw {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// At least `bytes` of zeroed memory, starting on a 2 MiB boundary when it is that large. Throws
// std::bad_alloc when the system has none.
void* ReserveZeroed(std::size_t bytes);
// Gives back what ReserveZeroed(bytes) returned; null does nothing.
void ReleaseReserved(void* p, std::size_t bytes);
// Has the system supply the pages of [at, at + bytes) now, as a write would, without changing a byte: the
// first touch of a page that another thread makes later (the UI thread's merge) then finds it in place.
// Safe while other threads read and write those pages. Pages only partly in the range are left alone
// (they may belong to someone else). Does nothing, silently, where the system cannot (kernels before
// 5.14): the pages then come at their first touch, as without it.
void PrefaultPages(const void* at, std::size_t bytes);
// Gives the pages of [at, at + bytes) back to the system: they read as zeros afterwards and take memory
// again at their next touch. For scratch room between uses. Pages only partly in the range are left alone.
void DiscardPages(void* at, std::size_t bytes);

// What the allocator below holds now, in bytes: memory the heap's statistics do not see.
std::size_t HugeTableBytes();
void CountHugeTableBytes(std::ptrdiff_t change);

// An allocator for a std::vector that can grow to megabytes: below one huge page from the heap as usual,
// from ReserveZeroed at or above it.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}

  static bool large(std::size_t n) { return n >= kHugePageBytes / sizeof(T); }
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (!large(n)) return std::allocator<T>().allocate(n);
    T* p = static_cast<T*>(ReserveZeroed(n * sizeof(T)));
    CountHugeTableBytes(static_cast<std::ptrdiff_t>(n * sizeof(T)));
    return p;
  }
  void deallocate(T* p, std::size_t n) {
    if (!large(n)) {
      std::allocator<T>().deallocate(p, n);
      return;
    }
    ReleaseReserved(p, n * sizeof(T));
    CountHugeTableBytes(-static_cast<std::ptrdiff_t>(n * sizeof(T)));
  }
  template <class U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }
};

}  // namespace tdw
