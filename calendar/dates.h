// Month arithmetic of the calendar: the length of a month and the same day number some
// months away, kept within the shorter month.
#pragma once

#include "platform/core/date.h"

namespace vortel::calendar {

int days_in_month(int year, int month);
// The date `months` months from `d` (back for a negative number) with d's day number, or
// that month's last day when it is shorter. The years are carried in full.
Date months_away(Date d, int months);

}  // namespace vortel::calendar
