// The time of day, today's date and the desk's pauses. The program uses the real clock;
// tests use a fixed clock whose time moves only when told, and whose sleep moves it on
// instead of waiting, so that a loop such as "retry for WAITTIME seconds" ends at once.
#pragma once

#include "platform/core/date.h"

namespace vortel::devices {

class Clock {
 public:
  virtual ~Clock() = default;
  // SECONDS(): seconds since midnight, local time, with fractions (0 <= s < 86400).
  virtual double seconds_since_midnight() = 0;
  // DATE(): today, local time.
  virtual Date today() = 0;
  // Seconds on a clock that never goes back and does not start again at midnight, for
  // measuring how long something has taken (retries, time limits). Only differences of
  // two readings mean anything.
  virtual double elapsed() = 0;
  // Pauses for `seconds`; nothing for 0 or less.
  virtual void sleep(double seconds) = 0;
};

class RealClock final : public Clock {
 public:
  double seconds_since_midnight() override;
  Date today() override;
  double elapsed() override;
  void sleep(double seconds) override;
};

class FixedClock final : public Clock {
 public:
  FixedClock(Date day, double seconds_since_midnight);
  // The day given as year, month and day (a day that does not exist is a programming
  // error: std::invalid_argument).
  FixedClock(int year, int month, int day, double seconds_since_midnight);

  double seconds_since_midnight() override { return seconds_; }
  Date today() override { return day_; }
  double elapsed() override { return elapsed_; }
  // Moves the time on by `seconds`, as advance() does, without waiting.
  void sleep(double seconds) override;

  // Moves the time on (past midnight into the following days); negative is ignored.
  void advance(double seconds);
  // Sets day and time; elapsed() is not moved back.
  void set(Date day, double seconds_since_midnight);
  // All the seconds that sleep() was asked for.
  double slept() const { return slept_; }

 private:
  Date day_;
  double seconds_ = 0;
  double elapsed_ = 0;
  double slept_ = 0;
};

}  // namespace vortel::devices
