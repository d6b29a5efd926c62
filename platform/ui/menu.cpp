/*
 * Both entry points end in choose(), which draws every prompt plain and then loops: highlight the
 * current prompt, put the cursor on it, wait for a key, and either return or move the highlight.
 * Prompts are counted from 0 inside the loop and from 1 outside it, which leaves 0 free to mean no
 * choice. run() adds the variable around this, reading the start from it and storing the result, 0
 * included.
 */
#include "platform/ui/menu.h"

#include "platform/core/text.h"
#include "platform/input/keys.h"

namespace vortel::ui {
namespace {

unsigned char upper_char(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace

void LightBarMenu::add(int row, int col, std::string text, std::string message) {
  prompts_.push_back({row, col, std::move(text), std::move(message)});
}

void LightBarMenu::draw(runtime::Runtime& rt, int index, bool highlighted) const {
  const Prompt& p = prompts_[static_cast<std::size_t>(index)];
  rt.screen().say(p.row, p.col, p.text,
                  highlighted ? screen::Slot::kEnhanced : screen::Slot::kStandard);
  if (highlighted && message_row_) {
    screen::Screen& s = rt.screen();
    // Drawing a prompt plain leaves its message standing, so the next highlighted prompt clears
    // the row first. This happens even when its own message is empty.
    s.erase_to_end_of_line(*message_row_, 0);
    const std::string_view m = std::string_view(p.message).substr(
        0, std::min<std::size_t>(p.message.size(), screen::kColumns));
    // The cut to the screen width keeps this column from going negative. On 80 columns a message
    // of 20 characters starts at (80 - 20) / 2 = 30.
    s.say(*message_row_, (screen::kColumns - static_cast<int>(m.size())) / 2, m);
  }
}

int LightBarMenu::run(runtime::Runtime& rt, std::string_view variable) {
  int start = 1;
  if (const Value* v = rt.vars().find(variable)) {
    if (!v->is_number()) rt.fail("Variable " + upper(variable) + " is not numeric");
    start = static_cast<int>(v->as_double());
  }
  const int choice = choose(rt, start, variable);
  rt.vars().assign(variable, Value::number(static_cast<double>(choice)));
  return choice;
}

int LightBarMenu::run_from(runtime::Runtime& rt, int start) {
  return choose(rt, start, {});
}

int LightBarMenu::choose(runtime::Runtime& rt, int start, std::string_view variable) {
  const int n = static_cast<int>(prompts_.size());
  if (n == 0) return 0;
  int current = start >= 1 && start <= n ? start - 1 : 0;
  for (int i = 0; i < n; ++i) draw(rt, i, false);
  for (;;) {
    draw(rt, current, true);
    const Prompt& p = prompts_[static_cast<std::size_t>(current)];
    rt.screen().move_to(p.row, p.col);
    const int k = rt.wait_key(variable);
    int next = current;
    switch (k) {
      case key::kUp:
      case key::kLeft:
        // Adding n before taking 1 keeps the remainder from going negative: with 4 prompts, 0
        // becomes 3 % 4 = 3.
        next = (current + n - 1) % n;
        break;
      case key::kDown:
      case key::kRight:
        next = (current + 1) % n;
        break;
      case key::kHome:
        next = 0;
        break;
      case key::kEnd:
        next = n - 1;
        break;
      case key::kEnter:
        return current + 1;
      case key::kEsc:
        return 0;
      default:
        if (k > ' ' && k <= 255) {
          const unsigned char wanted = upper_char(static_cast<unsigned char>(k));
          // Running to n tries the highlighted prompt last, so its own letter chooses it when no
          // other prompt matches.
          for (int step = 1; step <= n; ++step) {
            const int i = (current + step) % n;
            const std::string_view text = trim_left(prompts_[static_cast<std::size_t>(i)].text);
            if (!text.empty() && upper_char(static_cast<unsigned char>(text[0])) == wanted) {
              draw(rt, current, false);
              draw(rt, i, true);
              return i + 1;
            }
          }
        }
        break;
    }
    if (next != current) {
      draw(rt, current, false);
      current = next;
    }
  }
}

}  // namespace vortel::ui
