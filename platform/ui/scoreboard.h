// The scoreboard of forms and the memo editor: "Ins" at row 0, column 60 while insert mode
// is on (only while the scoreboard setting is on), and the reason a value or a key was
// refused ("Range: 1 - 99", "Invalid date") with the bell, on the form's message row (row 0
// unless the screen keeps its messages elsewhere) from column 0 until the next key. A
// refusal is told whatever the setting: with the scoreboard off it is the only word the
// user gets. Whatever they cover is put back when they go.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"

namespace vortel::ui {

class Scoreboard {
 public:
  // The owner calls clear() when it is done; a failure that ends the program on the way
  // leaves the indicators where they are.
  explicit Scoreboard(runtime::Runtime& rt) : rt_(rt) {}
  Scoreboard(const Scoreboard&) = delete;
  Scoreboard& operator=(const Scoreboard&) = delete;

  // Shows or removes "Ins" by the program-wide insert mode.
  void show_insert();
  // The row the next messages stand on.
  void set_message_row(int row) { message_row_ = row; }
  // A refusal: the bell, and `text` when there is one.
  void message(std::string_view text);
  void clear_message();
  // Removes both.
  void clear();

 private:
  static constexpr int kInsertColumn = 60;
  runtime::Runtime& rt_;
  int message_row_ = 0;
  bool insert_shown_ = false;
  std::string under_insert_;
  int message_width_ = 0;
  std::string under_message_;
};

}  // namespace vortel::ui
