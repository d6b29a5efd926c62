#include "toolkit/native.h"

#include <algorithm>
#include <cstdint>

#include "platform/screen/screen.h"

namespace vortel::toolkit {
namespace {

// The low eight bits of an argument, read as the video service reads a register.
std::uint8_t unsigned_byte(int v) {
  return static_cast<std::uint8_t>(v);
}
std::int8_t signed_byte(int v) {
  return static_cast<std::int8_t>(v);
}

bool text_mode(int mode) {
  return mode == 2 || mode == 3 || mode == 7;
}

}  // namespace

void SETATTR(Runtime& rt, int top, int left, int bottom, int right, int attribute) {
  screen::Screen& s = rt.screen();
  if (!text_mode(s.video_mode())) return;
  const std::uint8_t t = unsigned_byte(top);
  if (t >= 24) return;
  const std::uint8_t l = unsigned_byte(left);
  if (l >= 79) return;
  const std::int8_t b = signed_byte(bottom);
  if (b < static_cast<std::int8_t>(t)) return;
  const std::int8_t r = signed_byte(right);
  if (r < static_cast<std::int8_t>(l)) return;
  const auto attr = static_cast<screen::Attribute>(unsigned_byte(attribute));

  // The rectangle is not checked against the screen by callers; the rows and columns past
  // its edge hold no cells, so painting ends at the last row and column.
  const int last_row = std::min<int>(b, screen::kRows - 1);
  const int last_col = std::min<int>(r, screen::kColumns - 1);
  for (int row = t; row <= last_row; ++row) {
    for (int col = l; col <= last_col; ++col) {
      s.move_to(row, col);
      s.video_write(s.video_read().ch, attr);
    }
  }
}

void SWAPCURS(Runtime& rt) {
  screen::CursorShape shape = rt.screen().cursor_shape();
  if (shape.start != 0)
    shape.start = 0;
  else
    shape.start = unsigned_byte(shape.end - 1);
  rt.screen().set_cursor_shape(shape);
}

int CURS_TOP(Runtime& rt) {
  return rt.screen().cursor_shape().start;
}

int CURS_BOT(Runtime& rt) {
  return rt.screen().cursor_shape().end;
}

void NEWCURS(Runtime& rt, int start, int end) {
  rt.screen().set_cursor_shape({unsigned_byte(start), unsigned_byte(end)});
}

void hide_cursor(Runtime& rt) {
  rt.screen().set_cursor_shape(screen::kHiddenCursor);
}

}  // namespace vortel::toolkit
