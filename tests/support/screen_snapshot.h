// What a scenario test compares: the screen's 25 rows as text, the attribute of every
// cell, the cursor position and shape and the colour setting. A failed comparison prints
// the rows that differ, side by side, so a broken screen reads at a glance.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/screen/screen.h"

namespace vortel::testing {

struct ScreenSnapshot {
  std::vector<std::string> rows;   // UTF-8, one per screen row, trailing blanks kept
  std::vector<std::string> attrs;  // per row: two hex digits per cell
  int cursor_row = 0;
  int cursor_col = 0;
  int cursor_start = 0;
  int cursor_end = 0;
  std::string colours;

  static ScreenSnapshot of(const screen::Screen& screen);
  friend bool operator==(const ScreenSnapshot&, const ScreenSnapshot&) = default;
};

// The rows that differ between two snapshots (text and attributes), for messages.
std::string describe_difference(const ScreenSnapshot& expected, const ScreenSnapshot& actual);
void PrintTo(const ScreenSnapshot& snapshot, std::ostream* os);

// A screen row as UTF-8 text (code page 437 glyphs), with trailing blanks removed.
std::string row_text(const screen::Screen& screen, int row);

}  // namespace vortel::testing
