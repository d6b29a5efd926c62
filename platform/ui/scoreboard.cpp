/*
 * Shows the insert indicator and a short message over the screen, keeping what stood beneath each
 * so that it can be put back. `insert_shown_` and a `message_width_` above 0 say which of the two
 * is up.
 */
#include "platform/ui/scoreboard.h"

#include <algorithm>

namespace vortel::ui {
namespace {

// A low tone: the speaker rings the terminal's bell for it.
constexpr double kRefusalHz = 60;

}  // namespace

void Scoreboard::show_insert() {
  screen::Screen& s = rt_.screen();
  const bool want = rt_.set().scoreboard && rt_.set().insert;
  // Without this a repeated call would save "Ins" itself as the text beneath.
  if (want == insert_shown_) return;
  const int row = s.row(), col = s.col();
  if (want) {
    under_insert_ = s.save(0, kInsertColumn, 0, kInsertColumn + 2);
    s.say(0, kInsertColumn, "Ins");
  } else {
    s.restore(0, kInsertColumn, 0, kInsertColumn + 2, under_insert_);
  }
  insert_shown_ = want;
  s.move_to(row, col);
}

void Scoreboard::message(std::string_view text) {
  // The old message goes first, or it would be saved as what stood beneath the new one. An empty
  // text just clears it and sounds the tone.
  clear_message();
  rt_.tone(kRefusalHz, 1);
  if (text.empty()) return;
  screen::Screen& s = rt_.screen();
  const int row = s.row(), col = s.col();
  // Row 0 leaves the insert indicator its place; another row has the whole width.
  const std::size_t room = message_row_ == 0 ? kInsertColumn : screen::kColumns;
  message_width_ = static_cast<int>(std::min(text.size(), room));
  under_message_ = s.save(message_row_, 0, message_row_, message_width_ - 1);
  s.say(message_row_, 0, text.substr(0, static_cast<std::size_t>(message_width_)));
  s.move_to(row, col);
}

void Scoreboard::clear_message() {
  if (message_width_ == 0) return;
  screen::Screen& s = rt_.screen();
  s.restore(message_row_, 0, message_row_, message_width_ - 1, under_message_);
  // Zero marks that no message is up, so a second call restores nothing.
  message_width_ = 0;
}

void Scoreboard::clear() {
  clear_message();
  if (insert_shown_) {
    rt_.screen().restore(0, kInsertColumn, 0, kInsertColumn + 2, under_insert_);
    insert_shown_ = false;
  }
}

}  // namespace vortel::ui
