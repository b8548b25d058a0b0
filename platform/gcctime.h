// The time library: the current Unix time and the calendar fields of a Unix time. Times are 64-bit
// seconds. The clock can be replaced for tests; the calendar functions use the C library
// (gmtime_r/localtime_r, so they are safe on every thread and local time follows TZ).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace tdw {

// Current Unix time in seconds; also stored in *t when t is given.
std::int64_t gcc_time(std::int64_t* t = nullptr);

// Calendar fields of a Unix time in UTC / in local time, as std::tm holds them (tm_year counts from
// 1900, tm_mon from 0). A time the C library cannot represent gives the fields of time 0 in UTC.
std::tm gcc_gmtime(std::int64_t t);
std::tm gcc_localtime(std::int64_t t);

// Replaces the clock of gcc_time; an empty function restores the system clock. Any thread.
void setClockForTesting(std::function<std::int64_t()> clock);

}  // namespace tdw
