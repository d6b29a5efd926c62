// The desk's general record editor MEMED: the records of the table in the selected work
// area in the table browser, one column per field, with the callback ED when changes are
// allowed (Enter edits a cell in place, "+" adds a record field by field, "-" deletes a
// record by its number) and ED2 when they are not (looking only).
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"
#include "platform/ui/browser.h"

namespace vortel::shell {

using runtime::Runtime;

struct MemedOptions {
  // A field holding the System Setup password: its column shows a mask, its entry does
  // not echo, and what is typed is stored as a password tag (password.h).
  std::string password_field;
};

// Titles the screen with `title` (SCRHEAD), browses the current table over rows 7 to 22
// with ED or ED2 by UPDATFLG, and erases row 23 when the user leaves.
void MEMED(Runtime& rt, std::string_view title, const MemedOptions& options = {});

// The editor's callbacks; `column` counts from 1.
ui::BrowseResult ED(Runtime& rt, ui::BrowseState state, int column);
ui::BrowseResult ED2(Runtime& rt, ui::BrowseState state, int column);

}  // namespace vortel::shell
