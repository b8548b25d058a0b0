#include "support/eventwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tdw::test {

double timeoutScale() {
  static const double scale = [] {
    const char* text = std::getenv("TDW_TEST_TIMEOUT_SCALE");
    if (!text || !*text) return 1.0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return end && *end == '\0' && std::isfinite(v) && v > 1 ? v : 1.0;
  }();
  return scale;
}

int scaledMs(int ms) { return static_cast<int>(std::min(2e9, std::ceil(ms * timeoutScale()))); }

std::chrono::milliseconds scaled(std::chrono::milliseconds deadline) {
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(static_cast<double>(deadline.count()) * timeoutScale())));
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QDeadlineTimer deadline(scaledMs(timeoutMs));
  while (!pred()) {
    if (deadline.hasExpired()) return pred();
    // Blocks until an event arrives or 10 ms pass, so a condition set by another thread or process
    // is seen promptly without spinning.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

}  // namespace tdw::test
