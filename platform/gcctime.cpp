#include "platform/gcctime.h"

#include <chrono>
#include <mutex>

namespace tdw {

namespace {

std::mutex g_clockMutex;  // guards g_clock: tests swap it while worker threads read the time
std::function<std::int64_t()> g_clock;

std::tm epochFields() {
  std::tm fields{};
  fields.tm_year = 70;
  fields.tm_mday = 1;
  fields.tm_wday = 4;  // 1 January 1970 was a Thursday
  return fields;
}

}  // namespace

std::int64_t gcc_time(std::int64_t* t) {
  std::function<std::int64_t()> clock;
  {
    std::lock_guard lock(g_clockMutex);
    clock = g_clock;
  }
  const std::int64_t now =
      clock ? clock()
            : std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
  if (t != nullptr) *t = now;
  return now;
}

std::tm gcc_gmtime(std::int64_t t) {
  std::tm fields{};
  const std::time_t value = static_cast<std::time_t>(t);
  if (static_cast<std::int64_t>(value) != t || gmtime_r(&value, &fields) == nullptr) return epochFields();
  return fields;
}

std::tm gcc_localtime(std::int64_t t) {
  std::tm fields{};
  const std::time_t value = static_cast<std::time_t>(t);
  if (static_cast<std::int64_t>(value) != t || localtime_r(&value, &fields) == nullptr) return epochFields();
  return fields;
}

void setClockForTesting(std::function<std::int64_t()> clock) {
  std::lock_guard lock(g_clockMutex);
  g_clock = std::move(clock);
}

}  // namespace tdw
