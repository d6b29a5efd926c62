// Reminders of appointments coming up: which of today's appointments are announced and
// when, that each is announced once and the screen comes back as it was, a table changed
// meanwhile, a table the calendar holds, and the lead time 0. The setting, the time texts
// and the announcement's wording are checked on their own.
#include "calendar/reminders_ahead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/calendar/calendar_fixture.h"

namespace vortel::calendar::test {
namespace {

TEST(RemindSetting, IsAWholeNumberOfMinutesOrTheDefault) {
  const std::pair<const char*, int> cases[] = {
      {nullptr, 10}, {"", 10},   {"0", 0},    {"15", 15}, {"1440", 1440},
      {"1441", 10},  {"-5", 10}, {"abc", 10}, {"5 ", 5},  {"99999", 10},
  };
  for (const auto& [text, minutes] : cases)
    EXPECT_EQ(remind_minutes(text), minutes) << (text ? text : "(none)");
}

TEST(RemindTimes, AreTimesOfDayOrNothing) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"10:00", 600},          {" 9:30", 570},          {"23:59", 1439},         {"00:00", 0},
      {"  :  ", std::nullopt}, {"24:00", std::nullopt}, {"12:60", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [text, minute] : cases) EXPECT_EQ(time_of_day(text), minute) << text;
  EXPECT_EQ(reminder_line("10:00", "Dentist   ", 10), "10:00 Dentist \xc4 in 10 minutes");
  EXPECT_EQ(reminder_line("10:00", "Dentist", 1), "10:00 Dentist \xc4 in 1 minute");
  EXPECT_EQ(reminder_line("10:00", "Dentist", 0), "10:00 Dentist \xc4 now");
}

class Reminders : public CalendarTest {
 protected:
  Reminders() { at(9, 50); }
  void at(int hour, int minute) { clock().set(ymd(2026, 12, 22), hour * 3600.0 + minute * 60.0); }
  // A screen of its own that waits for one key (kept in `got`), with these keys.
  bool wait(const std::vector<int>& script) {
    keys(script);
    return run([this](runtime::Runtime& r) { got = r.wait_key(); });
  }
  bool shows(std::string_view text) { return screen_text().find(text) != std::string::npos; }
  int got = 0;
};

constexpr int kPause = key::kNone;

TEST_F(Reminders, AnnouncesTodaysTimedAppointmentsWithinTheLeadTimeOverTheScreen) {
  const Date today = ymd(2026, 12, 22);
  store({Appt(today, "10:00", "Dentist"), Appt(today, "11:00", "Lunch"),
         Appt(today, "  :  ", "All day"), Appt(today, "09:55", "Called off", "", true),
         Appt(today, "09:40", "Gone by"), Appt(ymd(2026, 12, 21), "10:00", "Yesterday"),
         Appt(today, " 9:58", "Coffee")});
  start_reminders_ahead(rt(), 10);
  EXPECT_FALSE(wait({kPause}));  // the script ends while the announcement waits
  EXPECT_TRUE(shows("10:00 Dentist ─ in 10 minutes")) << screen_text();
  EXPECT_TRUE(shows(" 9:58 Coffee ─ in 8 minutes"));
  for (const char* other : {"Lunch", "All day", "Called off", "Gone by", "Yesterday"})
    EXPECT_FALSE(shows(other)) << other;
  EXPECT_EQ(terminal().bells(), 1);
}

TEST_F(Reminders, EachIsAnnouncedOnceAndAnyKeyPutsTheScreenBack) {
  store({Appt(ymd(2026, 12, 22), "10:00", "Dentist")});
  const std::string table = dir().path() + "/appt.dbf";
  const auto changed = std::filesystem::last_write_time(table);
  start_reminders_ahead(rt(), 10);
  rt().screen().set_colours("GR/B");
  rt().screen().say(10, 20, "the screen underneath");
  rt().screen().move_to(4, 9);
  rt().screen().set_cursor_shape(screen::kUnderlineCursor);
  const testing::ScreenSnapshot before = snapshot();
  const std::string colours = rt().screen().colour_text();
  ASSERT_TRUE(wait({kPause, 'x', kPause, kPause, 'y'}));
  EXPECT_EQ(got, 'y');  // the key that put the screen back is not passed on
  EXPECT_EQ(terminal().bells(), 1);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(rt().screen().colour_text(), colours);
  EXPECT_EQ(std::filesystem::last_write_time(table), changed);  // read, never written
}

TEST_F(Reminders, TheTableIsReadAgainWhenItChangesAndTheClockMovesOn) {
  const Date today = ymd(2026, 12, 22);
  store({Appt(today, "10:00", "Dentist")});
  start_reminders_ahead(rt(), 10);
  at(9, 40);
  ASSERT_TRUE(wait({kPause, 'y'}));  // twenty minutes ahead: not yet
  EXPECT_EQ(terminal().bells(), 0);
  at(9, 50);
  ASSERT_TRUE(wait({kPause, 'x', 'y'}));
  EXPECT_EQ(terminal().bells(), 1);
  store({Appt(today, "09:58", "Call back")});
  EXPECT_FALSE(wait({kPause}));
  EXPECT_TRUE(shows("09:58 Call back ─ in 8 minutes")) << screen_text();
  EXPECT_FALSE(shows("Dentist"));
  EXPECT_EQ(terminal().bells(), 2);
}

TEST_F(Reminders, ATableTheCalendarHoldsIsPassedOverQuietly) {
  store({Appt(ymd(2026, 12, 22), "10:00", "Dentist")});
  start_reminders_ahead(rt(), 10);
  keys({kPause, key::kEsc});
  ASSERT_TRUE(run([](runtime::Runtime& r) { POPDATE(r, false); }));
  EXPECT_EQ(terminal().bells(), 0);
  EXPECT_FALSE(wait({kPause}));  // the calendar closed: now it is announced
  EXPECT_TRUE(shows("10:00 Dentist"));
}

TEST_F(Reminders, ATableThatCannotBeReadIsPassedOverQuietly) {
  {
    std::ofstream junk(dir().path() + "/appt.dbf", std::ios::binary);
    junk << "10:00 Dentist, but no table";
  }
  start_reminders_ahead(rt(), 10);
  ASSERT_TRUE(wait({kPause, kPause, 'y'}));
  EXPECT_EQ(got, 'y');
  EXPECT_EQ(terminal().bells(), 0);
}

TEST_F(Reminders, LeadTimeZeroTurnsThemOff) {
  store({Appt(ymd(2026, 12, 22), "10:00", "Dentist")});
  start_reminders_ahead(rt(), 0);
  ASSERT_TRUE(wait({kPause, 'y'}));
  EXPECT_EQ(got, 'y');
  EXPECT_EQ(terminal().bells(), 0);
}

}  // namespace
}  // namespace vortel::calendar::test
