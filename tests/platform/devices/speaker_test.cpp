#include "platform/devices/speaker.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/clock.h"

namespace vortel::devices {
namespace {

TEST(Speaker, LogsEveryToneInOrder) {
  Speaker speaker;
  speaker.tone(800, 1);
  speaker.tone(1600, 1);
  speaker.tone(60, 3.5);
  EXPECT_EQ(speaker.log(), (std::vector<Tone>{{800, 1}, {1600, 1}, {60, 3.5}}));
  speaker.clear_log();
  EXPECT_TRUE(speaker.log().empty());
}

TEST(Speaker, LowTonesOfTheErrorBuzzRingTheBell) {
  int bells = 0;
  Speaker alone;
  alone.tone(60, 3);  // no bell given yet: nothing to ring
  alone.set_bell([&] { ++bells; });
  alone.tone(60, 3);
  alone.tone(40, 3);
  alone.tone(800, 1);
  EXPECT_EQ(bells, 2);  // without a clock, every low tone rings

  FixedClock clock(1989, 4, 5, 0);
  Speaker speaker(&clock);
  bells = 0;
  speaker.set_bell([&] { ++bells; });
  speaker.tone(60, 3);  // one buzz: one bell
  speaker.tone(40, 3);
  EXPECT_EQ(bells, 1);
  clock.advance(2);  // the next error, some time later
  speaker.tone(60, 3);
  speaker.tone(40, 3);
  EXPECT_EQ(bells, 2);
  speaker.tone(440, 1);  // a beep of the notepad, then a buzz right after it
  speaker.tone(60, 3);
  EXPECT_EQ(bells, 3);
  speaker.tone(0, 5);  // silence rings nothing
  EXPECT_EQ(bells, 3);
}

}  // namespace
}  // namespace vortel::devices
