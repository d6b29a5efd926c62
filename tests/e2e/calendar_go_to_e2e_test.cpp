// The real desk in tmux: in the month grid G goes to a typed date (a leap day, the last day
// a date can hold), refuses one that does not exist, and T comes back to today; with the
// reminders on, an appointment a few minutes ahead is announced over the main menu once,
// and a key puts the menu back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {

std::tm local_now(int minutes_ahead = 0) {
  const std::time_t t = std::time(nullptr) + minutes_ahead * 60;
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

TEST(CalendarGoToEndToEnd, GGoesToATypedDateAndTBackToToday) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession desk({program_path("vortel")}, dir.path());
  WAIT_FOR(desk, "Select or use F4 at any time");
  desk.keys({"F8"});
  WAIT_FOR(desk, "today / go to date");
  desk.keys({"G"});
  WAIT_FOR(desk, "Go to date (mm/dd/yyyy):");
  desk.keys({"text:02/29/2028", "Enter"});
  WAIT_FOR(desk, "FEBRUARY 2028");
  ASSERT_TRUE(desk.wait_gone("Go to date")) << desk.pane_text();
  desk.keys({"g", "text:12319999", "Enter"});
  WAIT_FOR(desk, "DECEMBER 9999");
  desk.keys({"Right", "PgDn"});  // nothing lies past it
  desk.keys({"G", "text:02/30/2028", "Enter"});
  WAIT_FOR(desk, "Invalid date");
  desk.keys({"Space"});
  ASSERT_TRUE(desk.wait_gone("Invalid date")) << desk.pane_text();
  EXPECT_NE(desk.pane_text().find("DECEMBER 9999"), std::string::npos) << desk.pane_text();
  desk.keys({"t"});
  char heading[40];
  const std::tm now = local_now();
  static const char* const kMonths[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                        "MAY",       "JUNE",     "JULY",     "AUGUST",
                                        "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
  std::snprintf(heading, sizeof heading, "%s %d", kMonths[now.tm_mon], now.tm_year + 1900);
  WAIT_FOR(desk, heading);
  desk.keys({"Esc"});
  WAIT_FOR(desk, "Select or use F4 at any time");
  desk.keys({"End", "Enter"});
  ASSERT_TRUE(desk.wait_for_exit()) << desk.pane_text();
}

TEST(CalendarGoToEndToEnd, AnAppointmentComingUpIsAnnouncedOnceOverTheMenu) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  const std::tm now = local_now(), soon = local_now(5);
  if (soon.tm_mday != now.tm_mday) GTEST_SKIP() << "too near midnight for an appointment today";
  char time[8];
  std::snprintf(time, sizeof time, "%02d%02d", soon.tm_hour, soon.tm_min);
  char shown[8];
  std::snprintf(shown, sizeof shown, "%02d:%02d", soon.tm_hour, soon.tm_min);
  TempDir dir;
  TmuxSession desk({"/usr/bin/env", "VORTEL_REMIND_MINUTES=10", program_path("vortel")},
                   dir.path());
  WAIT_FOR(desk, "Select or use F4 at any time");
  desk.keys({"F8"});
  WAIT_FOR(desk, "CALENDAR OPTIONS");
  desk.keys({"Enter"});
  WAIT_FOR(desk, "add as recurring appointment");
  desk.keys({std::string("text:") + time, "text:Dentist", "Ctrl-W"});
  WAIT_FOR(desk, "to view/edit comments");
  desk.keys({"Esc"});
  ASSERT_TRUE(desk.wait_gone("Appointments for")) << desk.pane_text();
  desk.keys({"Esc"});
  WAIT_FOR(desk, "Select or use F4 at any time");
  const std::string before = desk.pane_text();
  // The desk looks every few seconds while it waits.
  ASSERT_TRUE(
      desk.wait_for(std::string(shown) + " Dentist \u2500 in ", std::chrono::milliseconds(20000)))
      << desk.pane_text();
  desk.keys({"x"});
  ASSERT_TRUE(desk.wait_gone("Dentist")) << desk.pane_text();
  EXPECT_EQ(desk.pane_text(), before);
  std::this_thread::sleep_for(std::chrono::seconds(7));  // past the next look: not again
  EXPECT_EQ(desk.pane_text().find("Dentist"), std::string::npos) << desk.pane_text();
  desk.keys({"End", "Enter"});
  ASSERT_TRUE(desk.wait_for_exit()) << desk.pane_text();
}

}  // namespace
}  // namespace vortel::testing
