// The scoreboard of forms and the memo editor: "Ins" at row 0, column 60 while insert mode
// is on, and a message ("Range: 1 - 99", "Invalid date") on row 0 from column 0 until the
// next key. Both show only while the scoreboard setting is on, and whatever they cover is
// put back when they go.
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
  void message(std::string_view text);
  void clear_message();
  // Removes both.
  void clear();

 private:
  static constexpr int kInsertColumn = 60;
  runtime::Runtime& rt_;
  bool insert_shown_ = false;
  std::string under_insert_;
  int message_width_ = 0;
  std::string under_message_;
};

}  // namespace vortel::ui
