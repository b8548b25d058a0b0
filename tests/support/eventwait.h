// Waiting in tests without sleeping: run the Qt event loop until a condition holds or a time-out ends.
#pragma once

#include <functional>

namespace tdw::test {

// Processes events until pred() is true; false when timeoutMs passed first.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 10000);

}  // namespace tdw::test
