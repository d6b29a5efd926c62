// The day list: the appointments of the selected day in time order, one line each, in the
// accessories' record browser over the calendar. A adds an appointment, E changes the
// highlighted one, F2 opens its comments, and while adding Alt-R turns the entry into a
// recurring series. The highlight is held to the day's block of records; a day without
// appointments opens straight into adding.
#pragma once

#include "calendar/session.h"
#include "platform/ui/browser.h"

namespace vortel::calendar {

inline constexpr std::string_view kCommentsHint = "Press    to view/edit comments";
inline constexpr std::string_view kRecurringHint = "add as recurring appointment";
inline constexpr std::string_view kNotAdded = "Could not lock file, record not added at this time";
inline constexpr std::string_view kNotEdited =
    "Could not lock record, record not edited at this time";
inline constexpr std::string_view kTimeCheck =
    "VAL(SUBSTR(mtime,1,2))<24 .AND.VAL(SUBSTR(mtime,4,2))<60";
inline constexpr std::string_view kTimeRefusal = "Hours 00-23, minutes 00-59";

// Lists the appointments of the selected date; returns with the screen as it found it.
void VIEWAPPTS(Runtime& rt);
// The browser's idle hook: keeps the highlight on the day. It goes on, repaints, or
// repaints with the day's first appointment on the top row (after paging).
ui::BrowseResult APPTBROW(Runtime& rt);
// The add and change form, run by the browser for A and E.
void APPTMAINT(Runtime& rt);
// The browser's hook for other keys: F2 edits the highlighted appointment's comments.
ui::BrowseResult APPTNOTES(Runtime& rt);

}  // namespace vortel::calendar
