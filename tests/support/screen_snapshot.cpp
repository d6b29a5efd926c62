/*
 * Copies a screen into plain strings and numbers that can be compared after the screen has moved
 * on, and words the differences for test messages. of() fills the snapshot, describe_difference()
 * compares two of them and PrintTo() writes one out whole. Row text is converted from code page
 * 437 to UTF-8, so it can be printed and compared with literals in a test.
 */
#include "tests/support/screen_snapshot.h"

#include <cstdio>
#include <sstream>

#include "platform/core/cp437.h"
#include "platform/core/text.h"

namespace vortel::testing {

ScreenSnapshot ScreenSnapshot::of(const screen::Screen& screen) {
  ScreenSnapshot s;
  for (int r = 0; r < screen::kRows; ++r) {
    s.rows.push_back(cp437::to_utf8(screen.row_text(r)));
    std::string attrs;
    for (int c = 0; c < screen::kColumns; ++c) {
      // Two digits and the closing zero. An attribute of 7 becomes "07", so the cell in column c
      // always starts at position 2 * c.
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", screen.at(r, c).attr);
      attrs += hex;
    }
    s.attrs.push_back(std::move(attrs));
  }
  s.cursor_row = screen.row();
  s.cursor_col = screen.col();
  s.cursor_start = screen.cursor_shape().start;
  s.cursor_end = screen.cursor_shape().end;
  s.colours = screen.colour_text();
  return s;
}

// Returns an empty string when nothing differs. Attributes are reported only for rows whose text
// agrees, and both lists are indexed by the same row, so a snapshot built by hand needs as many
// attrs as rows.
std::string describe_difference(const ScreenSnapshot& expected, const ScreenSnapshot& actual) {
  std::ostringstream out;
  for (std::size_t r = 0; r < expected.rows.size() && r < actual.rows.size(); ++r) {
    if (expected.rows[r] != actual.rows[r]) {
      out << "row " << r << " text\n  expected |" << expected.rows[r] << "|\n  actual   |"
          << actual.rows[r] << "|\n";
    } else if (expected.attrs[r] != actual.attrs[r]) {
      out << "row " << r << " attributes\n  expected " << expected.attrs[r] << "\n  actual   "
          << actual.attrs[r] << "\n";
    }
  }
  if (expected.cursor_row != actual.cursor_row || expected.cursor_col != actual.cursor_col)
    out << "cursor expected (" << expected.cursor_row << "," << expected.cursor_col << ") actual ("
        << actual.cursor_row << "," << actual.cursor_col << ")\n";
  if (expected.cursor_start != actual.cursor_start || expected.cursor_end != actual.cursor_end)
    out << "cursor shape expected " << expected.cursor_start << "-" << expected.cursor_end
        << " actual " << actual.cursor_start << "-" << actual.cursor_end << "\n";
  if (expected.colours != actual.colours)
    out << "colours expected " << expected.colours << " actual " << actual.colours << "\n";
  return out.str();
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScreenSnapshot.
void PrintTo(const ScreenSnapshot& snapshot, std::ostream* os) {
  *os << "\n";
  // Row numbers below 10 are padded so that the rows line up.
  for (std::size_t r = 0; r < snapshot.rows.size(); ++r) {
    *os << (r < 10 ? " " : "") << r << "|" << snapshot.rows[r] << "|\n";
  }
  *os << "cursor (" << snapshot.cursor_row << "," << snapshot.cursor_col << ") shape "
      << snapshot.cursor_start << "-" << snapshot.cursor_end << " colours " << snapshot.colours
      << "\n";
}

std::string row_text(const screen::Screen& screen, int row) {
  // Trims while each cell is still one byte, then converts.
  return cp437::to_utf8(trim_right(screen.row_text(row)));
}

}  // namespace vortel::testing
