// Month arithmetic of the calendar: the same day number some months away, kept within the
// shorter month (the length of a month is core's days_in_month), and a weekday's place in
// its month.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/date.h"

namespace vortel::calendar {

// The date `months` months from `d` (back for a negative number) with d's day number, or
// that month's last day when it is shorter. The years are carried in full.
Date months_away(Date d, int months);

// Which of its month's days on its weekday `d` is: 1 for the 1st to the 7th, up to 5 for
// the 29th to the 31st.
int weekday_in_month(Date d);
// True when no later day of d's month falls on d's weekday.
bool last_weekday_in_month(Date d);
// The `nth` (1 to 5) day on weekday `dow` (1 Sunday .. 7 Saturday) of a month, or its
// last such day when `nth` is 0; the empty date when the month has no such day or lies
// outside the years 1 to 9999.
Date weekday_of_month(int year, int month, int dow, int nth);

// An appointment's time as stored: a blank in a time that has digits is a zero (" 9:30"
// is "09:30", so that it sorts in its place); a blank time stays blank.
std::string time_filled(std::string_view time);
// True when the time holds nothing but digits, blanks and its colon.
bool time_digits(std::string_view time);

}  // namespace vortel::calendar
