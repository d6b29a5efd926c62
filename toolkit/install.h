// Enters the toolkit's operations in the registry, for the names that arrive as text:
// column expressions of browses (STRPAD), hot-key and callback code, and expressions.
#pragma once

#include "platform/runtime/registry.h"

namespace vortel::toolkit {

// SETATTR, SWAPCURS, CURS_TOP, CURS_BOT, NEWCURS, EXBOX, BOXTYPE, YES_NO, ERR_MSG,
// WAITON, WAITOFF, CENTER, STRPAD, CLRSCR, CLEARIT, DATEST, DATEWORD, ADD_REC, PRINTOK, and
// the record browser's callback ACT, its key lines LISTMENU1 and LISTMENU2 and STATUS.
void install(runtime::Registry& registry);

}  // namespace vortel::toolkit
