// Enters the data-file module's operations in the registry, for the names that arrive as
// text: the main menu's two options, the VALID checks of the Create a File form, the
// callbacks of the query list, the criteria window and the memo window, and the query
// builder's operations.
#pragma once

#include "platform/runtime/registry.h"

namespace vortel::datafiles {

// QUERYFILES, CREATEFILE, JSETFILT, QUERYBROW, QUERYVIEW, NEWQUERY, ADDFILT, PICTEMP,
// SHOWFILT, CHECKNM, CHECKTY, MEMEDIT, UFUNC.
void install(runtime::Registry& registry);

}  // namespace vortel::datafiles
