/*
 * Checks calendar dates against an independent day count and against their written forms. One test
 * walks the whole range from year 1 to 9999, and the others turn dates into text and back. A
 * two-digit year is read within a hundred-year window that begins at a given epoch, so the same
 * text can mean different years. Input that names no real date, and steps outside the range, must
 * give the empty date.
 */
#include "platform/core/date.h"

#include <gtest/gtest.h>

namespace vortel {
namespace {

// Only for dates that exist, since the result is dereferenced without a check.
Date ymd(int y, int m, int d) {
  return *Date::from_ymd(y, m, d);
}

// The year, month and day are counted by hand beside the date, and each step must raise the Julian
// number by exactly one.
TEST(Date, JulianNumbersRunWithoutGaps) {
  EXPECT_EQ(ymd(2000, 1, 1).julian(), 2451545);
  EXPECT_EQ(ymd(2000, 1, 1).dow(), 7);  // a Saturday
  Date d = ymd(1, 1, 1);
  int y = 1, m = 1, day = 1;
  const Date last = ymd(9999, 12, 31);
  while (true) {
    ASSERT_EQ(d.year(), y);
    ASSERT_EQ(d.month(), m);
    ASSERT_EQ(d.day(), day);
    // Stops before stepping on, because the day after the last is the empty date.
    if (d == last) break;
    const Date next = d.plus_days(1);
    ASSERT_EQ(next.julian(), d.julian() + 1);
    d = next;
    // A refused day + 1 marks the month's end: February 30, 2000 is refused, so days_in_month must
    // say 29 and the count moves to March 1.
    if (Date::from_ymd(y, m, day + 1)) {
      ++day;
      continue;
    }
    ASSERT_EQ(days_in_month(y, m), day) << m << "/" << y;  // the month's last day
    if (m < 12) {
      ++m, day = 1;
    } else {
      ++y, m = 1, day = 1;
    }
  }
  // The walk stops before it can check this month's length.
  EXPECT_EQ(days_in_month(9999, 12), 31);
  EXPECT_EQ(days_in_month(2000, 0), 0);  // no such month
  EXPECT_EQ(days_in_month(2000, 13), 0);
  EXPECT_EQ(days_in_month(2000, -11), 0);
  EXPECT_TRUE(last.plus_days(1).is_empty());
  EXPECT_TRUE(ymd(1, 1, 1).plus_days(-1).is_empty());
  EXPECT_TRUE(Date().plus_days(5).is_empty());
}

TEST(Date, TextForms) {
  const Date d = ymd(1989, 4, 5);
  EXPECT_EQ(dtos(d), "19890405");
  EXPECT_EQ(dtoc(d), "04/05/89");
  EXPECT_EQ(cmonth(d), "April");
  EXPECT_EQ(cdow(d), "Wednesday");
  EXPECT_EQ(d.dow(), 4);
  EXPECT_EQ(dtos(Date()), "        ");
  EXPECT_EQ(dtoc(Date()), "  /  /  ");
  EXPECT_EQ(cmonth(Date()), "");
  EXPECT_EQ(Date().dow(), 0);
  EXPECT_EQ(stod("19890405"), d);
  for (const char* bad : {"        ", "00000000", "1989040", "19890230", "1989x405"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(stod(bad).is_empty());
  }
  // 1900 is divisible by 100 but not by 400, so it has no February 29, while 2000 has.
  EXPECT_FALSE(Date::from_ymd(1900, 2, 29));
  EXPECT_TRUE(Date::from_ymd(2000, 2, 29));
  EXPECT_FALSE(Date::from_ymd(0, 1, 1));
}

TEST(Date, TwoDigitYearsReadInTheWindow) {
  const int epoch = default_epoch(2026);  // 1976: years 1976 to 2075
  constexpr struct {
    const char* text;
    int y, m, d;  // 0 for the empty date
  } kCases[] = {
      {"01/15/27", 2027, 1, 15},
      {"01/15/80", 1980, 1, 15},
      {"12/31/75", 2075, 12, 31},
      {"01/01/76", 1976, 1, 1},
      {"01/15/1927", 1927, 1, 15},
      {"1-2-3", 2003, 1, 2},
      {" 9/30/89", 1989, 9, 30},
      {"  /  /  ", 0, 0, 0},
      {"02/30/89", 0, 0, 0},
      {"13/01/89", 0, 0, 0},
      {"01/15", 0, 0, 0},
      {"01/15/12345", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const Date d = ctod(c.text, epoch);
    if (c.y == 0) {
      EXPECT_TRUE(d.is_empty());
    } else {
      EXPECT_EQ(d, ymd(c.y, c.m, c.d));
    }
  }
  // The same text that gave 2027 above falls in 1927 when the window starts at 1900.
  EXPECT_EQ(ctod("01/15/27", 1900), ymd(1927, 1, 15));
}

// The window starts 50 years before the date's year: 1960 gives 1910 to 2009, so "09" is 2009 and
// "10" is 1910. An empty date falls back to the second argument.
TEST(Date, CenturyWindowsAndTheFormsThatShowTheCentury) {
  const Date d1960 = ymd(1960, 5, 5);
  // The window centred on a date reads its own two digits back as that date.
  EXPECT_EQ(window_around(d1960, 0), 1910);
  EXPECT_EQ(ctod("05/05/60", window_around(d1960, 0)), d1960);
  EXPECT_EQ(ctod("01/01/09", window_around(d1960, 0)), ymd(2009, 1, 1));
  EXPECT_EQ(ctod("01/01/10", window_around(d1960, 0)), ymd(1910, 1, 1));
  EXPECT_EQ(window_around(Date(), 1976), 1976);
  constexpr struct {
    int y, m, d;
    const char* full;
    const char* shown;  // in the window from 1976
  } kCases[] = {
      {1960, 5, 5, "05/05/1960", "05/05/1960"}, {1976, 1, 1, "01/01/1976", "01/01/76"},
      {2075, 12, 31, "12/31/2075", "12/31/75"}, {2076, 1, 1, "01/01/2076", "01/01/2076"},
      {1, 1, 1, "01/01/0001", "01/01/0001"},    {9999, 12, 31, "12/31/9999", "12/31/9999"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.full);
    const Date d = ymd(c.y, c.m, c.d);
    EXPECT_EQ(dtoc_full(d), c.full);
    // Years within 1976 to 2075 show two digits and others show four, or 2076 would read back as
    // 1976.
    EXPECT_EQ(dtoc_shown(d, 1976), c.shown);
    EXPECT_EQ(ctod(dtoc_shown(d, 1976), 1976), d);  // what is shown reads back as the date
  }
  EXPECT_EQ(dtoc_full(Date()), "  /  /    ");
  EXPECT_EQ(dtoc_shown(Date(), 1976), "  /  /  ");
}

}  // namespace
}  // namespace vortel
