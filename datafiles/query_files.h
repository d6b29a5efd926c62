// Query / Update files, the main menu's fifth choice: the list of the tables in the data
// directory, then the list of stored queries (the catalogue) with its keys: "-" deletes a
// query, F9 shows its criteria in words, F10 builds a new one, Enter applies the
// highlighted query to the chosen table, whose selected records are then printed or
// browsed and edited.
//
// Table names are shown, stored and compared as the directory listing gives them, so a
// query stays with its table across runs whatever case the file name has. A name longer
// than 12 characters cannot be kept with its queries: it is listed, but choosing it only
// tells the user so.
#pragma once

#include <string_view>

#include "platform/runtime/runtime.h"
#include "platform/ui/browser.h"
#include "platform/ui/memo_editor.h"

namespace vortel::datafiles {

using runtime::Runtime;

inline constexpr std::string_view kNoTables = "Sorry No DBF files in this directory.";
inline constexpr std::string_view kNameTooLong =
    "Sorry file names longer than 12 characters cannot be queried";
inline constexpr std::string_view kTableInUse = "File in use, not opened at this time";
inline constexpr std::string_view kCatalogueInUse = "Query file in use, not opened at this time";
inline constexpr std::string_view kCatalogueChosen =
    "Sorry the query file cannot be queried through itself";
inline constexpr std::string_view kWrongTable =
    "Sorry Query does not match file selected - hit return";

// The option itself: the file list until Esc; each chosen table is opened, queried
// (JSETFILT) and, when a query selected records, printed or browsed, then closed.
void QUERYFILES(Runtime& rt);

// The query list over the catalogue, for the table open in the selected work area. True
// when a query was applied (its filter in force, the table on its first selected record);
// false when the user left with Esc. Either way the data table's work area is selected,
// the catalogue is closed, and the colours, cursor shape and cursor position are those
// found on entry.
bool JSETFILT(Runtime& rt);

// The query list's browser callback: "-" deletes the highlighted query, F9 shows its
// criteria, F10 builds a new query, Esc and Enter end the list.
ui::BrowseResult QUERYBROW(Runtime& rt, ui::BrowseState state, int column);

// The callback of the criteria window: the view ends on Esc.
ui::MemoResult QUERYVIEW(Runtime& rt, ui::MemoMode mode, int line, int column);

}  // namespace vortel::datafiles
