// Enters the toolkit's operations in the registry, for the names that arrive as text:
// column expressions of browses (STRPAD), hot-key and callback code, and expressions.
#pragma once

#include "platform/runtime/registry.h"

namespace vortel::toolkit {

// SETATTR, SWAPCURS, CURS_TOP, CURS_BOT, NEWCURS, EXBOX, BOXTYPE, YES_NO, ERR_MSG,
// WAITON, WAITOFF, CENTER, STRPAD, CLRSCR, CLEARIT, DATEST, DATEWORD, ADD_REC, PRINTOK.
void install(runtime::Registry& registry);

}  // namespace vortel::toolkit
