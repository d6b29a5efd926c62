/*
 * Finds month lengths by trial and shifts dates by whole months.
 */
#include "calendar/dates.h"

#include <algorithm>
#include <optional>

namespace vortel::calendar {

int days_in_month(int year, int month) {
  int day = 31;
  while (day > 28 && !Date::from_ymd(year, month, day)) --day;
  return day;
}

Date months_away(Date d, int months) {
  if (d.is_empty()) return d;
  // 31 December 2023 plus 2 months: index 24289, year 2024, month 2, day cut to 29.
  const int index = d.year() * 12 + (d.month() - 1) + months;
  const int year = index / 12;
  const int month = index % 12 + 1;
  const std::optional<Date> to =
      Date::from_ymd(year, month, std::min(d.day(), days_in_month(year, month)));
  return to ? *to : Date::empty();
}

}  // namespace vortel::calendar
