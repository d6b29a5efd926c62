// The day list: an empty day opening straight into adding, the time check of the form,
// editing, the window sized by the day's count with the highlight held to the day, and
// the comments in the memo window.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/calendar/calendar_fixture.h"

namespace vortel::calendar::test {
namespace {

class DayList : public CalendarTest {
 protected:
  DayList() { today(ymd(2026, 12, 22)); }

  // The highlighted line of the list: its row and text.
  std::string highlighted() {
    for (int r = 3; r <= 19; ++r)
      if (attr(r, 11) == colour("I") && cells(r, 11, 2) != "Ti")
        return std::to_string(r) + " " + cut(cells(r, 11, 57));
    return "none";
  }
};

TEST_F(DayList, AnEmptyDayOpensStraightIntoAdding) {
  calendar({"Enter"});
  EXPECT_EQ(cells(15, 23, 34), "Appointments for December 22, 2026");
  EXPECT_EQ(cells(22, 23, 34), "Alt-R add as recurring appointment");
  EXPECT_EQ(cut(cells(23, 18, 44)), "Ctrl-W save edits    Esc exit without saving");
  EXPECT_EQ(cells(19, 11, 5), "  :  ");

  calendar({"Enter", "Esc"});  // abandoned: back in the grid
  EXPECT_EQ(row(15).find("Appointments"), std::string::npos);
  EXPECT_EQ(current_cell(), "14,17 22");
  EXPECT_TRUE(stored().empty());

  calendar({"Enter", "text:0930", "text:Dentist", "Ctrl-W"});  // kept: the list stays open
  EXPECT_EQ(highlighted(), "19 09:30  Dentist");
  EXPECT_EQ(cells(22, 25, 30), "Press F2 to view/edit comments");
  EXPECT_EQ(stored(), std::vector<std::string>{"12/22/26 09:30 Dentist"});
}

TEST_F(DayList, TheTimeMustBeAnHourAndAMinute) {
  struct Case {
    const char* typed;
    const char* stored;  // nothing when refused
  };
  const Case cases[] = {{"2400", ""},
                        {"1260", ""},
                        {"2359", "12/22/26 23:59"},
                        {" 930", "12/22/26 09:30"},   // stored with its zero, sorting in place
                        {"-130", ""},                 // digits only: a sign is refused
                        {"0x930", "12/22/26 09:30"},  // a letter is refused as it comes
                        {"", "12/22/26   :"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    std::remove("appt.dbf");
    std::remove("appt.dbt");
    std::remove("appt.ntx");
    keys({"Enter"});
    for (const char* p = c.typed; *p != '\0'; ++p) keys(std::vector<int>{*p});
    // Refused: Esc ends the form and with it the list. Kept: Esc closes the list.
    ASSERT_TRUE(calendar({"Ctrl-W", "Esc", "Esc"}));
    const std::vector<std::string> expected =
        *c.stored ? std::vector<std::string>{c.stored} : std::vector<std::string>{};
    EXPECT_EQ(stored(), expected);
  }
}

TEST_F(DayList, ATimeWithALeadingBlankSortsInItsPlaceAndEditingKeepsTheDate) {
  store({{ymd(2026, 12, 22), "09:00", "Later"}, {ymd(2026, 12, 23), "08:00", "Next day"}});
  ASSERT_TRUE(calendar({"Enter", "A", "text: 930", "text:Early", "Ctrl-W", "Esc", "Esc"}));
  EXPECT_EQ(in_order(), (std::vector<std::string>{"12/22/26 09:00 Later", "12/22/26 09:30 Early",
                                                  "12/23/26 08:00 Next day"}));
  ASSERT_TRUE(calendar({"Enter", "E", "text:1100", "Ctrl-W", "Esc", "Esc"}));
  EXPECT_EQ(in_order(), (std::vector<std::string>{"12/22/26 09:30 Early", "12/22/26 11:00 Later",
                                                  "12/23/26 08:00 Next day"}));
}

TEST_F(DayList, ARefusedTimeSaysWhyWithTheBellEvenWithTheScoreboardOff) {
  rt().set().scoreboard = false;  // as the notepad leaves it
  rt().speaker().clear_log();
  // 25:00 is refused on Ctrl-W, a letter as it is typed; Esc then ends the form and the list.
  ASSERT_TRUE(calendar({"Enter", "text:2500", "Ctrl-W", "F10", "Home", "x", "Esc", "Esc"}));
  ASSERT_EQ(snaps().size(), 1u);
  EXPECT_EQ(testing::row_text(snaps()[0], 0).substr(0, 26), "Hours 00-23, minutes 00-59");
  EXPECT_GE(rt().speaker().log().size(), 2u);  // a ring for each refusal
  EXPECT_TRUE(stored().empty());
}

TEST_F(DayList, AFullDayShowsFourteenLinesAndTheHighlightStaysOnTheDay) {
  std::vector<Appt> appts = {{ymd(2026, 12, 21), "23:00", "Day before"}};
  for (int i = 0; i < 20; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    appts.push_back({ymd(2026, 12, 22), n + ":00", "Appt " + n});
  }
  appts.push_back({ymd(2026, 12, 23), "00:00", "Day after"});
  store(appts);

  calendar({"Enter", "Up"});
  EXPECT_EQ(cells(2, 23, 34), "Appointments for December 22, 2026");
  EXPECT_EQ(cut(cells(4, 11, 30)), "Time   Appointment Description");
  EXPECT_EQ(cut(cells(6, 11, 20)), "00:00  Appt 00");
  EXPECT_EQ(cut(cells(19, 11, 20)), "13:00  Appt 13");
  EXPECT_EQ(highlighted(), "6 00:00  Appt 00");

  keys({"Enter"});
  for (int i = 0; i < 21; ++i) keys({"Down"});
  calendar({});
  EXPECT_EQ(highlighted(), "19 19:00  Appt 19");
  EXPECT_EQ(cut(cells(6, 11, 20)), "06:00  Appt 06");

  calendar({"Enter", "Down", "Down", "Down", "PgDn"});
  EXPECT_EQ(highlighted().substr(2), "00:00  Appt 00");
}

TEST_F(DayList, F2EditsTheHighlightedAppointmentsComments) {
  store({{ymd(2026, 12, 22), "10:00", "Meeting"}});
  ASSERT_TRUE(calendar({"Enter", "F2", "text:Bring the report", "F10", "Ctrl-W", "Esc", "Esc"}));
  ASSERT_EQ(snaps().size(), 1u);
  EXPECT_NE(testing::row_text(snaps()[0], 11).find(" December 22, 2026  10:00 "),
            std::string::npos);
  EXPECT_EQ(stored(), std::vector<std::string>{"12/22/26 10:00 Meeting|Bring the report"});
}

TEST_F(DayList, ARefusedAppendOrLockWritesNothing) {
  // On an empty day the refused add closes the list by itself; the next Esc leaves the
  // calendar.
  store({});
  rt().tables().faults().refuse_appends = 1;
  ASSERT_TRUE(calendar({"Enter", "text:1000", "text:Lunch", "Ctrl-W", "F10", " ", "Esc"}));
  ASSERT_EQ(snaps().size(), 1u);
  EXPECT_NE(snapped().find("Could not lock file, record not added at this time"),
            std::string::npos);
  EXPECT_TRUE(stored().empty());

  // A refused lock keeps the appointment as it was and the list open.
  store({{ymd(2026, 12, 22), "10:00", "Meeting"}});
  rt().tables().faults().refuse_locks = 1;
  ASSERT_TRUE(calendar({"Enter", "E", "text:1100", "Ctrl-W", "F10", " ", "F10", "Esc", "Esc"}));
  ASSERT_EQ(snaps().size(), 3u);
  EXPECT_NE(testing::row_text(snaps()[1], 20).find("Could not lock record, record not edited"),
            std::string::npos);
  EXPECT_NE(testing::row_text(snaps()[2], 19).find("10:00  Meeting"), std::string::npos);
  EXPECT_EQ(stored(), std::vector<std::string>{"12/22/26 10:00 Meeting"});
}

// Keys that come together (a paste, a fast autorepeat, a slow link) do what the same keys
// typed one by one do: the highlight is back on the day before the next key moves it, so
// an edit never lands on another day's appointment.
TEST_F(DayList, KeysInABurstStayOnTheDayAsKeysOneByOne) {
  for (const term::Feed feed : {term::Feed::kBurst, term::Feed::kOneAtATime}) {
    SCOPED_TRACE(feed == term::Feed::kBurst ? "in a burst" : "one at a time");
    std::remove("appt.dbf");
    std::remove("appt.dbt");
    std::remove("appt.ntx");
    snaps().clear();
    today(ymd(2027, 1, 2));
    terminal().set_feed(feed);
    ASSERT_TRUE(calendar({"Enter",
                          "text:0900Alpha",
                          "Ctrl-W",
                          "a",
                          "text:1000Beta",
                          "Ctrl-W",
                          "Esc",
                          "Right",
                          "Enter",
                          "text:1100Gamma on the 3rd",
                          "Ctrl-W",
                          "a",
                          "text:1200Delta on the 3rd",
                          "Ctrl-W",
                          "Esc",
                          "Left",
                          "Enter",
                          "Down",
                          "Down",
                          "Down",
                          "F10",
                          "e",
                          "Ctrl-W",
                          "Esc",
                          "Esc"}));
    EXPECT_EQ(in_order(), (std::vector<std::string>{"01/02/27 09:00 Alpha", "01/02/27 10:00 Beta",
                                                    "01/03/27 11:00 Gamma on the 3rd",
                                                    "01/03/27 12:00 Delta on the 3rd"}));
    ASSERT_EQ(snaps().size(), 1u);
    const std::string list = snapped();
    EXPECT_NE(list.find("Appointments for January 2, 2027"), std::string::npos);
    EXPECT_NE(list.find("10:00  Beta"), std::string::npos);
    EXPECT_EQ(list.find("Gamma"), std::string::npos) << list;

    // A long day after a short one: paging at the day's end keeps to the day.
    std::vector<Appt> appts;
    for (int i = 0; i < 6; ++i)
      appts.push_back({ymd(2027, 1, 1), "0" + std::to_string(i) + ":30", "Earlier"});
    for (int i = 0; i < 40; ++i) {
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      appts.push_back(
          {ymd(2027, 1, 2), std::string(i < 24 ? n.substr(0, 2) : "23") + ":" + n, "Appt " + n});
    }
    std::remove("appt.dbf");
    std::remove("appt.dbt");
    std::remove("appt.ntx");
    store(appts);
    snaps().clear();
    keys({"Enter"});
    for (int i = 0; i < 39; ++i) keys({"Down"});
    calendar({"F10", "PgDn", "F10", "Esc", "Esc"});
    ASSERT_EQ(snaps().size(), 2u);
    const std::string paged = snapped();
    EXPECT_EQ(paged.find("Earlier"), std::string::npos) << paged;
    EXPECT_NE(paged.find("Appt 39"), std::string::npos);
  }
}

// The first and last record of the whole table are other days' appointments: the highlight
// comes back to the day, and a change made there stays on its own day.
TEST_F(DayList, TheEndsOfTheTableBringTheHighlightBackToTheDay) {
  for (const char* end : {"Ctrl-PgDn", "Ctrl-PgUp"}) {
    SCOPED_TRACE(end);
    std::remove("appt.dbf");
    std::remove("appt.dbt");
    std::remove("appt.ntx");
    store({{ymd(2026, 12, 20), "08:00", "Sunday one"},
           {ymd(2026, 12, 20), "09:00", "Sunday two"},
           {ymd(2026, 12, 22), "10:00", "Today one"},
           {ymd(2026, 12, 22), "11:00", "Today two"},
           {ymd(2026, 12, 24), "12:00", "Thursday one"},
           {ymd(2026, 12, 24), "13:00", "Thursday two"}});
    snaps().clear();
    ASSERT_TRUE(calendar({"Enter", "Down", end, "F10", "e", "Ctrl-W", "Esc", "Esc"}));
    EXPECT_EQ(in_order(), (std::vector<std::string>{
                              "12/20/26 08:00 Sunday one", "12/20/26 09:00 Sunday two",
                              "12/22/26 10:00 Today one", "12/22/26 11:00 Today two",
                              "12/24/26 12:00 Thursday one", "12/24/26 13:00 Thursday two"}));
    const std::string list = snapped();
    EXPECT_EQ(list.find("Sunday"), std::string::npos) << list;
    EXPECT_EQ(list.find("Thursday"), std::string::npos) << list;
  }
}

}  // namespace
}  // namespace vortel::calendar::test
