// The month grid: where the days of a month fall, the heading, the marks of days with
// appointments, the moves of the day cursor across weeks, months and years, and the keys
// it passes over. The month steps and the ordinal suffixes are checked on their own.
#include <gtest/gtest.h>

#include "calendar/calendar.h"
#include "platform/core/cp437.h"
#include "tests/calendar/calendar_fixture.h"

namespace vortel::calendar::test {
namespace {

TEST(MonthSteps, KeepTheDayNumberOrTakeTheMonthsLastDay) {
  struct Case {
    Date from;
    // Only the sign matters: above zero calls NEXTMONTH, anything else PREVMONTH, and the chosen
    // one is called once, so a 2 here would still step a single month.
    int months;
    Date to;
  };
  // The day is cut to the target month's length: 31 January gives 28 February in 2027 and 29 in
  // 2028, and so does 31 March going back. Other rows carry the year, as 15 January 2027 stepping
  // back to 15 December 2026.
  const Case cases[] = {
      {ymd(2027, 1, 31), 1, ymd(2027, 2, 28)},   {ymd(2028, 1, 31), 1, ymd(2028, 2, 29)},
      {ymd(2027, 3, 31), -1, ymd(2027, 2, 28)},  {ymd(2028, 3, 31), -1, ymd(2028, 2, 29)},
      {ymd(2027, 1, 15), -1, ymd(2026, 12, 15)}, {ymd(2026, 12, 31), 1, ymd(2027, 1, 31)},
      {ymd(2026, 10, 31), 1, ymd(2026, 11, 30)}, {ymd(1999, 12, 5), 1, ymd(2000, 1, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dtoc(c.from) + " by " + std::to_string(c.months));
    EXPECT_EQ(c.months > 0 ? NEXTMONTH(c.from) : PREVMONTH(c.from), c.to);
  }
}

TEST(Ordinals, TakeTheirEnglishSuffix) {
  // 11, 12 and 13 take th although they end in 1, 2 and 3; 21, 22, 23 and 31 go back to st, nd and
  // rd.
  const std::pair<int, const char*> cases[] = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"},
      {12, "12th"}, {13, "13th"}, {20, "20th"}, {21, "21st"}, {22, "22nd"},
      {23, "23rd"}, {24, "24th"}, {30, "30th"}, {31, "31st"}};
  for (const auto& [day, text] : cases) EXPECT_EQ(ordinal(day), text);
}

using Grid = CalendarTest;

TEST_F(Grid, TheMonthFillsSevenWeekRowsFromItsFirstDay) {
  struct Case {
    Date today;
    const char* heading;
    int first_row, first_col;
    const char* last_cell;  // the Saturday of row 20
    const char* current;    // the 10th
  };
  // Cells start at row 8, column 9, with two rows to a week and four columns to a weekday. August
  // 2026 begins on a Saturday, so its 1st is at column 9 + 6 * 4 = 33, and the 49th and last cell
  // is 43 days into August, which is September 12.
  const Case cases[] = {
      {ymd(2026, 11, 10), "NOVEMBER 2026 ", 8, 9, "19", "10,17 10"},  // the 1st on a Sunday
      {ymd(2026, 8, 10), " AUGUST 2026  ", 8, 33, "12", "12,13 10"},  // the 1st on a Saturday
      {ymd(2026, 5, 10), "   MAY 2026   ", 8, 29, "13", "12,9 10"},
      {ymd(2026, 9, 10), "SEPTEMBER 2026", 8, 17, "17", "10,25 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    today(c.today);
    calendar({});
    EXPECT_EQ(heading(), c.heading);
    EXPECT_EQ(day_at(c.first_row, c.first_col), " 1");
    // A 1st in the Sunday column has no cell to its left to look at.
    if (c.first_col > 9) {
      EXPECT_EQ(day_at(8, c.first_col - 4), "  ");  // before the 1st
    }
    // With the 1st in the last column, the 2nd must wrap to the Sunday cell of the next week row.
    if (c.first_col == 33) {
      EXPECT_EQ(day_at(10, 9), " 2");
    }
    EXPECT_EQ(day_at(20, 33), c.last_cell);
    EXPECT_EQ(attr(20, 33), colour("W/B"));  // a day of the following month
    EXPECT_EQ(current_cell(), c.current);
  }
}

TEST_F(Grid, TheOptionsAndTheGridLinesAreDrawn) {
  today(ymd(2026, 12, 22));
  calendar({});
  EXPECT_EQ(cells(5, 7, 29), "╠═══════════════════════════╣");
  EXPECT_EQ(cells(6, 7, 29), "║ S   M   T   W   T   F   S ║");
  EXPECT_EQ(cells(7, 7, 29), "╠═══╤═══╤═══╤═══╤═══╤═══╤═══╣");
  EXPECT_EQ(cells(19, 7, 29), "╟───┼───┼───┼───┼───┼───┼───╢");
  // December 2026 begins on a Tuesday, so the seventh row holds only January days, 10 to 16.
  EXPECT_EQ(cells(20, 7, 29), "║ 10│ 11│ 12│ 13│ 14│ 15│ 16║");
  EXPECT_EQ(cells(21, 7, 29), "╚═══╧═══╧═══╧═══╧═══╧═══╧═══╝");
  EXPECT_EQ(cells(4, 50, 16), "CALENDAR OPTIONS");
  EXPECT_EQ(attr(4, 50), colour("+W/B"));
  EXPECT_EQ(cells(6, 47, 18), "←     back one day");
  EXPECT_EQ(cells(19, 47, 21), "F5    pack appts file");
  // The key's name is inverse from column 47 and its description plain from column 53, so both
  // halves of the line are checked.
  EXPECT_EQ(attr(19, 47), colour("I"));
  EXPECT_EQ(attr(19, 53), colour("W/B"));
  EXPECT_EQ(attr(22, 9), 0x08);  // the grid's shadow
}

TEST_F(Grid, DaysWithLiveAppointmentsAreMarked) {
  today(ymd(2026, 12, 22));
  // The fifth value marks a record as deleted: the 11th has a record in the table but must not get
  // a mark.
  store({{ymd(2026, 12, 10)},
         {ymd(2026, 12, 11), "09:00", "gone", "", true},
         {ymd(2026, 12, 22)},
         {ymd(2027, 1, 2)}});
  calendar({});
  EXPECT_EQ(attr(10, 25), colour("I"));     // the 10th
  EXPECT_EQ(attr(10, 29), colour("+W/B"));  // the 11th: only a deleted appointment
  EXPECT_EQ(attr(14, 17), colour("*N/W"));  // today, with an appointment
  EXPECT_EQ(attr(14, 21), colour("+W/B"));  // the 23rd
  EXPECT_EQ(attr(16, 33), colour("I"));     // January 2, in the following month
  EXPECT_EQ(attr(18, 9), colour("W/B"));    // January 3

  // A new run starts on today again, so one Right reaches the 23rd. The 22nd loses the cursor's
  // colours but keeps its mark, and the 23rd shows the cursor on a day without one.
  calendar({"Right"});
  EXPECT_EQ(attr(14, 17), colour("I"));
  EXPECT_EQ(attr(14, 21), colour("+W*/B"));
  EXPECT_EQ(current_cell(), "14,21 23");
}

TEST_F(Grid, TheCursorMovesByDayWeekAndMonth) {
  struct Case {
    Date from;
    const char* key;
    const char* heading;
    const char* cell;
  };
  // A step out of the month redraws the grid around the new day: Left from November 1 lands on
  // October 31, in the Saturday column of row 16. PgDn and PgUp cut the day as the month steps do.
  const Case cases[] = {
      {ymd(2026, 12, 13), "Left", "DECEMBER 2026 ", "10,33 12"},  // Sunday to Saturday
      {ymd(2026, 12, 12), "Right", "DECEMBER 2026 ", "12,9 13"},
      {ymd(2026, 11, 1), "Left", " OCTOBER 2026 ", "16,33 31"},  // into the month before
      {ymd(2026, 12, 2), "Up", "NOVEMBER 2026 ", "14,21 25"},
      {ymd(2026, 12, 22), "Down", "DECEMBER 2026 ", "16,17 29"},
      {ymd(2026, 12, 22), "Home", "DECEMBER 2026 ", "8,17  1"},
      {ymd(2026, 12, 22), "End", "DECEMBER 2026 ", "16,25 31"},
      {ymd(2027, 1, 31), "PgDn", "FEBRUARY 2027 ", "16,9 28"},
      {ymd(2028, 3, 31), "PgUp", "FEBRUARY 2028 ", "16,17 29"},
      {ymd(2027, 1, 15), "PgUp", "DECEMBER 2026 ", "12,17 15"},
      {ymd(2026, 12, 31), "PgDn", " JANUARY 2027 ", "18,9 31"},
      {ymd(9999, 12, 31), "Right", "DECEMBER 9999 ", "16,29 31"},  // the last day there is
      {ymd(1, 1, 2), "Left", " JANUARY 0001 ", "8,13  1"},         // the first, its year in full
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dtoc(c.from) + " " + c.key);
    today(c.from);
    calendar({c.key});
    EXPECT_EQ(heading(), c.heading);
    EXPECT_EQ(current_cell(), c.cell);
  }
}

TEST_F(Grid, KeysOutsideTheTableLeaveTheScreenAlone) {
  today(ymd(2026, 12, 22));
  store({{ymd(2026, 12, 22)}});
  calendar({});
  const testing::ScreenSnapshot before = snapshot();
  // F10 takes a snapshot where hot keys are served, so it doubles as a probe: had the grid let it
  // through, snaps() would not be empty.
  calendar({"F1", "F8", "F10", "x", "Tab"});
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(snaps().empty());  // no hot key ran
}

TEST_F(Grid, EscPutsBackTheScreenColoursCursorAndWorkArea) {
  today(ymd(2026, 12, 22));
  // Text, colours, cursor and work area get values of their own first, so that a calendar which
  // merely reset them would not pass for one that restores them.
  rt().screen().say(0, 0, "under the calendar");
  rt().screen().set_colours("GR/B");
  rt().screen().move_to(5, 6);
  rt().tables().select(3);
  const testing::ScreenSnapshot before = snapshot();
  ASSERT_TRUE(calendar({"Right", "Esc"}));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(rt().tables().selected(), 3);
  EXPECT_EQ(rt().tables().first_free(), 1);  // the table is closed
}

TEST_F(Grid, TheHotKeyIsUnboundWhileTheCalendarRuns) {
  rt().hot_keys().bind(key::kF8, runtime::OperationRef("POPDATE"));
  // The Esc is queued first, since invoke returns only when the calendar has ended.
  keys({"Esc"});
  ASSERT_TRUE(run([](runtime::Runtime& rt) {
    const Value args[] = {Value::character("MENU"), Value::number(1), Value::character("")};
    rt.invoke("POPDATE", args);
  }));
  // The binding must be back once the calendar has ended, or F8 would open it only once. The null
  // check comes first because the name is read through the pointer.
  ASSERT_NE(rt().hot_keys().find(key::kF8), nullptr);
  EXPECT_EQ(rt().hot_keys().find(key::kF8)->name(), "POPDATE");
}

testing::ScenarioOptions monochrome() {
  testing::ScenarioOptions options = testing::whole_desk();
  options.colour = false;
  return options;
}

class MonochromeGrid : public ::testing::Test, public CalendarDesk {
 protected:
  MonochromeGrid() : CalendarDesk(monochrome()) {}
};

TEST_F(MonochromeGrid, TakesTheMonochromeColours) {
  today(ymd(2026, 12, 22));
  store({{ymd(2026, 12, 10)}});
  calendar({});
  // A marked day is inverse on either display; the other colours keep their foreground and trade
  // the blue background for black. The 22nd has no appointment here, so it shows the cursor's
  // plain colours.
  EXPECT_EQ(attr(10, 25), colour("I"));
  EXPECT_EQ(attr(10, 29), colour("+W/N"));
  EXPECT_EQ(attr(14, 17), colour("+W*/N"));
  EXPECT_EQ(attr(18, 9), colour("W/N"));
  EXPECT_EQ(attr(6, 53), colour("W/N"));
  calendar({"Enter"});
  EXPECT_EQ(attr(15, 23), colour("+W/N"));  // the day list's title
}

}  // namespace
}  // namespace vortel::calendar::test
