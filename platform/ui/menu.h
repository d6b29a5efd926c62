// The light-bar menu: prompts at screen positions, one of them highlighted in the enhanced
// colour and the others in the standard colour. Up and Left go to the previous prompt,
// Down and Right to the next (both wrapping), Home and End to the first and last; Enter
// chooses the highlighted prompt, and the first letter of a prompt's text (leading blanks
// passed over, either case) chooses the next prompt after the highlighted one that starts
// with it. Esc chooses nothing. While a prompt is highlighted its message shows, centred,
// on the message row when the menu has one.
//
// The menu variable, named by the caller, says where the menu starts (its prompt number;
// the first prompt when it is 0 or does not exist) and receives the choice (0 after Esc);
// a variable that does not exist is created as a private of the running operation. Every
// wait is the run-time's hot-key-aware wait with the menu variable's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/runtime.h"

namespace vortel::ui {

class LightBarMenu {
 public:
  // Adds a prompt (numbered from 1 in the order added).
  void add(int row, int col, std::string text, std::string message = {});
  // The row the messages show on; none (the default) shows no messages.
  void set_message_row(std::optional<int> row) { message_row_ = row; }

  // Shows the prompts and lets the user choose; returns the prompt number, 0 after Esc.
  // The choice is stored in the variable `variable`.
  int run(runtime::Runtime& rt, std::string_view variable);
  // The same without a menu variable: starts on prompt `start`.
  int run_from(runtime::Runtime& rt, int start);

  std::size_t size() const { return prompts_.size(); }

 private:
  struct Prompt {
    int row;
    int col;
    std::string text;
    std::string message;
  };
  int choose(runtime::Runtime& rt, int start, std::string_view variable);
  void draw(runtime::Runtime& rt, int index, bool highlighted) const;

  std::vector<Prompt> prompts_;
  std::optional<int> message_row_;
};

}  // namespace vortel::ui
