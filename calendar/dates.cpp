/*
 * Stateless helpers for dates and times. Months are counted in one running number, weekday places
 * come from the day number, and times are handled as text. An empty date gives an empty, zero or
 * false result.
 */
#include "calendar/dates.h"

#include <algorithm>
#include <optional>

namespace vortel::calendar {

Date months_away(Date d, int months) {
  if (d.is_empty()) return d;
  // December 2023 plus one month is 2023 * 12 + 11 + 1 = 24288, which divides back into year 2024,
  // month 1.
  const int index = d.year() * 12 + (d.month() - 1) + months;
  const int year = index / 12;
  const int month = index % 12 + 1;
  const std::optional<Date> to =
      Date::from_ymd(year, month, std::min(d.day(), days_in_month(year, month)));
  return to ? *to : Date::empty();
}

int weekday_in_month(Date d) {
  return d.is_empty() ? 0 : (d.day() - 1) / 7 + 1;
}

bool last_weekday_in_month(Date d) {
  return !d.is_empty() && d.day() + 7 > days_in_month(d.year(), d.month());
}

Date weekday_of_month(int year, int month, int dow, int nth) {
  const std::optional<Date> first = Date::from_ymd(year, month, 1);
  if (!first || dow < 1 || dow > 7 || nth < 0 || nth > 5) return Date::empty();
  // In a month starting on a Friday (6), the first Monday (2) is 1 + (2 - 6 + 7) % 7 = 4.
  const int first_day = 1 + (dow - first->dow() + 7) % 7;
  const int length = days_in_month(year, month);
  int day = first_day + 7 * (nth - 1);
  if (nth == 0) day = first_day + 7 * ((length - first_day) / 7);
  if (day > length) return Date::empty();
  return first->plus_days(day - 1);
}

bool time_digits(std::string_view time) {
  return time.find_first_not_of("0123456789 :") == std::string_view::npos;
}

std::string time_filled(std::string_view time) {
  std::string out(time);
  if (out.find_first_not_of(" :") == std::string::npos) return out;
  for (char& c : out)
    if (c == ' ') c = '0';
  return out;
}

}  // namespace vortel::calendar
