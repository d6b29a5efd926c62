// Going straight to a day in the grid: T to today from another month, G to a typed date
// (a leap day, the last day a date can hold), a refused date, and the question left with
// Esc or blank. The dates the question accepts are checked on their own.
#include "calendar/go_to.h"

#include <gtest/gtest.h>

#include "tests/calendar/calendar_fixture.h"

namespace vortel::calendar::test {
namespace {

TEST(GoToDate, TakesMonthDayAndAFourDigitYear) {
  const std::pair<const char*, Date> good[] = {
      {"02/29/2028", ymd(2028, 2, 29)}, {"12/31/9999", ymd(9999, 12, 31)},
      {"01/01/0001", ymd(1, 1, 1)},     {" 7/ 4/1976", ymd(1976, 7, 4)},
      {"12319999", ymd(9999, 12, 31)},
  };
  for (const auto& [text, date] : good) EXPECT_EQ(read_full_date(text), date) << text;
  for (const char* text : {"02/29/2027", "13/01/2028", "00/10/2028", "04/31/2028", "12/31/26  ",
                           "12/31/026 ", "  /  /    ", "1a/01/2028", "1231202", "02302028"})
    EXPECT_EQ(read_full_date(text), std::nullopt) << text;
}

class GoTo : public CalendarTest {
 protected:
  GoTo() { today(ymd(2026, 12, 22)); }
};

TEST_F(GoTo, GoesToTheTypedDateAndRedrawsItsMonth) {
  store({Appt(ymd(2028, 2, 29), "09:00", "Leap day")});
  calendar({"G", "text:02292028", "Enter"});
  EXPECT_EQ(heading(), "FEBRUARY 2028 ");
  EXPECT_EQ(current_cell(), "16,17 29");
  EXPECT_EQ(attr(16, 17), colour("*N/W"));  // its appointment is marked
  EXPECT_EQ(day_at(8, 25), " 3");
}

TEST_F(GoTo, TheLastDayADateCanHoldStaysPutOnTheNextStep) {
  calendar({"g", "text:12/31/9999", "Enter", "Right", "PgDn", "Down"});
  EXPECT_EQ(heading(), "DECEMBER 9999 ");
  EXPECT_EQ(current_cell(), "16,29 31");
}

TEST_F(GoTo, ARefusedDateIsReportedWithTheBuzz) {
  calendar({"PgDn", "G", "text:02302028", "Enter"});
  EXPECT_NE(screen_text().find(std::string(kInvalidDate)), std::string::npos) << screen_text();
  EXPECT_GT(terminal().bells(), 0);
}

TEST_F(GoTo, ARefusedBlankOrAbandonedQuestionLeavesTheCursorWhereItWas) {
  calendar({"PgDn", "Right", "G", "text:02302028", "Enter", "Space",  // refused
            "G", "Enter",                                             // blank
            "G", "text:01/01", "Esc"});                               // abandoned
  EXPECT_EQ(heading(), " JANUARY 2027 ");
  EXPECT_EQ(current_cell(), "14,33 23");
  EXPECT_EQ(row(kGoToRow), "");  // the question's row is put back
}

TEST_F(GoTo, TodayComesBackFromAnotherMonthAndIsListedWithTheOptions) {
  calendar({"PgUp", "PgUp", "Left", "T"});
  EXPECT_EQ(heading(), "DECEMBER 2026 ");
  EXPECT_EQ(current_cell(), "14,17 22");
  EXPECT_EQ(cells(kGoToOptionRow, 47, 24), "T/G   today / go to date");
  EXPECT_EQ(attr(kGoToOptionRow, 47), colour("I"));
  keys({"PgDn", "t"});
  run([](runtime::Runtime& rt) { POPDATE(rt, false); });
  EXPECT_EQ(current_cell(), "14,17 22");
}

}  // namespace
}  // namespace vortel::calendar::test
