// The list picker: a list of texts in a rectangle, one entry per row, the highlighted one
// in the enhanced colour, the others in the standard colour and those that cannot be
// chosen in the unselected colour (the highlight passes over them). The list ends at its
// first empty entry. Up and Down move one entry, PgUp and PgDn one rectangle's height,
// Home and End to the top and bottom row of the rectangle, Ctrl-PgUp and Ctrl-PgDn to the
// first and last entry; a character moves to the next entry after the highlighted one that
// starts with it (either case); Enter chooses. A list longer than the rectangle scrolls.
// Every wait is the run-time's hot-key-aware wait with no variable.
#pragma once

#include <span>
#include <string>

#include "platform/runtime/runtime.h"
#include "platform/ui/rect.h"

namespace vortel::ui {

struct PickerOptions {
  // One flag per entry; entries without a flag can be chosen.
  std::span<const bool> selectable = {};
  // The entry highlighted first (from 1); the first entry that can be chosen when it
  // cannot be.
  int start = 1;
};

// Returns the chosen entry's position from 1, or 0 after Esc. When no entry can be chosen
// it returns 0 at once, without waiting.
int pick(runtime::Runtime& rt, Rect rect, std::span<const std::string> items,
         PickerOptions options = {});

}  // namespace vortel::ui
