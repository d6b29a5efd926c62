// Enters the calendar's operations in the registry, for the names that arrive as text:
// the hot key and the main menu (POPDATE), the start-up reminder (CHECKAPPTS), the day
// list's browser callbacks and form (APPTBROW, APPTNOTES, APPTMAINT) and Alt-R (RECURRING).
#pragma once

#include "platform/runtime/registry.h"

namespace vortel::calendar {

// POPDATE, CHECKAPPTS, CALENDBOX, NEXTMONTH, CONVDATE, VIEWAPPTS, APPTBROW, APPTMAINT,
// APPTNOTES, RECURRING, PRINTAPPTS, APPT_HEAD.
void install(runtime::Registry& registry);

}  // namespace vortel::calendar
