// Deleting a day and a date range, packing the table, and the start-up reminder: their
// questions and messages, what they leave in appt.dbf, and the refusals they meet.
#include "calendar/upkeep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/calendar/calendar_fixture.h"

namespace vortel::calendar::test {
namespace {

using Strings = std::vector<std::string>;

// Runs the calendar from a key script, with the clock set to December 22, 2026, so the dates in
// messages are fixed. Each F10 in a script takes one snapshot, which snaps() keeps in order. A
// script that runs out while something still waits for a key makes the run return false and leaves
// the screen as it stood.
class Upkeep : public CalendarTest {
 protected:
  Upkeep() { today(ymd(2026, 12, 22)); }

  // Five live appointments on four days, two of them today. The counts and ranges in the tests
  // rest on these dates, so a change here shifts them.
  void month() {
    store({{ymd(2026, 12, 1), "08:00", "First"},
           {ymd(2026, 12, 10), "09:00", "Tenth"},
           {ymd(2026, 12, 22), "10:00", "Today", "note"},
           {ymd(2026, 12, 22), "11:00", "Today too"},
           {ymd(2027, 1, 5), "12:00", "Next year"}});
  }
  // Searches the snapshots the last run took, not the screen as it is now; a message must
  // therefore be up at an F10 to be found.
  bool said(std::string_view text) { return snapped().find(text) != std::string::npos; }
};

TEST_F(Upkeep, F3AsksWithTheDaysCountAndDeletesOnYes) {
  month();
  ASSERT_TRUE(calendar({"F3", "F10", "N", "Esc"}));
  EXPECT_TRUE(said("You are about to delete 2 appointments for 12/22/26"));
  EXPECT_TRUE(said("Do you want to continue? Y/N"));
  EXPECT_EQ(in_order().size(), 5u);

  // No Esc ends this script: the calendar is still open when the keys run out, so the day's colour
  // can be read from the screen. That is also why the result is not asserted.
  calendar({"F3", "Y"});
  EXPECT_EQ(attr(14, 17), colour("+W*/B"));  // today's mark is gone
  // Deletion marks records and leaves them in the table: stored() lists them in record order with
  // a leading *, while in_order() leaves them out.
  EXPECT_EQ(stored(),
            (Strings{"12/01/26 08:00 First", "12/10/26 09:00 Tenth", "*12/22/26 10:00 Today|note",
                     "*12/22/26 11:00 Today too", "01/05/27 12:00 Next year"}));
}

TEST_F(Upkeep, F2AndF3OnADayWithoutAppointmentsSaySo) {
  month();
  // Right moves to the 23rd, which month() leaves empty. The space after each F10 answers the
  // message so the next key reaches the calendar.
  ASSERT_TRUE(calendar({"Right", "F3", "F10", " ", "F2", "F10", " ", "Esc"}));
  ASSERT_EQ(snaps().size(), 2u);
  // Each snapshot is searched by itself, since said() would be content if one of the two keys had
  // shown the message.
  for (const screen::Screen& s : snaps()) {
    std::string text;
    for (int r = 0; r < screen::kRows; ++r) text += testing::row_text(s, r);
    EXPECT_NE(text.find("No appointments for this date"), std::string::npos);
  }
}

TEST_F(Upkeep, ARefusedLockStopsTheDeletion) {
  month();
  rt().tables().faults().refuse_locks = 1;
  ASSERT_TRUE(calendar({"F3", "Y", "F10", " ", "Esc"}));
  EXPECT_TRUE(said("Could not delete all appointments for this date"));
  EXPECT_EQ(in_order().size(), 5u);

  // The first refusal was spent on F3, so it is set again for F4. The range takes in four
  // appointments, and the lock fails at the first of them, on 12/01/26: that is the date the
  // message names, and nothing is deleted.
  rt().tables().faults().refuse_locks = 1;
  ASSERT_TRUE(
      calendar({"F4", "text:120126", "Enter", "text:123126", "Enter", "Y", "F10", " ", "Esc"}));
  EXPECT_TRUE(said("Only deleted appointments up to 12/01/26"));
  EXPECT_EQ(in_order().size(), 5u);
}

TEST_F(Upkeep, F4DeletesTheRangeAfterAsking) {
  month();
  // The first F10 comes before any typing and catches both dates at their starting value, the
  // 22nd. The range 12/05 to 12/22 includes its last day: the 10th and today's two make 3, while
  // the 1st and January 5 stay.
  ASSERT_TRUE(
      calendar({"F4", "F10", "text:120526", "Enter", "text:122226", "Enter", "F10", "Y", "Esc"}));
  ASSERT_EQ(snaps().size(), 2u);
  EXPECT_TRUE(said("Starting date: 12/22/26"));
  EXPECT_TRUE(said("Ending date:   12/22/26"));
  EXPECT_TRUE(said("You are about to delete 3 appointments between 12/05/26 and 12/22/26"));
  EXPECT_TRUE(was_shown(12, 27, "Deleting 3 appointments..."));  // while they go
  EXPECT_EQ(in_order(), (Strings{"12/01/26 08:00 First", "01/05/27 12:00 Next year"}));
}

TEST_F(Upkeep, F4KeepsTheEndingDateFromBeforeTheStart) {
  month();
  // 12/05 lies before the start, 12/10, and is refused with the question still open; 12/12 is then
  // taken, and that range holds just the 10th.
  ASSERT_TRUE(calendar({"F4", "text:121026", "Enter", "text:120526", "Enter", "F10", "Home",
                        "text:121226", "Enter", "Y", "Esc"}));
  ASSERT_EQ(snaps().size(), 1u);  // the refusal says why
  EXPECT_EQ(testing::row_text(snaps()[0], 0).substr(0, 31), "Ending date is before the start");
  EXPECT_EQ(in_order().size(), 4u);  // only the 10th went
  EXPECT_EQ(stored()[1], "*12/10/26 09:00 Tenth");
}

TEST_F(Upkeep, F4OverARangeWithoutAppointmentsSaysSo) {
  month();
  // The first range falls in the gap between today and January 5, the second lies after the last
  // appointment, so the search is tried both with and without a later record to land on.
  ASSERT_TRUE(calendar({"F4", "text:122326", "Enter", "text:123126", "Enter", "F10", " ", "F4",
                        "text:020127", "Enter", "text:030127", "Enter", "F10", " ", "Esc"}));
  EXPECT_TRUE(said("No appointments fall within the dates 12/23/26 and 12/31/26"));
  EXPECT_TRUE(said("No appointments fall within the dates 02/01/27 and 03/01/27"));
  EXPECT_EQ(in_order().size(), 5u);
}

TEST_F(Upkeep, F5KeepsTheLiveAppointmentsInTheirOrderWithTheirComments) {
  // Stored out of date order on purpose: after packing, the record order must still be 22nd then
  // 1st, while the index gives the 1st first.
  store({{ymd(2026, 12, 22), "10:00", "Kept", "kept note"},
         {ymd(2026, 12, 22), "11:00", "Gone", "gone note", true},
         {ymd(2026, 12, 1), "08:00", "Also kept", "another note"}});
  const auto dbt_before = std::filesystem::file_size("appt.dbt");
  ASSERT_TRUE(calendar({"F5", "Esc"}));
  EXPECT_EQ(stored(),
            (Strings{"12/22/26 10:00 Kept|kept note", "12/01/26 08:00 Also kept|another note"}));
  EXPECT_EQ(in_order(), (Strings{"12/01/26 08:00 Also kept", "12/22/26 10:00 Kept"}));
  // The comments file shrinks because the deleted record's note is not carried over.
  EXPECT_LT(std::filesystem::file_size("appt.dbt"), dbt_before);
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().rfind("TEMPAPPT", 0), std::string::npos) << e.path();
}

TEST_F(Upkeep, PackingOnlyDeletedAppointmentsLeavesAnEmptyTable) {
  store({{ymd(2026, 12, 22), "10:00", "Gone", "note", true}});
  // The first F5 removes the one record; the second F5 and the F4 then both meet an empty table.
  ASSERT_TRUE(calendar({"F5", "F5", "F10", " ", "F4", "F10", " ", "Esc"}));
  EXPECT_TRUE(stored().empty());
  // 512 bytes is a single dBASE memo block, the header, with no comments after it.
  EXPECT_EQ(std::filesystem::file_size("appt.dbt"), 512u);
  ASSERT_EQ(snaps().size(), 2u);
  for (const screen::Screen& s : snaps()) {
    std::string text;
    for (int r = 0; r < screen::kRows; ++r) text += testing::row_text(s, r);
    EXPECT_NE(text.find("File is currently empty"), std::string::npos);
  }
}

TEST_F(Upkeep, APackRefusedTheTableChangesNothing) {
  month();
  store({{ymd(2026, 12, 2), "10:00", "Gone", "", true}});
  const Strings before = stored();
  // F9 in the day list has the table's next open refused, as another station would.
  static constexpr runtime::OperationEntry kRefuse[] = {
      {"REFUSEOPEN", 0, 3, [](runtime::Runtime& rt, const runtime::Args&) {
         rt.tables().faults().refuse_opens = 1;
         return Value::nil();
       }}};
  rt().registry().add(kRefuse);
  rt().hot_keys().bind(key::kF9, runtime::OperationRef("REFUSEOPEN"));
  // The refusal is set from inside the day list, when the calendar already has its table open; set
  // before the start, it would hit that opening instead of the one F5 makes.
  ASSERT_TRUE(calendar({"Enter", "F9", "Esc", "F5", "F10", " ", "Esc"}));
  EXPECT_TRUE(said("Could not lock file... file not packed at this time"));
  EXPECT_EQ(stored(), before);
}

TEST_F(Upkeep, TheTableLivesInApptdirWhenItIsSet) {
  std::filesystem::create_directory("data");
  rt().vars().set_public(vars::APPTDIR, std::string("data"));
  store({{ymd(2026, 12, 22), "10:00", "Kept", "kept note"},
         {ymd(2026, 12, 22), "11:00", "Gone", "gone note", true}});
  EXPECT_TRUE(std::filesystem::exists("data/appt.dbf"));
  EXPECT_TRUE(std::filesystem::exists("data/appt.ntx"));
  EXPECT_FALSE(std::filesystem::exists("appt.dbf"));
  ASSERT_TRUE(calendar({"F5", "Esc"}));
  EXPECT_EQ(stored(), Strings{"12/22/26 10:00 Kept|kept note"});
  EXPECT_EQ(in_order(), Strings{"12/22/26 10:00 Kept"});
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().rfind("TEMPAPPT", 0), std::string::npos) << e.path();
}

TEST_F(Upkeep, ATableHeldByAnotherStationIsReported) {
  store({{ymd(2026, 12, 22)}});
  table::TableSettings settings;
  // A second workspace stands in for the other station and keeps the table open during the run.
  table::Workspace other(files::Env::posix(), settings);
  ASSERT_TRUE(other.use("appt"));
  const testing::ScreenSnapshot before = snapshot();
  ASSERT_TRUE(calendar({"F10", " "}));
  EXPECT_TRUE(said(kTableInUse));
  EXPECT_EQ(snapshot(), before);
  // Work area 1 is free again, so the failed start left no table open.
  EXPECT_EQ(rt().tables().first_free(), 1);
}

TEST_F(Upkeep, ASecondCalendarOverTheDayListSaysTheFirstIsOpen) {
  store({{ymd(2026, 12, 22), "10:00", "Dentist"}});
  rt().hot_keys().bind(key::kF8, runtime::OperationRef("POPDATE"));  // as the menu leaves it
  // F8 is pressed over the day list; the second F10 shows the list still there once the message is
  // answered, and the two Escs close list and calendar.
  ASSERT_TRUE(calendar({"Enter", "F8", "F10", " ", "F10", "Esc", "Esc"}));
  ASSERT_EQ(snaps().size(), 2u);
  EXPECT_TRUE(said(kOpenAlready));
  EXPECT_NE(testing::row_text(snaps()[1], 19).find("10:00  Dentist"), std::string::npos);
  EXPECT_EQ(rt().tables().first_free(), 1);
}

class Reminder : public CalendarTest {
 protected:
  Reminder() { today(ymd(2026, 12, 22)); }
  bool remind(std::initializer_list<std::string_view> script) {
    keys(script);
    return run([](runtime::Runtime& rt) { CHECKAPPTS(rt); });
  }
};

TEST_F(Reminder, TodaysAppointmentsAreAnnounced) {
  store({{ymd(2026, 12, 22)}});
  rt().speaker().clear_log();
  const testing::ScreenSnapshot before = snapshot();
  // Selects an area other than the first, so that a reminder which failed to restore the selection
  // would show.
  rt().tables().select(2);
  ASSERT_TRUE(remind({"x"}));
  EXPECT_EQ(snapshot(), before);           // the box is gone again...
  EXPECT_EQ(rt().tables().selected(), 2);  // ...and the work area is the caller's
  EXPECT_EQ(rt().tables().first_free(), 1);
  ASSERT_EQ(rt().speaker().log().size(), 2u);
  EXPECT_EQ(rt().speaker().log()[0].hz, 800);
  EXPECT_EQ(rt().speaker().log()[1].hz, 1000);

  // With no keys the reminder is left waiting, so its box can be read from the screen.
  remind({});
  EXPECT_EQ(cells(11, 26, 28), "You have appointments today!");
  EXPECT_EQ(attr(11, 26), colour("*W+/RB"));
  EXPECT_EQ(cells(12, 26, 27), "Press F2 to check calendar,");
  EXPECT_EQ(cells(13, 26, 27), "or any other key to proceed");
  EXPECT_EQ(attr(13, 26), colour("+W/RB"));
}

TEST_F(Reminder, F2OpensTodaysList) {
  store({{ymd(2026, 12, 22), "10:00", "Dentist"}});
  remind({"F2"});
  EXPECT_EQ(cells(15, 23, 34), "Appointments for December 22, 2026");
  EXPECT_EQ(cut(cells(19, 11, 20)), "10:00  Dentist");
}

TEST_F(Reminder, StaysSilentWithoutTodaysLiveAppointments) {
  // An empty script that returns true proves silence: a box would have waited for a key and made
  // the run fail.
  ASSERT_TRUE(remind({}));  // no table: none is made
  EXPECT_FALSE(std::filesystem::exists("appt.dbf"));

  store({{ymd(2026, 12, 22), "10:00", "Gone", "", true}, {ymd(2026, 12, 23)}});
  ASSERT_TRUE(remind({}));

  store({{ymd(2026, 12, 22)}});
  // Today's appointment is live this time, but without its index the reminder stays silent and
  // does not build a new one.
  std::filesystem::remove("appt.ntx");
  ASSERT_TRUE(remind({}));
  EXPECT_FALSE(std::filesystem::exists("appt.ntx"));
}

}  // namespace
}  // namespace vortel::calendar::test
