// Context help: F1 pressed wherever the desk waits for input shows the help written for
// that place, a box with a title and a scrolling text laid out by whoever wrote it. A help
// belongs to the pair of the operation that was waiting and the variable being read there
// (ten blanks when none); only that exact pair is looked up. Where no help exists the user
// may write one at once (F2) and lay out its box in the designer. From a shown help Alt-P
// prints the text and Alt-E edits it and reopens the designer.
//
// Help leaves the screen, colours, cursor, work area and insert mode as it found them, and
// keeps F1 unbound while it runs, so that it cannot call itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"
#include "platform/ui/memo_editor.h"

namespace vortel::help {

using runtime::Runtime;

// The help of the place (operation, line, variable), as F1 calls it. Without arguments it
// does nothing.
void HELPDEV(Runtime& rt, std::optional<std::string_view> operation = {},
             std::optional<double> line = {}, std::optional<std::string_view> variable = {});

// The callback of the help viewer: Alt-E edits the text and reopens the designer, Alt-P
// prints it; other keys are left to the viewer, whose own action every key keeps.
ui::MemoResult EDITFUNC(Runtime& rt, ui::MemoMode mode, int line, int column);

// The heading of a printed help page: the help's title, today's date and the page number.
void HELP_HEAD(Runtime& rt);

}  // namespace vortel::help
