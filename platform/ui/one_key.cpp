/*
 * Reads single keys through the run-time's wait, either as a character or as the answer to a
 * yes-or-no question that borrows part of a row and gives it back.
 */
#include "platform/ui/one_key.h"

#include <algorithm>

#include "platform/input/keys.h"

namespace vortel::ui {

std::string read_one_key(runtime::Runtime& rt) {
  const int k = rt.wait_key();
  if (k < 1 || k > 255) return {};
  return std::string(1, static_cast<char>(k));
}

}  // namespace vortel::ui

namespace vortel::ui {

bool ask_on_row(runtime::Runtime& rt, int row, int col, std::string_view question) {
  screen::Screen& s = rt.screen();
  const int width = std::min(static_cast<int>(question.size()), screen::kColumns - col);
  // An empty question or a column past the row answers no at once, without waiting for a key.
  if (width <= 0) return false;
  const int last = screen::kColumns - 1;
  // Saved before the erase, to the row's end, since the erase reaches that far.
  const std::string under = s.save(row, col, row, last);
  s.erase_to_end_of_line(row, col);
  s.say(row, col, question.substr(0, static_cast<std::size_t>(width)));
  s.move_to(row, std::min(col + width, screen::kColumns - 1));
  bool yes = false;
  for (;;) {
    const int k = rt.wait_key();
    if (k == 'Y' || k == 'y') {
      yes = true;
      break;
    }
    if (k == 'N' || k == 'n' || k == key::kEsc) break;
  }
  s.restore(row, col, row, last, under);
  return yes;
}

}  // namespace vortel::ui
