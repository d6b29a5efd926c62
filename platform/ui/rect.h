// A rectangle of the 80x25 screen, corners included, as the interactive services take it.
#pragma once

namespace vortel::ui {

struct Rect {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;

  int height() const { return bottom - top + 1; }
  int width() const { return right - left + 1; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace vortel::ui
