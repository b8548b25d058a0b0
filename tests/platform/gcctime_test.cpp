#include "platform/gcctime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old, hadOld_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadOld_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  bool hadOld_ = false;
};

TEST(GccTime, InjectedClockAndSystemClock) {
  std::atomic<std::int64_t> now{1700000000};
  tdw::setClockForTesting([&now] { return now.load(); });
  std::int64_t stored = 0;
  EXPECT_EQ(tdw::gcc_time(&stored), 1700000000);
  EXPECT_EQ(stored, 1700000000);
  now += 101;
  EXPECT_EQ(tdw::gcc_time(), 1700000101);
  // Worker threads read the same injected clock.
  std::int64_t seenByWorker = 0;
  std::thread([&] { seenByWorker = tdw::gcc_time(); }).join();
  EXPECT_EQ(seenByWorker, 1700000101);

  tdw::setClockForTesting({});
  const auto system = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LE(std::llabs(tdw::gcc_time() - system), 2);
}

TEST(GccTime, CalendarFieldsInUtcAndLocalTime) {
  ScopedTimeZone zone("Europe/Berlin");
  const struct {
    std::int64_t t;
    int utcYear, utcMon, utcDay, utcHour, utcMin, utcSec, utcWday;
    int localHour, localDay, localIsDst;
  } cases[] = {
      {0, 70, 0, 1, 0, 0, 0, 4, 1, 1, 0},
      {1709647629, 124, 2, 5, 14, 7, 9, 2, 15, 5, 0},       // 5 March 2024, winter time
      {1719878399, 124, 6, 1, 23, 59, 59, 1, 1, 2, 1},      // 1 July 2024, summer time: next day locally
      {4102444800, 200, 0, 1, 0, 0, 0, 5, 1, 1, 0},         // 2100, past 32-bit time
      {-86400, 69, 11, 31, 0, 0, 0, 3, 1, 31, 0},           // before 1970
  };
  for (const auto& c : cases) {
    const std::tm u = tdw::gcc_gmtime(c.t);
    EXPECT_EQ(u.tm_year, c.utcYear) << c.t;
    EXPECT_EQ(u.tm_mon, c.utcMon) << c.t;
    EXPECT_EQ(u.tm_mday, c.utcDay) << c.t;
    EXPECT_EQ(u.tm_hour, c.utcHour) << c.t;
    EXPECT_EQ(u.tm_min, c.utcMin) << c.t;
    EXPECT_EQ(u.tm_sec, c.utcSec) << c.t;
    EXPECT_EQ(u.tm_wday, c.utcWday) << c.t;
    const std::tm l = tdw::gcc_localtime(c.t);
    EXPECT_EQ(l.tm_hour, c.localHour) << c.t;
    EXPECT_EQ(l.tm_mday, c.localDay) << c.t;
    EXPECT_EQ(l.tm_isdst, c.localIsDst) << c.t;
  }
}

TEST(GccTime, UnrepresentableTimeGivesTheEpoch) {
  const std::tm f = tdw::gcc_gmtime(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(f.tm_year, 70);
  EXPECT_EQ(f.tm_mday, 1);
  EXPECT_EQ(tdw::gcc_localtime(std::numeric_limits<std::int64_t>::min()).tm_year, 70);
}

}  // namespace
