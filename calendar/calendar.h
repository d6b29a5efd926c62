// The appointment calendar: a month grid in which the cursor keys move a blinking day
// cursor, days that hold appointments marked, and the function keys that list, print and
// delete a day's appointments, delete a range and pack the table. It opens from its hot
// key (F8), the main menu and the start-up reminder, and puts back the screen, colours,
// cursor, work area and hot key it found.
#pragma once

#include <string>

#include "calendar/session.h"
#include "platform/core/date.h"

namespace vortel::calendar {

// The grid's colours.
inline constexpr std::string_view kMarked = "I";            // days that hold appointments
inline constexpr std::string_view kMarkedCurrent = "*N/W";  // the current day, marked

// The calendar. `by_hot_key` when the hot key opened it: its key (DATEKEY, F8 by default)
// is unbound while it runs.
void POPDATE(Runtime& rt, bool by_hot_key);

// Draws the grid for the month of the current date and notes its cells.
void CALENDBOX(Runtime& rt);

// The same day number in the following month; the month's last day when it has no such
// day. December goes to January of the next year.
Date NEXTMONTH(Date d);
// The same backwards: the same day number in the previous month, or its last day.
Date PREVMONTH(Date d);

// The selected date's day number with its English ordinal suffix: "1st", "22nd", "31st".
std::string CONVDATE(Runtime& rt);
std::string ordinal(int day);

}  // namespace vortel::calendar
