// Recurring appointments: the rules offered by weekday, the dates each rule yields, and
// the series made from the add form through Alt-R, with Esc in the rule list and at the
// ending date.
#include "calendar/recurring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/calendar/calendar_fixture.h"

namespace vortel::calendar::test {
namespace {

std::vector<std::string> texts(const std::vector<Date>& dates) {
  std::vector<std::string> out;
  for (Date d : dates) out.push_back(dtoc(d));
  return out;
}

TEST(RecurringRules, WeekdaysOfferFiveRulesWeekendsFour) {
  EXPECT_EQ(rule_texts(ymd(1989, 10, 2)),
            (std::vector<std::string>{"Every Monday", "Every other Monday",
                                      "Every 2nd of the month", "Every day", "Every weekday"}));
  EXPECT_EQ(rule_texts(ymd(1989, 10, 7)),
            (std::vector<std::string>{"Every Saturday", "Every other Saturday",
                                      "Every 7th of the month", "Every day"}));
  EXPECT_EQ(rule_texts(ymd(1989, 10, 8)).size(), 4u);
}

TEST(RecurringRules, EachRuleStepsFromTheSelectedDay) {
  struct Case {
    Date first, last;
    Rule rule;
    std::vector<std::string> dates;
  };
  const Case cases[] = {
      {ymd(1989, 10, 2),
       ymd(1989, 10, 30),
       Rule::kFortnightly,
       {"10/02/89", "10/16/89", "10/30/89"}},
      {ymd(1989, 10, 2),
       ymd(1989, 10, 29),
       Rule::kWeekly,
       {"10/02/89", "10/09/89", "10/16/89", "10/23/89"}},
      {ymd(2027, 1, 31),
       ymd(2027, 6, 30),
       Rule::kMonthly,
       {"01/31/27", "02/28/27", "03/31/27", "04/30/27", "05/31/27", "06/30/27"}},
      {ymd(2028, 1, 31), ymd(2028, 3, 30), Rule::kMonthly, {"01/31/28", "02/29/28"}},
      {ymd(2026, 10, 30), ymd(2026, 11, 3), Rule::kWeekdays, {"10/30/26", "11/02/26", "11/03/26"}},
      {ymd(2026, 12, 30),
       ymd(2027, 1, 2),
       Rule::kDaily,
       {"12/30/26", "12/31/26", "01/01/27", "01/02/27"}},
      {ymd(2026, 12, 30), ymd(2026, 12, 30), Rule::kMonthly, {"12/30/26"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dtoc(c.first) + " rule " + std::to_string(static_cast<int>(c.rule)));
    EXPECT_EQ(texts(series_dates(c.first, c.last, c.rule)), c.dates);
  }
}

class Recurring : public CalendarTest {
 protected:
  Recurring() { today(ymd(1989, 10, 2)); }  // a Monday
};

TEST_F(Recurring, AltRMakesTheSeriesInsteadOfTheEntry) {
  // Enter takes the ending date; the calendar then waits in the grid.
  calendar(
      {"Enter", "text:1000", "text:Staff meeting", "Alt-R", "F10", "Down", "Enter", "text:103089", "Enter"});
  ASSERT_EQ(snaps().size(), 1u);
  const std::string list = snapped();
  EXPECT_NE(list.find("Recurring Appointment"), std::string::npos);
  EXPECT_NE(list.find("Every other Monday"), std::string::npos);
  EXPECT_NE(list.find("Every weekday"), std::string::npos);
  EXPECT_EQ(stored(), (std::vector<std::string>{"10/02/89 10:00 Staff meeting",
                                                "10/16/89 10:00 Staff meeting",
                                                "10/30/89 10:00 Staff meeting"}));
  // Back in the grid, redrawn with the new marks.
  EXPECT_EQ(attr(12, 13), colour("I"));    // the 16th
  EXPECT_EQ(attr(8, 13), colour("*N/W"));  // the 2nd
}

TEST_F(Recurring, EscInTheListGoesBackToTheEntry) {
  ASSERT_TRUE(calendar({"Enter", "text:1000", "text:Lunch", "Alt-R", "Esc", "Alt-R", "Esc",
                        "Ctrl-W", "Esc", "Esc"}));
  EXPECT_EQ(stored(), std::vector<std::string>{"10/02/89 10:00 Lunch"});
}

TEST_F(Recurring, EscAtTheEndingDateMakesTheSelectedDaysAppointment) {
  ASSERT_TRUE(
      calendar({"Enter", "text:1000", "text:Lunch", "Alt-R", "Enter", "text:1231", "Esc", "Esc"}));
  EXPECT_EQ(stored(), std::vector<std::string>{"10/02/89 10:00 Lunch"});
}

TEST_F(Recurring, ARefusedAppendCostsOnlyItsDate) {
  store({});
  rt().tables().faults().refuse_appends = 1;
  calendar(
      {"Enter", "text:1000", "text:Staff meeting", "Alt-R", "Enter", "text:101689", "Enter", "F10", " "});
  ASSERT_EQ(snaps().size(), 1u);
  EXPECT_NE(snapped().find("Could not add this appointment for October 2, 1989"),
            std::string::npos);
  EXPECT_EQ(stored(), (std::vector<std::string>{"10/09/89 10:00 Staff meeting",
                                                "10/16/89 10:00 Staff meeting"}));
}

TEST_F(Recurring, AnImpossibleTimeMakesNoSeries) {
  // The time field holds 25:00, refused by its check, when Alt-R comes: no series is
  // offered and the entry stays in the form, to be put right.
  calendar({"Enter", "text:2500", "Alt-R", "F10", " ", "Home", "text:1000", "text:Lunch", "Alt-R",
            "Enter", "text:100989", "Enter"});
  ASSERT_EQ(snaps().size(), 1u);
  EXPECT_NE(snapped().find("Invalid time"), std::string::npos);
  EXPECT_EQ(snapped().find("Recurring Appointment"), std::string::npos);
  EXPECT_EQ(stored(), (std::vector<std::string>{"10/02/89 10:00 Lunch", "10/09/89 10:00 Lunch"}));
}

TEST_F(Recurring, AnEndingDateBeforeTheDayIsRefused) {
  ASSERT_TRUE(calendar({"Enter", "text:1000", "text:Lunch", "Alt-R", "Down", "Down", "Down",
                        "Enter", "text:093089", "Enter", "Home", "text:100389", "Enter", "Esc"}));
  EXPECT_EQ(stored(), (std::vector<std::string>{"10/02/89 10:00 Lunch", "10/03/89 10:00 Lunch"}));
}

}  // namespace
}  // namespace vortel::calendar::test
