#include "calendar/dates.h"

#include <algorithm>
#include <optional>

namespace vortel::calendar {

Date months_away(Date d, int months) {
  if (d.is_empty()) return d;
  const int index = d.year() * 12 + (d.month() - 1) + months;
  const int year = index / 12;
  const int month = index % 12 + 1;
  const std::optional<Date> to =
      Date::from_ymd(year, month, std::min(d.day(), days_in_month(year, month)));
  return to ? *to : Date::empty();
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
