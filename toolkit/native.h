// The native screen primitives: painting a colour attribute over a rectangle without
// touching its characters (the shadows of every box) and reading and setting the shape of
// the text cursor. They work through the screen's video calls on text page 0, cell by cell,
// as the PC's video service does.
#pragma once

#include "platform/runtime/runtime.h"

namespace vortel::toolkit {

using runtime::Runtime;

// Every argument is taken as an integer and only its low eight bits are used.

// Gives every cell from (top, left) to (bottom, right) the attribute, keeping its
// character. Nothing is painted outside the 80-column text modes, for a top row of 24 or
// more or a left column of 79 or more (compared as unsigned bytes, so negative values
// count as large), or when the bottom row lies above the top row or the right column left
// of the left column (compared as signed bytes). Cells past the screen's edge are skipped.
// The cursor is left on the last cell painted.
void SETATTR(Runtime& rt, int top, int left, int bottom, int right, int attribute);

// Toggles the cursor between the full block (start line 0) and the two-line underline at
// the bottom of the cell (start line = end line - 1); a hidden cursor becomes the block.
void SWAPCURS(Runtime& rt);

// The start line of the cursor shape, the hidden flag included (32 or more when hidden).
int CURS_TOP(Runtime& rt);
// The end line of the cursor shape.
int CURS_BOT(Runtime& rt);
// Sets the cursor shape: NEWCURS(rt, 32, 0) hides it, (6, 7) is the underline of data
// entry, (0, 7) the block of the memo editors.
void NEWCURS(Runtime& rt, int start, int end);
// Hides the cursor, as NEWCURS(rt, 32, 0) does: the screens that only show or wait for a
// key.
void hide_cursor(Runtime& rt);

}  // namespace vortel::toolkit
