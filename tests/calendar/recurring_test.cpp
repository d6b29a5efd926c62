// Recurring appointments: the rules offered by weekday, the dates each rule yields, and
// the series made from the add form through Alt-R, with Esc in the rule list and at the
// ending date.
#include "calendar/recurring.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/calendar/calendar_fixture.h"
#include "tests/support/key_names.h"

namespace vortel::calendar::test {
namespace {

// Two-digit years, enough where a case stays within a few years.
std::vector<std::string> texts(const std::vector<Date>& dates) {
  std::vector<std::string> out;
  for (Date d : dates) out.push_back(dtoc(d));
  return out;
}

TEST(RecurringRules, WeekdaysOfferFiveRulesWeekendsFourThenTheYearAndTheMonthsWeekday) {
  EXPECT_EQ(rule_texts(ymd(1989, 10, 2)),
            (std::vector<std::string>{"Every Monday", "Every other Monday",
                                      "Every 2nd of the month", "Every day", "Every weekday",
                                      "Every year on Oct 2", "The 1st Mon each month"}));
  EXPECT_EQ(
      rule_texts(ymd(1989, 10, 7)),
      (std::vector<std::string>{"Every Saturday", "Every other Saturday", "Every 7th of the month",
                                "Every day", "Every year on Oct 7", "The 1st Sat each month"}));
  // October 8, 1989 is a Sunday and its month's second: four weekend rules, the year and one
  // weekday rule make six.
  EXPECT_EQ(rule_texts(ymd(1989, 10, 8)).size(), 6u);

  // The day's place among its month's Fridays: the 4th, the 4th that is also the last,
  // and a 5th, which is offered only as the last.
  struct Case {
    Date day;
    std::vector<std::string> tail;
  };
  // The place is (day - 1) / 7 + 1, and the day is the last of its kind when seven days more leave
  // the month. January 22 is the 4th, with the 29th still to come; February 26 is the 4th and 26 +
  // 7 passes 28, so both texts are offered.
  const Case cases[] = {
      {ymd(2027, 1, 22), {"Every year on Jan 22", "The 4th Fri each month"}},
      {ymd(2027, 2, 26),
       {"Every year on Feb 26", "The 4th Fri each month", "The last Fri each month"}},
      {ymd(2027, 1, 29), {"Every year on Jan 29", "The last Fri each month"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dtoc(c.day));
    const std::vector<std::string> all = rule_texts(c.day);
    // The three days are Fridays, so five weekday rules come before the tail. The size is asserted
    // first because the next line slices from the fifth element on.
    ASSERT_EQ(all.size(), 5 + c.tail.size());
    EXPECT_EQ(std::vector<std::string>(all.begin() + 5, all.end()), c.tail);
    // The rules and their texts come from separate functions and must stay equal in number, or a
    // line of the list would have no rule to go with it.
    EXPECT_EQ(offered_rules(c.day).size(), all.size());
  }

  // Every day's texts fit the list, 23 columns wide, and the list fits the screen.
  for (Date d = ymd(2027, 1, 1); d <= ymd(2028, 12, 31); d = d.plus_days(1)) {
    // Eight is reached when a weekday has its five rules, the year, and both the numbered and the
    // last weekday, as on February 26, 2027. "The last Fri each month" takes exactly 23 columns.
    // The range includes a leap year, so February 29 is tried too.
    const std::vector<std::string> all = rule_texts(d);
    ASSERT_LE(all.size(), 8u) << dtoc(d);
    for (const std::string& text : all) ASSERT_LE(text.size(), 23u) << text;
  }
}

TEST(RecurringRules, EachRuleStepsFromTheSelectedDay) {
  struct Case {
    Date first, last;
    Rule rule;
    std::vector<std::string> dates;
  };
  // Both ends count: fortnightly to October 30 includes the 30th, while weekly to the 29th stops
  // at the 23rd. Monthly steps are measured from the first day and not from the previous date, or
  // the 31st would stay at 28 after February instead of coming back in March.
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

// Years in full, because these series reach 9999 and a two-digit year would hide a wrong century.
std::vector<std::string> full(const std::vector<Date>& dates) {
  std::vector<std::string> out;
  for (Date d : dates) out.push_back(dtos(d));
  return out;
}

TEST(RecurringRules, TheYearAndTheMonthsWeekdayStepFromTheSelectedDay) {
  struct Case {
    const char* name;
    Date first, last;
    Rule rule;
    std::vector<std::string> dates;
  };
  // The leap day returns in 2032 because each year is worked out from the selected day. January
  // 29, 2027 with kWeekdayOfMonth is a pairing the list does not offer, yet series_dates must
  // handle it by passing over months with four Fridays. The cases in 9999 must end without
  // stepping beyond the last date there is.
  const Case cases[] = {
      {"February 29 falls on the 28th in other years",
       ymd(2028, 2, 29),
       ymd(2032, 3, 1),
       Rule::kYearly,
       {"20280229", "20290228", "20300228", "20310228", "20320229"}},
      {"yearly up to the day before the next",
       ymd(2028, 2, 29),
       ymd(2032, 2, 28),
       Rule::kYearly,
       {"20280229", "20290228", "20300228", "20310228"}},
      {"yearly to the last year",
       ymd(9998, 12, 31),
       ymd(9999, 12, 31),
       Rule::kYearly,
       {"99981231", "99991231"}},
      {"a 5th Friday as the last: the last Friday of each month",
       ymd(2027, 1, 29),
       ymd(2027, 6, 25),
       Rule::kLastWeekdayOfMonth,
       {"20270129", "20270226", "20270326", "20270430", "20270528", "20270625"}},
      {"a 5th Friday kept as the 5th: months without one are passed over",
       ymd(2027, 1, 29),
       ymd(2027, 12, 31),
       Rule::kWeekdayOfMonth,
       {"20270129", "20270430", "20270730", "20271029", "20271231"}},
      {"the 4th Friday, in April not the last",
       ymd(2027, 2, 26),
       ymd(2027, 4, 30),
       Rule::kWeekdayOfMonth,
       {"20270226", "20270326", "20270423"}},
      {"the last Friday, in April the 5th",
       ymd(2027, 2, 26),
       ymd(2027, 4, 30),
       Rule::kLastWeekdayOfMonth,
       {"20270226", "20270326", "20270430"}},
      {"the 1st Monday across the year end",
       ymd(1989, 12, 4),
       ymd(1990, 2, 5),
       Rule::kWeekdayOfMonth,
       {"19891204", "19900101", "19900205"}},
      {"the ending date a day before the next",
       ymd(1989, 12, 4),
       ymd(1990, 2, 4),
       Rule::kWeekdayOfMonth,
       {"19891204", "19900101"}},
      {"the ending date is the selected day",
       ymd(2027, 2, 26),
       ymd(2027, 2, 26),
       Rule::kLastWeekdayOfMonth,
       {"20270226"}},
      {"the last month of the last year",
       ymd(9999, 12, 31),
       ymd(9999, 12, 31),
       Rule::kLastWeekdayOfMonth,
       {"99991231"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(full(series_dates(c.first, c.last, c.rule)), c.dates);
  }
}

class Recurring : public CalendarTest {
 protected:
  Recurring() { today(ymd(1989, 10, 2)); }  // a Monday
};

TEST_F(Recurring, AltRMakesTheSeriesInsteadOfTheEntry) {
  // Enter takes the ending date; the calendar then waits in the grid.
  calendar({"Enter", "text:1000", "text:Staff meeting", "Alt-R", "F10", "Down", "Enter",
            "text:103089", "Enter"});
  // The single F10 is pressed with the rule list open, so the snapshot shows the list before Down
  // and Enter take its second rule.
  ASSERT_EQ(snaps().size(), 1u);
  const std::string list = snapped();
  EXPECT_NE(list.find("Recurring Appointment"), std::string::npos);
  EXPECT_NE(list.find("Every other Monday"), std::string::npos);
  EXPECT_NE(list.find("Every weekday"), std::string::npos);
  // Exactly three records: the entry typed in the form is the first of the series and is not saved
  // a second time.
  EXPECT_EQ(stored(), (std::vector<std::string>{"10/02/89 10:00 Staff meeting",
                                                "10/16/89 10:00 Staff meeting",
                                                "10/30/89 10:00 Staff meeting"}));
  // Back in the grid, redrawn with the new marks.
  EXPECT_EQ(attr(12, 13), colour("I"));    // the 16th
  EXPECT_EQ(attr(8, 13), colour("*N/W"));  // the 2nd
}

TEST_F(Recurring, EscInTheListGoesBackToTheEntry) {
  // Alt-R is pressed twice to show that leaving the list keeps the form usable. Ctrl-W then saves
  // the entry, and the last two Escs close the day list and the calendar.
  ASSERT_TRUE(calendar({"Enter", "text:1000", "text:Lunch", "Alt-R", "Esc", "Alt-R", "Esc",
                        "Ctrl-W", "Esc", "Esc"}));
  EXPECT_EQ(stored(), std::vector<std::string>{"10/02/89 10:00 Lunch"});
}

TEST_F(Recurring, EscAtTheEndingDateMakesTheSelectedDaysAppointment) {
  // The first Esc drops the half-typed date and stores the entry for the selected day alone,
  // without a Ctrl-W; the second one leaves the calendar.
  ASSERT_TRUE(
      calendar({"Enter", "text:1000", "text:Lunch", "Alt-R", "Enter", "text:1231", "Esc", "Esc"}));
  EXPECT_EQ(stored(), std::vector<std::string>{"10/02/89 10:00 Lunch"});
}

TEST_F(Recurring, ARefusedAppendCostsOnlyItsDate) {
  store({});
  // One refusal is spent on the first date, October 2. The series goes on after the message is
  // answered with a blank, so the 9th and the 16th are still added.
  rt().tables().faults().refuse_appends = 1;
  calendar({"Enter", "text:1000", "text:Staff meeting", "Alt-R", "Enter", "text:101689", "Enter",
            "F10", " "});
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
  // The snapshot is taken while the refusal is on the screen. The rule list must be absent from
  // it, since Alt-R checks the time before offering a series.
  EXPECT_NE(snapped().find("Invalid time"), std::string::npos);
  EXPECT_EQ(snapped().find("Recurring Appointment"), std::string::npos);
  // Once the time is overtyped with 10:00, the first rule, weekly, up to October 9 gives two
  // dates.
  EXPECT_EQ(stored(), (std::vector<std::string>{"10/02/89 10:00 Lunch", "10/09/89 10:00 Lunch"}));
}

TEST_F(Recurring, AnEndingDateBeforeTheDayIsRefused) {
  // Three Downs choose the daily rule. September 30 is refused and the date field stays open, so
  // Home and a new date go into the same field; October 3 then gives two days.
  ASSERT_TRUE(calendar({"Enter", "text:1000", "text:Lunch", "Alt-R", "Down", "Down", "Down",
                        "Enter", "text:093089", "Enter", "Home", "text:100389", "Enter", "Esc"}));
  EXPECT_EQ(stored(), (std::vector<std::string>{"10/02/89 10:00 Lunch", "10/03/89 10:00 Lunch"}));
}

// The dates of appt.dbf in physical order, with their years in full.
std::vector<std::string> stored_days(CalendarDesk& desk) {
  table::Workspace& ws = desk.rt().tables();
  const int area = ws.first_free();
  // No index is opened, so record numbers give the order in which the dates were added. The area
  // is closed again at the end, leaving the table free for the next calendar run.
  EXPECT_TRUE(ws.use(table_name(desk.rt()), {}, area));
  table::Table& t = *ws.area(area);
  std::vector<std::string> out;
  for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
    t.go_to(n);
    out.push_back(dtos(date_of(t)));
  }
  ws.close(area);
  return out;
}

class RecurringLastCentury : public CalendarTest {
 protected:
  RecurringLastCentury() { today(ymd(1950, 1, 2)); }  // a Monday, the day selected
};

TEST_F(RecurringLastCentury, TwoDigitYearsAreReadAroundTheSelectedDay) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // after the ending date field opens
    std::size_t count;
    const char* last;
  };
  // Weekly from January 2, 1950, the 16th is the third date. The year 99 is read as 1999, 49 years
  // on: January 25, 1999 is 17920 days or 2560 weeks later, hence 2561 appointments. The unchanged
  // date gives a series of one.
  const Case cases[] = {
      {"pre-filled date taken unchanged", {"Enter"}, 1, "19500102"},
      {"two digits: 1950's century", {"text:011650", "Enter"}, 3, "19500116"},
      {"two digits across the window", {"text:013099", "Enter"}, 2561, "19990125"},
      {"four digits as typed", {"text:01161950", "Ctrl-W"}, 3, "19500116"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the old table each case counts only its own records.
    std::remove("appt.dbf");
    std::remove("appt.dbt");
    std::remove("appt.ntx");
    std::vector<std::string> script = {"Enter", "text:1000", "text:Club", "Alt-R", "Enter"};
    script.insert(script.end(), c.keys.begin(), c.keys.end());
    // A series above this limit asks before it is added, and without the Y the run would stop at
    // that question with nothing stored.
    if (c.count > kSeriesAsksAbove) script.push_back("Y");
    keys(testing::key_script(script));
    run([](runtime::Runtime& r) { POPDATE(r, false); });  // ends waiting in the grid
    const std::vector<std::string> days = stored_days(*this);
    // Asserted before the ends are read, because front and back need a list that is not empty.
    ASSERT_EQ(days.size(), c.count);
    EXPECT_EQ(days.front(), "19500102");
    EXPECT_EQ(days.back(), c.last);
  }
}

TEST_F(RecurringLastCentury, ALongSeriesAsksShowsItsCountAndStopsAtEsc) {
  // Every day to March 1951: 424 appointments. No goes back to the date, Esc there makes
  // the day's one appointment.
  calendar({"Enter", "text:1000", "text:Club", "Alt-R", "Down", "Down", "Down", "Enter",
            "text:03011951", "Enter", "F10", "N", "Esc", "Esc"});
  // Taken at the question: 364 days from January 2 to the end of 1950, then 31 + 28 + 1 in 1951,
  // make 424.
  ASSERT_EQ(snaps().size(), 1u);
  EXPECT_NE(snapped().find("Add 424 appointments (Y/N)"), std::string::npos);
  // After No and Esc only the selected day's appointment is there, so asking had added nothing
  // yet.
  EXPECT_EQ(stored_days(*this), std::vector<std::string>{"19500102"});

  // Yes adds them, with the count in the wait box; Esc while they go in stops them, and
  // what was added stays and is said (the script ends on the message).
  std::remove("appt.dbf");
  std::remove("appt.dbt");
  std::remove("appt.ntx");
  calendar({"Enter", "text:1000", "text:Club", "Alt-R", "Down", "Down", "Down", "Enter",
            "text:03011951", "Enter", "Y", "Esc"});
  // The Esc already waits behind the Y, so it is met while the dates go in. How many get through
  // is not fixed; the test asks only for at least one and fewer than 424.
  const std::vector<std::string> days = stored_days(*this);
  ASSERT_LT(days.size(), 424u);
  ASSERT_FALSE(days.empty());
  // The message must give the number of records really in the table, not the number planned.
  EXPECT_NE(
      screen_text().find("Stopped: " + std::to_string(days.size()) + " of 424 appointments added"),
      std::string::npos);
}

class RecurringLeapDay : public CalendarTest {
 protected:
  // The 29th is past the 28th day, so it is a fifth Tuesday, and no other can follow in the month.
  RecurringLeapDay() { today(ymd(2028, 2, 29)); }  // a Tuesday, its month's last
};

TEST_F(RecurringLeapDay, EveryYearFromTheLeapDay) {
  // Five rules, then the year; the day is the 5th Tuesday, so only the last is offered.
  calendar({"Enter", "text:1000", "text:Birthday", "Alt-R", "F10", "Down", "Down", "Down", "Down",
            "Down", "Enter", "text:03012032", "Enter"});
  ASSERT_EQ(snaps().size(), 1u);
  EXPECT_NE(snapped().find("Every year on Feb 29"), std::string::npos);
  EXPECT_NE(snapped().find("The last Tue each month"), std::string::npos);
  EXPECT_EQ(snapped().find("The 5th"), std::string::npos);
  // Five Downs from the first rule reach the sixth, the yearly one. The ending date of March 1,
  // 2032 lets in the leap day of that year, which shows that the series returns from the 28th to
  // the 29th.
  EXPECT_EQ(stored_days(*this),
            (std::vector<std::string>{"20280229", "20290228", "20300228", "20310228", "20320229"}));
}

class RecurringFourthFriday : public CalendarTest {
 protected:
  RecurringFourthFriday() { today(ymd(2027, 2, 26)); }  // February's 4th and last Friday
};

TEST_F(RecurringFourthFriday, EightRulesFitAboveTheBottomRowsAndTheLastIsTaken) {
  calendar({"Enter", "text:1000", "text:Review", "Alt-R", "F10", "End", "Enter", "text:04302027",
            "Enter"});
  ASSERT_EQ(snaps().size(), 1u);
  // Taken with the list open, before End moves to the eighth rule and Enter takes it.
  const screen::Screen& list = snaps()[0];
  // Cuts a piece of the given width out of a row, starting at a screen column.
  const auto at = [&](int r, int c, int width) {
    return list.row_text(r).substr(static_cast<std::size_t>(c), static_cast<std::size_t>(width));
  };
  // The box grows upwards from its bottom row 22, its shadow on row 23.
  EXPECT_EQ(at(13, 50, 21), "Recurring Appointment");
  // Eight rules fill rows 14 to 21, between the title on row 13 and the border on row 22; one more
  // would push the title up by a row.
  EXPECT_EQ(at(14, 49, 12), "Every Friday");
  EXPECT_EQ(at(20, 49, 22), "The 4th Fri each month");
  EXPECT_EQ(at(21, 49, 23), "The last Fri each month");
  // The border is compared with its own first character repeated, so the test does not depend on
  // the line style; the next check rules out a row of blanks.
  EXPECT_EQ(at(22, 49, 23), std::string(23, at(22, 49, 1)[0]));  // the bottom border
  EXPECT_NE(at(22, 49, 1), " ");
  EXPECT_EQ(list.at(23, 60).attr, 8);
  // April tells the two Friday rules apart: the last is the 30th, where the 4th would have been
  // the 23rd.
  EXPECT_EQ(stored_days(*this), (std::vector<std::string>{"20270226", "20270326", "20270430"}));
}

TEST_F(RecurringFourthFriday, EscInTheTallListPutsBackWhatItCovered) {
  // One snapshot is taken before the list opens and one after Esc closes it, with the form in the
  // same state both times.
  calendar({"Enter", "text:1000", "text:Review", "F10", "Alt-R", "Esc", "F10"});
  ASSERT_EQ(snaps().size(), 2u);
  // The region starts a row above the title and well to the left of the texts at column 49, and
  // runs to the screen's edge, so it takes in the box and its shadow. Attributes are compared as
  // well as text, since a shadow left behind could change only the colours.
  for (int r = 12; r < screen::kRows; ++r) {
    EXPECT_EQ(snaps()[1].row_text(r), snaps()[0].row_text(r)) << "row " << r;
    for (int c = 40; c < screen::kColumns; ++c)
      ASSERT_EQ(snaps()[1].at(r, c).attr, snaps()[0].at(r, c).attr) << r << "," << c;
  }
}

TEST_F(RecurringLastCentury, AnEndingDateBeforeTheStartSaysWhy) {
  // Emptied first, so that a sound in the log at the end comes from this run.
  rt().speaker().clear_log();
  calendar({"Enter", "text:1000", "text:Club", "Alt-R", "Enter", "text:12314", "text:9", "Enter",
            "F10", "Esc", "Esc"});
  ASSERT_EQ(snaps().size(), 1u);
  EXPECT_EQ(testing::row_text(snaps()[0], 0).substr(0, 31), "Ending date is before the start");
  // The refused date is still in its field, typed as 12/31/49. Its year is read as 1949, one day
  // too early for a start in 1950; as 2049 it would have been accepted.
  EXPECT_NE(testing::row_text(snaps()[0], 19).find("Ending date: 12/31/49"), std::string::npos);
  EXPECT_FALSE(rt().speaker().log().empty());
  // The Esc after the refusal makes the selected day's one appointment, as it does at a date not
  // yet entered.
  EXPECT_EQ(stored_days(*this), std::vector<std::string>{"19500102"});
}

}  // namespace
}  // namespace vortel::calendar::test
