// A small terminal emulator for the curses backend's tests, in this one header: it plays
// the bytes the backend wrote to a pseudo-terminal (the xterm and VT100 sequences curses
// emits) onto a grid of cells, and records every byte that is neither a glyph nor part of
// such a sequence.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vortel::testing {

// Serves both as a grid cell and as the pen: printing copies the pen and replaces the character.
// The defaults describe a blank, unstyled cell, which is what the grid starts with and what an
// attribute reset puts back in the pen.
struct VtCell {
  char32_t ch = U' ';
  int fg = -1;  // terminal colour number, -1 the default
  int bg = -1;
  bool bold = false, blink = false, reverse = false, underline = false;
};

class VtScreen {
 public:
  VtScreen(int rows, int cols);

  // The stream may be split anywhere, even inside an escape sequence or a UTF-8 character; the
  // unfinished tail waits in pending_ for the next call.
  void feed(std::string_view bytes);

  // Positions are zero-based and not checked, so the caller must keep them inside the grid.
  const VtCell& at(int row, int col) const { return cells_[row * cols_ + col]; }
  std::u32string row(int r) const;  // the characters of a row
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  int bells() const { return bells_; }
  // Bytes (or code points) that reached the screen as control characters, described.
  const std::vector<std::string>& stray_controls() const { return stray_; }

 private:
  void print(char32_t c);
  void control(char32_t c);
  void escape(std::string_view seq);  // after ESC, up to and including the final byte
  void csi(std::string_view params, char final);
  void sgr(std::string_view params);
  void erase(int row, int from, int to);
  void stray(const std::string& what) { stray_.push_back(what); }

  int rows_, cols_;
  std::vector<VtCell> cells_;
  VtCell pen_;
  int row_ = 0, col_ = 0;
  // Set when a glyph lands in the last column. The cursor stays there, and the next glyph first
  // moves to the following row.
  bool wrap_pending_ = false;
  int saved_row_ = 0, saved_col_ = 0;
  char32_t last_ = U' ';
  bool cursor_visible_ = true;
  int bells_ = 0;
  std::vector<std::string> stray_;
  std::string pending_;  // an escape sequence or UTF-8 character cut at the end of a feed
};

namespace vt_detail {

// An omitted number becomes -1, so "1;;5" gives {1, -1, 5} and an empty string gives {-1}. The
// result therefore has at least one element, which lets csi() read p[0] without a check.
inline std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  int n = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      n = (n < 0 ? 0 : n) * 10 + (c - '0');
    } else if (c == ';' || c == ':') {
      out.push_back(n);
      n = -1;
    }
  }
  out.push_back(n);
  return out;
}

// Absent, omitted and zero parameters all give the fallback, so "ESC [A" and "ESC [0A" both move
// up one row.
inline int arg(const std::vector<int>& p, std::size_t i, int fallback) {
  return i < p.size() && p[i] > 0 ? p[i] : fallback;
}

inline std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace vt_detail

inline VtScreen::VtScreen(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(static_cast<std::size_t>(rows * cols)) {}

inline std::u32string VtScreen::row(int r) const {
  std::u32string out;
  for (int c = 0; c < cols_; ++c) out += at(r, c).ch;
  return out;
}

inline void VtScreen::feed(std::string_view input) {
  std::string bytes = pending_ + std::string(input);
  pending_.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      // Find the end of the sequence.
      std::size_t j = i + 1;
      if (j >= bytes.size()) {
        pending_ = bytes.substr(i);
        return;
      }
      char kind = bytes[j];
      if (kind == '[') {
        ++j;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
      } else if (kind == ']') {  // operating system command, up to BEL or ESC backslash
        // A backslash ends the command only directly after ESC; one inside the text is passed
        // over.
        while (j < bytes.size() && bytes[j] != '\a' && !(bytes[j] == '\\' && bytes[j - 1] == 0x1B))
          ++j;
      } else if (kind == '(' || kind == ')' || kind == '#') {
        ++j;
      }
      // The final byte has not come yet. The sequence is kept from its ESC on, so the next feed
      // parses it again from the start.
      if (j >= bytes.size()) {
        pending_ = bytes.substr(i);
        return;
      }
      // Here j stands on the final byte: "ESC [2J" is handed on as "[2J", and parsing resumes
      // behind the J.
      escape(std::string_view(bytes).substr(i + 1, j - i));
      i = j + 1;
      continue;
    }
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F)
        control(b);
      else
        print(b);
      ++i;
      continue;
    }
    // The lead byte tells the length. A byte from 0x80 to 0xBF cannot start a character, gets
    // length 0 and is recorded as stray.
    int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0) {
      stray("byte " + vt_detail::hex(b));
      ++i;
      continue;
    }
    if (i + length > bytes.size()) {
      pending_ = bytes.substr(i);
      return;
    }
    // The mask keeps the lead byte's payload bits, and each further byte adds six. For E2 94 80
    // the value goes 0x2, 0x94, 0x2500, a horizontal box line.
    char32_t cp = b & (0x7F >> length);
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
    i += length;
    // U+0080 to U+009F are control characters even when correctly encoded, so they must end up
    // among the stray controls and not in a cell.
    if (cp >= 0x80 && cp < 0xA0)
      control(cp);
    else
      print(cp);
  }
}

// Wrapping is delayed: a glyph in the last column leaves the cursor there, so painting the bottom
// right cell moves nothing. A wrap on the bottom row returns to column 0 of the same row, since
// this grid does not scroll.
inline void VtScreen::print(char32_t c) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 0;
    if (row_ < rows_ - 1) ++row_;
  }
  if (row_ >= 0 && row_ < rows_ && col_ >= 0 && col_ < cols_) {
    VtCell cell = pen_;
    cell.ch = c;
    cells_[row_ * cols_ + col_] = cell;
  }
  last_ = c;
  if (col_ == cols_ - 1)
    wrap_pending_ = true;
  else
    ++col_;
}

inline void VtScreen::control(char32_t c) {
  // A control character cancels the delayed wrap, so a carriage return after a full row goes to
  // the start of that row, not the next.
  wrap_pending_ = false;
  switch (c) {
    case '\r':
      col_ = 0;
      return;
    case '\n':
      if (row_ < rows_ - 1) ++row_;
      return;
    case '\b':
      if (col_ > 0) --col_;
      return;
    case '\t':
      // Tab stops are eight columns apart: from column 3 the cursor goes to 8, and from 78 on an
      // 80-column screen it stops at 79.
      col_ = std::min(cols_ - 1, (col_ / 8 + 1) * 8);
      return;
    case '\a':
      ++bells_;
      return;
    case 0x0E:  // shift out and in: character set changes, shown as nothing
    case 0x0F:
      return;
    default:
      stray("control " + vt_detail::hex(static_cast<unsigned>(c)));
  }
}

inline void VtScreen::escape(std::string_view seq) {
  char kind = seq[0];
  switch (kind) {
    case '[':
      csi(seq.substr(1, seq.size() - 2), seq.back());
      return;
    case ']':
    case '(':
    case ')':
    case '#':
    case '=':
    case '>':
      return;
    case '7':
      saved_row_ = row_;
      saved_col_ = col_;
      return;
    case '8':
      row_ = saved_row_;
      col_ = saved_col_;
      return;
    case 'M':
      if (row_ > 0) --row_;
      return;
    case 'D':
      if (row_ < rows_ - 1) ++row_;
      return;
    case 'E':
      col_ = 0;
      if (row_ < rows_ - 1) ++row_;
      return;
    default:
      stray("escape " + std::string(seq));
  }
}

// Both ends are inclusive and clipped to the row. Erased cells take the pen's background but none
// of its other attributes, so a coloured area can be painted by erasing.
inline void VtScreen::erase(int row, int from, int to) {
  if (row < 0 || row >= rows_) return;
  for (int c = std::max(from, 0); c <= std::min(to, cols_ - 1); ++c) {
    VtCell blank;
    blank.bg = pen_.bg;
    cells_[row * cols_ + c] = blank;
  }
}

inline void VtScreen::csi(std::string_view params, char final) {
  bool private_mode = !params.empty() && params[0] == '?';
  std::vector<int> p = vt_detail::numbers(private_mode ? params.substr(1) : params);
  // A repeat keeps the delayed wrap, because its glyphs must continue onto the next row just as
  // printed ones do.
  if (final != 'b') wrap_pending_ = false;
  switch (final) {
    case 'H':
    case 'f':
      // The sequence counts from 1 and the grid from 0. "ESC [H" without numbers gives 1 and 1,
      // the top left cell, and positions outside are clamped to the edge.
      row_ = std::clamp(vt_detail::arg(p, 0, 1) - 1, 0, rows_ - 1);
      col_ = std::clamp(vt_detail::arg(p, 1, 1) - 1, 0, cols_ - 1);
      return;
    case 'A':
      row_ = std::max(row_ - vt_detail::arg(p, 0, 1), 0);
      return;
    case 'B':
      row_ = std::min(row_ + vt_detail::arg(p, 0, 1), rows_ - 1);
      return;
    case 'C':
      col_ = std::min(col_ + vt_detail::arg(p, 0, 1), cols_ - 1);
      return;
    case 'D':
      col_ = std::max(col_ - vt_detail::arg(p, 0, 1), 0);
      return;
    case 'G':
    case '`':
      col_ = std::clamp(vt_detail::arg(p, 0, 1) - 1, 0, cols_ - 1);
      return;
    case 'd':
      row_ = std::clamp(vt_detail::arg(p, 0, 1) - 1, 0, rows_ - 1);
      return;
    case 'K': {
      // An omitted mode is -1 here and must count as 0, erasing from the cursor to the end of the
      // row.
      int mode = std::max(p[0], 0);
      if (mode == 0) erase(row_, col_, cols_ - 1);
      if (mode == 1) erase(row_, 0, col_);
      if (mode == 2) erase(row_, 0, cols_ - 1);
      return;
    }
    case 'J': {
      int mode = std::max(p[0], 0);
      if (mode == 0) {
        erase(row_, col_, cols_ - 1);
        for (int r = row_ + 1; r < rows_; ++r) erase(r, 0, cols_ - 1);
      } else if (mode == 1) {
        for (int r = 0; r < row_; ++r) erase(r, 0, cols_ - 1);
        erase(row_, 0, col_);
      } else {
        for (int r = 0; r < rows_; ++r) erase(r, 0, cols_ - 1);
      }
      return;
    }
    case 'X':
      erase(row_, col_, col_ + vt_detail::arg(p, 0, 1) - 1);
      return;
    case 'b':
      for (int n = vt_detail::arg(p, 0, 1); n > 0; --n) print(last_);
      return;
    case '@': {
      int n = vt_detail::arg(p, 0, 1);
      // Runs from the right, so that each cell is read before it is overwritten. With ten columns,
      // the cursor at 2 and n = 3, cell 9 takes 6 and cell 5 takes 2; then 2 to 4 are blanked.
      for (int c = cols_ - 1; c >= col_ + n; --c) cells_[row_ * cols_ + c] = at(row_, c - n);
      erase(row_, col_, col_ + n - 1);
      return;
    }
    case 'P': {
      int n = vt_detail::arg(p, 0, 1);
      // The opposite direction to '@': cells move left, so the copy has to start at the cursor.
      for (int c = col_; c < cols_; ++c)
        cells_[row_ * cols_ + c] = c + n < cols_ ? at(row_, c + n) : VtCell{};
      return;
    }
    case 'm':
      sgr(params);
      return;
    case 'h':
    case 'l':
      // Of the modes set and reset here, private mode 25 alone has an effect, the visibility of
      // the cursor.
      if (private_mode && std::find(p.begin(), p.end(), 25) != p.end())
        cursor_visible_ = final == 'h';
      return;
    case 'r':
    case 't':
    case 'n':
    case 'c':
    case 'q':
      return;
    default:
      stray("sequence ESC [" + std::string(params) + final);
  }
}

inline void VtScreen::sgr(std::string_view params) {
  std::vector<int> p = vt_detail::numbers(params);
  for (std::size_t i = 0; i < p.size(); ++i) {
    // An omitted number means 0, so a bare "ESC [m" resets the pen.
    int n = std::max(p[i], 0);
    if (n == 0)
      pen_ = VtCell{};
    else if (n == 1)
      pen_.bold = true;
    else if (n == 4)
      pen_.underline = true;
    else if (n == 5)
      pen_.blink = true;
    else if (n == 7)
      pen_.reverse = true;
    else if (n == 22)
      pen_.bold = false;
    else if (n == 24)
      pen_.underline = false;
    else if (n == 25)
      pen_.blink = false;
    else if (n == 27)
      pen_.reverse = false;
    else if (n >= 30 && n <= 37)
      pen_.fg = n - 30;
    else if (n == 39)
      pen_.fg = -1;
    else if (n >= 40 && n <= 47)
      pen_.bg = n - 40;
    else if (n == 49)
      pen_.bg = -1;
    else if (n >= 90 && n <= 97)
      pen_.fg = n - 90 + 8;
    else if (n >= 100 && n <= 107)
      pen_.bg = n - 100 + 8;
    else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (n == 38 ? pen_.fg : pen_.bg) = p[i + 2];
      // Skips the 5 and the colour number just used. Read as attributes of their own, the 5 in
      // "38;5;12" would turn on blinking.
      i += 2;
    }
  }
}

}  // namespace vortel::testing
