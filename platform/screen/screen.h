// The desk's 80x25 text screen: cells of a code page 437 byte and an attribute, the cursor
// with its position and shape, and the colour setting. Every screen of the desk draws here;
// a Terminal shows the result. Nothing draws on the terminal directly.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "platform/screen/colour.h"

namespace vortel::screen {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

struct Cell {
  std::uint8_t ch = ' ';
  Attribute attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The cursor shape as start and end scan lines of the character cell (0 at the top, 7 at the
// bottom). A start line of 32 or more hides the cursor.
struct CursorShape {
  int start = 6;
  int end = 7;
  bool hidden() const { return start >= 32; }
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};
inline constexpr CursorShape kHiddenCursor{32, 0};
inline constexpr CursorShape kUnderlineCursor{6, 7};
inline constexpr CursorShape kBlockCursor{0, 7};

// The border characters of the two frames, clockwise from the top-left corner (the order of
// a box string).
inline constexpr std::string_view kSingleFrame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kDoubleFrame = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
// Double lines at the top and bottom with single sides, single lines at the top and bottom
// with double sides, and solid blocks.
inline constexpr std::string_view kDoubleTopFrame = "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3";
inline constexpr std::string_view kDoubleSideFrame = "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA";
inline constexpr std::string_view kBlockFrame = "\xDB\xDF\xDB\xDB\xDB\xDC\xDB\xDB";
enum class Frame : std::uint8_t { kSingle, kDouble };

// The line-drawing characters that rule a frame inside and join the rules to its border:
// single and double lines, the tees named by the side their stem points to.
namespace line {
inline constexpr char kSingleAcross = '\xC4';         // ─
inline constexpr char kSingleDown = '\xB3';           // │
inline constexpr char kSingleCross = '\xC5';          // ┼
inline constexpr char kDoubleAcross = '\xCD';         // ═
inline constexpr char kDoubleTeeRight = '\xCC';       // ╠
inline constexpr char kDoubleTeeLeft = '\xB9';        // ╣
inline constexpr char kDoubleTeeDownSingle = '\xD1';  // ╤
inline constexpr char kDoubleTeeUpSingle = '\xCF';    // ╧
inline constexpr char kDoubleSideTeeRight = '\xC7';   // ╟ (double side, single rule)
inline constexpr char kDoubleSideTeeLeft = '\xB6';    // ╢
inline constexpr char kDoubleBottomLeft = '\xC8';     // ╚
inline constexpr char kDoubleBottomRight = '\xBC';    // ╝
}  // namespace line

// Video modes reported by video_mode(): 80-column colour text and monochrome text.
inline constexpr int kColourTextMode = 3;
inline constexpr int kMonochromeTextMode = 7;

class Screen {
 public:
  // A blank screen in white on black, the cursor at (0, 0) with the underline shape, the
  // default colour setting, a colour display.
  Screen();

  // --- Cells --------------------------------------------------------------------------
  // Rows 0-24, columns 0-79; positions outside read as a blank white-on-black cell.
  Cell at(int row, int col) const;
  // Sets one cell; positions outside the screen are ignored.
  void put(int row, int col, std::uint8_t ch, Attribute attr);
  // The 80 characters of a row, as code page 437 bytes (empty outside the screen).
  std::string row_text(int row) const;
  // All 2000 cells, row by row.
  std::span<const Cell> cells() const { return cells_; }

  // --- Colours ------------------------------------------------------------------------
  const ColourSetting& colours() const { return colours_; }
  void set_colours(const ColourSetting& setting) { colours_ = setting; }
  // Sets the colours from a colour string and returns the text of the previous setting
  // (colour_text form), which, set again, restores it exactly.
  std::string set_colours(std::string_view text);
  std::string colour_text() const;
  Attribute attribute(Slot slot) const { return colours_.slot(slot); }

  // True on a colour display; the terminal backend tells (false on a monochrome terminal).
  bool colour_display() const { return colour_display_; }
  void set_colour_display(bool colour) { colour_display_ = colour; }

  // --- Cursor -------------------------------------------------------------------------
  int row() const { return row_; }
  int col() const { return col_; }
  // Moves the cursor; the row is kept within 0-24 and the column within 0-80 (80 is where
  // output that reached the last column leaves it).
  void move_to(int row, int col);
  CursorShape cursor_shape() const { return shape_; }
  void set_cursor_shape(CursorShape shape) { shape_ = shape; }

  // --- Positioned output --------------------------------------------------------------
  // Writes `text` (code page 437 bytes, control bytes shown as their glyphs) at (row, col)
  // in the colour of `slot`; what falls outside the screen is clipped, there is no wrap. The
  // cursor is left just after the text.
  void say(int row, int col, std::string_view text, Slot slot = Slot::kStandard);
  // The same in a given attribute.
  void say_attr(int row, int col, std::string_view text, Attribute attr);
  // At the cursor.
  void say(std::string_view text, Slot slot = Slot::kStandard);
  // Writes `value` formatted through `picture` ("###########.####", "@!", "XXXX-XXX-XXXX").
  void say_picture(int row, int col, const Value& value, std::string_view picture,
                   Slot slot = Slot::kStandard);

  // --- Erasing, boxes, scrolling (all in the standard colour) ---------------------------
  // Blanks from (row, col) to the end of that row; the cursor goes to (row, col).
  void erase_to_end_of_line(int row, int col);
  // Blanks from (row, col) to the end of the screen; the cursor goes to (row, col).
  void erase_to_end_of_screen(int row, int col);
  // Blanks the whole screen; the cursor goes home.
  void clear();
  // Blanks the rectangle from (top, left) to (bottom, right), corners included; the cursor
  // goes to (top, left).
  void blank(int top, int left, int bottom, int right);
  // Draws a single or double frame on the rectangle's border; the inside is kept.
  void frame(int top, int left, int bottom, int right, Frame style);
  // Draws a box from a box string: eight border characters clockwise from the top-left
  // corner, then an optional fill character for the inside (without it the inside is kept).
  // Missing border characters are blanks. Nothing is drawn when bottom < top or
  // right < left; a box one row high shows its bottom edge, one column wide its right side.
  // The cursor goes to (top + 1, left + 1).
  void box(int top, int left, int bottom, int right, std::string_view box_string);
  // Scrolls the rectangle up by `lines` (down when negative), blanking the rows that come
  // free; 0 or more lines than the rectangle holds blank it all.
  void scroll(int top, int left, int bottom, int right, int lines);

  // --- Save and restore ----------------------------------------------------------------
  // The rectangle as bytes, two per cell (character, attribute), row by row: a text that a
  // character Value can hold. Cells outside the screen save as blank white-on-black cells.
  std::string save(int top, int left, int bottom, int right) const;
  std::string save() const;  // the whole screen, 4000 bytes
  // Puts saved bytes back into a rectangle, which may lie elsewhere than where they were
  // saved. Cells are taken row by row for as many as both the rectangle and the bytes hold;
  // cells outside the screen are skipped. The cursor does not move.
  void restore(int top, int left, int bottom, int right, std::string_view saved);
  void restore(std::string_view saved);  // the whole screen

  // --- Video service (text page 0) ------------------------------------------------------
  // 3 for a colour display, 7 for a monochrome one.
  int video_mode() const;
  // The character and attribute under the cursor (a blank cell past the last column).
  Cell video_read() const;
  // Writes a character with an attribute under the cursor; the cursor does not move.
  void video_write(std::uint8_t ch, Attribute attr);

  // Same cells, cursor, shape, colours and display kind.
  friend bool operator==(const Screen&, const Screen&) = default;

 private:
  std::array<Cell, kRows * kColumns> cells_;
  ColourSetting colours_;
  CursorShape shape_ = kUnderlineCursor;
  int row_ = 0;
  int col_ = 0;
  bool colour_display_ = true;
};

}  // namespace vortel::screen
