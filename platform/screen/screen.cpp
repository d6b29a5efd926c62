/*
 * Holds the screen as a flat array of cells, row after row, and draws by changing that array. Most
 * output ends in put, which drops positions off the screen, so the drawing methods can pass partly
 * visible shapes without checking each cell. Erasing and boxes take the standard colour at the
 * time of the call, so a later colour change does not affect cells already drawn. Several drawing
 * methods also move the cursor, and those that call one another set it again at the end.
 */
#include "platform/screen/screen.h"

#include <algorithm>

#include "platform/core/picture.h"

namespace vortel::screen {
namespace {

bool on_screen(int row, int col) {
  return row >= 0 && row < kRows && col >= 0 && col < kColumns;
}

constexpr Cell kBlankCell{' ', 0x07};

// Coordinates far off the screen are brought nearer, so that no arithmetic on them can
// overflow; every cell they name stays off the screen.
constexpr int kFar = 1 << 16;
int near(int v) {
  return std::clamp(v, -kFar, kFar);
}

}  // namespace

Screen::Screen() {
  cells_.fill(kBlankCell);
}

Cell Screen::at(int row, int col) const {
  // Cell (1, 5) is element 1 * 80 + 5 = 85.
  return on_screen(row, col) ? cells_[row * kColumns + col] : kBlankCell;
}

void Screen::put(int row, int col, std::uint8_t ch, Attribute attr) {
  if (on_screen(row, col)) cells_[row * kColumns + col] = Cell{ch, attr};
}

std::string Screen::row_text(int row) const {
  std::string text;
  if (row < 0 || row >= kRows) return text;
  text.reserve(kColumns);
  for (int col = 0; col < kColumns; ++col)
    text += static_cast<char>(cells_[row * kColumns + col].ch);
  return text;
}

std::string Screen::set_colours(std::string_view text) {
  // Taken before the assignment below, since the caller uses it to put the old colours back.
  std::string previous = colour_text();
  colours_ = parse_colours(text);
  return previous;
}

std::string Screen::colour_text() const {
  // The qualifier is needed: inside the class the plain name finds the member, which hides the
  // free function.
  return screen::colour_text(colours_);
}

void Screen::move_to(int row, int col) {
  row_ = std::clamp(row, 0, kRows - 1);
  col_ = std::clamp(col, 0, kColumns);
}

void Screen::say(int row, int col, std::string_view text, Slot slot) {
  say_attr(row, col, text, attribute(slot));
}

void Screen::say(std::string_view text, Slot slot) {
  say(row_, col_, text, slot);
}

// A negative column clips the start of the text, as put ignores those cells, while the right edge
// ends the loop. "HELLO" at column 78 writes H and E, and the end position 83 is brought back to
// 80 for the cursor.
void Screen::say_attr(int row, int col, std::string_view text, Attribute attr) {
  col = near(col);
  for (std::size_t i = 0; i < text.size(); ++i) {
    long c = static_cast<long>(col) + static_cast<long>(i);
    if (c >= kColumns) break;
    put(row, static_cast<int>(c), static_cast<std::uint8_t>(text[i]), attr);
  }
  long end = static_cast<long>(col) + static_cast<long>(text.size());
  move_to(row, static_cast<int>(std::clamp(end, -1L, static_cast<long>(kColumns))));
}

void Screen::say_picture(int row, int col, const Value& value, std::string_view picture,
                         Slot slot) {
  say(row, col, transform(value, picture), slot);
}

void Screen::erase_to_end_of_line(int row, int col) {
  Attribute attr = colours_.standard;
  for (int c = std::max(col, 0); c < kColumns; ++c) put(row, c, ' ', attr);
  move_to(row, col);
}

// The row is brought nearer first so that row + 1 cannot overflow. On the last row the blank call
// gets top 25 and bottom 24 and erases nothing.
void Screen::erase_to_end_of_screen(int row, int col) {
  row = near(row);
  erase_to_end_of_line(row, col);
  blank(std::max(row + 1, 0), 0, kRows - 1, kColumns - 1);
  // Both calls above moved the cursor, blank to the start of a following row, so it is set again
  // here.
  move_to(row, col);
}

void Screen::clear() {
  blank(0, 0, kRows - 1, kColumns - 1);
  move_to(0, 0);
}

void Screen::blank(int top, int left, int bottom, int right) {
  top = near(top);
  left = near(left);
  Attribute attr = colours_.standard;
  for (int r = std::max(top, 0); r <= std::min(bottom, kRows - 1); ++r)
    for (int c = std::max(left, 0); c <= std::min(right, kColumns - 1); ++c) put(r, c, ' ', attr);
  move_to(top, left);
}

void Screen::frame(int top, int left, int bottom, int right, Frame style) {
  box(top, left, bottom, right, style == Frame::kSingle ? kSingleFrame : kDoubleFrame);
}

void Screen::box(int top, int left, int bottom, int right, std::string_view box_string) {
  top = near(top);
  left = near(left);
  bottom = near(bottom);
  right = near(right);
  if (bottom < top || right < left) return;
  // Positions in the box string: 0 top left, 1 top, 2 top right, 3 right, 4 bottom right, 5
  // bottom, 6 bottom left, 7 left.
  auto border = [&](std::size_t i) {
    return i < box_string.size() ? static_cast<std::uint8_t>(box_string[i]) : std::uint8_t{' '};
  };
  Attribute attr = colours_.standard;
  // Top edge, then bottom edge, then the sides between them.
  // Inner columns and rows, as far as they are on the screen.
  int c0 = std::max(left + 1, 0), c1 = std::min(right - 1, kColumns - 1);
  // Limits the loops to visible cells, however large the rectangle. Corners and edges still use
  // the unclipped coordinates, so an edge off the screen is dropped rather than drawn at the
  // screen's border.
  int r0 = std::max(top + 1, 0), r1 = std::min(bottom - 1, kRows - 1);
  // The order decides what shows when edges coincide: the bottom overwrites the top in a box one
  // row high, and the right side overwrites the left in one a single column wide.
  put(top, left, border(0), attr);
  for (int c = c0; c <= c1; ++c) put(top, c, border(1), attr);
  put(top, right, border(2), attr);
  put(bottom, left, border(6), attr);
  for (int c = c0; c <= c1; ++c) put(bottom, c, border(5), attr);
  put(bottom, right, border(4), attr);
  for (int r = r0; r <= r1; ++r) {
    put(r, left, border(7), attr);
    put(r, right, border(3), attr);
  }
  if (box_string.size() > 8) {
    std::uint8_t fill = static_cast<std::uint8_t>(box_string[8]);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) put(r, c, fill, attr);
  }
  move_to(top + 1, left + 1);
}

// The rectangle is cut to the screen first, so rows outside it never scroll in and the height
// counts visible rows only. The cursor stays where it is.
void Screen::scroll(int top, int left, int bottom, int right, int lines) {
  lines = near(lines);
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kColumns - 1);
  if (bottom < top || right < left) return;
  int height = bottom - top + 1;
  Attribute attr = colours_.standard;
  if (lines == 0 || lines >= height || lines <= -height) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) put(r, c, ' ', attr);
    return;
  }
  // Writes cells_ directly without put's check, which relies on the clipping above.
  auto copy_row = [&](int from, int to) {
    for (int c = left; c <= right; ++c) cells_[to * kColumns + c] = cells_[from * kColumns + c];
  };
  auto blank_row = [&](int r) {
    for (int c = left; c <= right; ++c) put(r, c, ' ', attr);
  };
  // Copying runs towards the rows already read, so no source row is overwritten before its turn.
  // For rows 5 to 10 and 2 lines, 7 goes to 5 and so on up to 10 to 8, then 9 and 10 are blanked.
  if (lines > 0) {
    for (int r = top; r <= bottom - lines; ++r) copy_row(r + lines, r);
    for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(r);
  } else {
    int n = -lines;
    // Downwards the copy starts at the bottom for the same reason: with -2 lines, 8 goes to 10
    // first and 5 to 7 last, then 5 and 6 are blanked.
    for (int r = bottom; r >= top + n; --r) copy_row(r - n, r);
    for (int r = top; r < top + n; ++r) blank_row(r);
  }
}

// Off-screen cells are stored too, so the bytes keep the rectangle's full width and restore lines
// up again. Saving row 0, columns 78 to 81, gives 8 bytes, the last four for two blank cells.
std::string Screen::save(int top, int left, int bottom, int right) const {
  top = near(top);
  left = near(left);
  bottom = near(bottom);
  right = near(right);
  std::string bytes;
  if (bottom < top || right < left) return bytes;
  bytes.reserve(static_cast<std::size_t>(bottom - top + 1) *
                static_cast<std::size_t>(right - left + 1) * 2);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      Cell cell = at(r, c);
      bytes += static_cast<char>(cell.ch);
      bytes += static_cast<char>(cell.attr);
    }
  return bytes;
}

std::string Screen::save() const {
  return save(0, 0, kRows - 1, kColumns - 1);
}

void Screen::restore(int top, int left, int bottom, int right, std::string_view saved) {
  top = near(top);
  left = near(left);
  bottom = near(bottom);
  right = near(right);
  if (bottom < top || right < left) return;
  std::size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // Needs both bytes of a cell, so an odd byte at the end is ignored; cells not reached keep
      // their contents.
      if (i + 2 > saved.size()) return;
      put(r, c, static_cast<std::uint8_t>(saved[i]), static_cast<Attribute>(saved[i + 1]));
      // Advances for off-screen cells as well, which keeps the following cells in their columns.
      i += 2;
    }
}

void Screen::restore(std::string_view saved) {
  restore(0, 0, kRows - 1, kColumns - 1, saved);
}

int Screen::video_mode() const {
  return colour_display_ ? kColourTextMode : kMonochromeTextMode;
}

Cell Screen::video_read() const {
  return at(row_, col_);
}

void Screen::video_write(std::uint8_t ch, Attribute attr) {
  // With the cursor at column 80, after output that reached the edge, put ignores the write.
  put(row_, col_, ch, attr);
}

}  // namespace vortel::screen
