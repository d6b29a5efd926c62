/*
 * Reads time from the system, or from counters that move only on request. The real clock takes the
 * date and time of day from the adjustable system clock, but elapsed time and pauses from the
 * monotonic one, so setting the system clock does not disturb them. The fixed clock passes each
 * change of day and time through set(), which carries whole days into the date.
 */
#include "platform/devices/clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>

namespace vortel::devices {

namespace {

constexpr double kSecondsPerDay = 86400;

double seconds_of(const timespec& ts) {
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

double RealClock::seconds_since_midnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                         static_cast<double>(now.tv_nsec) / 1e9;
  // A leap second reads as the last moment of the day.
  return std::min(seconds, std::nextafter(kSecondsPerDay, 0.0));
}

Date RealClock::today() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return Date::from_ymd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).value_or(Date());
}

double RealClock::elapsed() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return seconds_of(now);
}

void RealClock::sleep(double seconds) {
  // The negated comparison turns NaN away too; infinity has no time_t value to convert to.
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  const double whole = std::floor(seconds);
  until.tv_sec += static_cast<time_t>(whole);
  until.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
  // Both nanosecond parts are below one second, so a single carry is enough: 0.7 s plus 0.5 s
  // becomes one more second and 0.2 s.
  if (until.tv_nsec >= 1000000000L) {
    until.tv_nsec -= 1000000000L;
    ++until.tv_sec;
  }
  // The deadline is absolute, so a sleep broken off by a signal resumes towards the same moment
  // and the pause does not grow.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

FixedClock::FixedClock(Date day, double seconds_since_midnight) {
  set(day, seconds_since_midnight);
}

FixedClock::FixedClock(int year, int month, int day, double seconds_since_midnight) {
  const auto date = Date::from_ymd(year, month, day);
  if (!date) throw std::invalid_argument("FixedClock: no such day");
  set(*date, seconds_since_midnight);
}

void FixedClock::sleep(double seconds) {
  if (!(seconds > 0)) return;
  slept_ += seconds;
  advance(seconds);
}

void FixedClock::advance(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  elapsed_ += seconds;
  set(day_, seconds_ + seconds);
}

void FixedClock::set(Date day, double seconds_since_midnight) {
  double seconds = std::isfinite(seconds_since_midnight) ? seconds_since_midnight : 0;
  // floor() rounds towards the earlier day, so negative times work as well: 90000 gives day +1 at
  // 3600, and -3600 gives day -1 at 82800.
  double days = std::floor(seconds / kSecondsPerDay);
  seconds -= days * kSecondsPerDay;
  if (seconds >= kSecondsPerDay) {  // rounding just below a day's end
    seconds = 0;
    days += 1;
  }
  days = std::clamp(days, -1e7, 1e7);  // beyond any calendar the desk shows
  day_ = day.plus_days(static_cast<std::int32_t>(days));
  seconds_ = seconds;
}

}  // namespace vortel::devices
