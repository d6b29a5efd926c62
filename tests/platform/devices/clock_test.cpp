/*
 * Holds a settable clock to exact dates and seconds, and the system-backed clock only to bounds,
 * because real time runs on during the test. The settable one keeps two measures: the time of day,
 * which wraps at midnight and carries into the date, and the elapsed time, which only grows.
 */
#include "platform/devices/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <stdexcept>

namespace vortel::devices {
namespace {

// Dereferences the result unchecked, so pass only dates that exist.
Date day(int year, int month, int d) {
  return *Date::from_ymd(year, month, d);
}

TEST(FixedClock, MovesOnlyWhenToldAndRollsOverMidnight) {
  FixedClock clock(1989, 4, 5, 36000.25);
  EXPECT_EQ(clock.today(), day(1989, 4, 5));
  EXPECT_DOUBLE_EQ(clock.seconds_since_midnight(), 36000.25);
  // Read twice to show that reading doesn't move the clock.
  EXPECT_DOUBLE_EQ(clock.seconds_since_midnight(), 36000.25);

  clock.advance(50400.5);  // to 00:00:00.75 of the next day
  EXPECT_EQ(clock.today(), day(1989, 4, 6));
  EXPECT_DOUBLE_EQ(clock.seconds_since_midnight(), 0.75);
  clock.advance(-10);  // time never goes back
  clock.advance(3 * 86400.0);
  EXPECT_EQ(clock.today(), day(1989, 4, 9));
  // Elapsed time keeps counting across midnight, and set() does not move it back.
  EXPECT_DOUBLE_EQ(clock.elapsed(), 50400.5 + 3 * 86400.0);
  // One second before midnight, so advancing by 2 ends at second 1 of the new year.
  clock.set(day(1999, 12, 31), 86399);
  EXPECT_DOUBLE_EQ(clock.elapsed(), 50400.5 + 3 * 86400.0);
  clock.advance(2);
  EXPECT_EQ(clock.today(), day(2000, 1, 1));
  EXPECT_DOUBLE_EQ(clock.seconds_since_midnight(), 1);

  EXPECT_THROW(FixedClock(1989, 2, 29, 0), std::invalid_argument);
}

TEST(FixedClock, SleepMovesTheTimeSoThatWaitingLoopsEnd) {
  FixedClock clock(day(2026, 1, 2), 86398);
  const double start = clock.elapsed();
  int attempts = 0;
  // Quarter seconds add up exactly in binary, so 5 / 0.25 gives exactly 20 passes.
  while (clock.elapsed() - start < 5) {  // "retry for 5 seconds", across midnight
    ++attempts;
    clock.sleep(0.25);
  }
  EXPECT_EQ(attempts, 20);
  EXPECT_DOUBLE_EQ(clock.slept(), 5);
  EXPECT_EQ(clock.today(), day(2026, 1, 3));
  EXPECT_DOUBLE_EQ(clock.seconds_since_midnight(), 3);
}

TEST(RealClock, ReadsTheLocalTimeOfDay) {
  RealClock clock;
  const auto local_day = [] {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return day(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  };
  // Midnight may fall between the two readings, so the day is taken before and, if needed, again
  // after.
  const Date before = local_day();
  const Date today = clock.today();
  EXPECT_TRUE(today == before || today == local_day());
  const double seconds = clock.seconds_since_midnight();
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 86400);
  const double first = clock.elapsed();
  clock.sleep(0);
  clock.sleep(-1);
  EXPECT_GE(clock.elapsed(), first);
}

}  // namespace
}  // namespace vortel::devices
