// The desk's program-wide variables that the shell creates at start-up and every screen
// may read by name: the headings, the update switch, the current screen title, the filter
// and table of the current query, the phone list heading and the main menu's last choice.
#pragma once

#include <string>

#include "platform/runtime/vars.h"

namespace vortel::shell::vars {

using runtime::Var;

// Screen heading (setup field SCRHEAD, 20 characters), line 2 of every screen heading.
inline constexpr Var<std::string> SHD{"SHD"};
// Print heading (setup field PRTHEAD, 30 characters), line 2 of every printed heading.
inline constexpr Var<std::string> PHD{"PHD"};
// Setup field UPDATE: the record editor may change, add and delete records.
inline constexpr Var<bool> UPDATFLG{"UPDATFLG"};
// The title the headings show on their third line; each screen sets it.
inline constexpr Var<std::string> TITLE{"TITLE"};
// The filter text of the query chosen last (one blank until then).
inline constexpr Var<std::string> MFILTER{"MFILTER"};
// The data table being queried, blank-padded to 12 characters.
inline constexpr Var<std::string> CURFILE{"CURFILE"};
// The heading of the phone listing.
inline constexpr Var<std::string> PHONEHEAD{"PHONEHEAD"};
// The main menu's last choice: the prompt it highlights next; 0 after Esc.
inline constexpr Var<int> SEL{"SEL"};

}  // namespace vortel::shell::vars
