// Month arithmetic of the calendar: the same day number some months away, kept within the
// shorter month (the length of a month is core's days_in_month).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/date.h"

namespace vortel::calendar {

// The date `months` months from `d` (back for a negative number) with d's day number, or
// that month's last day when it is shorter. The years are carried in full.
Date months_away(Date d, int months);

// An appointment's time as stored: a blank in a time that has digits is a zero (" 9:30"
// is "09:30", so that it sorts in its place); a blank time stays blank.
std::string time_filled(std::string_view time);
// True when the time holds nothing but digits, blanks and its colon.
bool time_digits(std::string_view time);

}  // namespace vortel::calendar
