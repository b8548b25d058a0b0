// LeakSanitizer in the sanitizer builds: memory of our own mappings is invisible to it, so a heap block
// whose only pointer lies in such a mapping (a vessel's long texts in the store) would look leaked. The
// mappings are registered as regions it scans; every call here does nothing in other builds.
// Whether the build runs under AddressSanitizer (which brings the leak checker) is decided here once.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TDW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TDW_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(TDW_ADDRESS_SANITIZER)
#define TDW_LEAK_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(leak_sanitizer)
#define TDW_LEAK_SANITIZER 1
#endif
#endif

#ifdef TDW_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace tdw {

// True in a build under AddressSanitizer: a process's memory then holds shadow memory and freed blocks kept
// in quarantine, so its size says little of the program's own.
#ifdef TDW_ADDRESS_SANITIZER
inline constexpr bool AddressSanitizerBuild = true;
#else
inline constexpr bool AddressSanitizerBuild = false;
#endif

// Has the leak checker scan [p, p + bytes) for pointers until the matching LeakScanEnd (same p and bytes).
inline void LeakScanRegion(const void* p, std::size_t bytes) {
#ifdef TDW_LEAK_SANITIZER
  __lsan_register_root_region(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
}

inline void LeakScanEnd(const void* p, std::size_t bytes) {
#ifdef TDW_LEAK_SANITIZER
  __lsan_unregister_root_region(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
}

// A leak check now, without ending the process: true when it finds a block nothing points to. Always false
// where the build has no leak checker or leak checking is switched off.
inline bool LeaksNow() {
#ifdef TDW_LEAK_SANITIZER
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

}  // namespace tdw
