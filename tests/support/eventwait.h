// Waiting in tests without sleeping: run the Qt event loop until a condition holds or a time-out ends.
//
// Every wait with a deadline takes it through scaledMs() or scaled(): the deadline times the number in the
// environment variable TDW_TEST_TIMEOUT_SCALE (1 when unset, below 1 or not a number), read once. A wait ends
// on its event, so a larger scale costs nothing on a quiet machine, and a loaded one (a sanitizer build, other
// builds beside the suite) makes the suite slower instead of red. CTest's own time-outs take the same scale
// (tests/CMakeLists.txt). Waits that are meant to run out (nothing may arrive within them) are not scaled.
#pragma once

#include <chrono>
#include <functional>

namespace tdw::test {

// The factor of TDW_TEST_TIMEOUT_SCALE.
double timeoutScale();
int scaledMs(int ms);
std::chrono::milliseconds scaled(std::chrono::milliseconds deadline);

// Processes events until pred() is true; false when timeoutMs (scaled) passed first.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 10000);

}  // namespace tdw::test
