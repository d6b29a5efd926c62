// Key scripts for tests: readable key names ("5", "Enter", "F10", "Alt-R", "Esc",
// "Ctrl-W", "Shift-Tab") turned into the desk's key codes, and into the names tmux's
// send-keys understands, so that scenario tests and the end-to-end runs in tmux read their
// scripts the same way.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vortel::testing {

// The key code of one name, or nothing for an unknown name. A name of one character is
// that character ("a", "+", " "); named keys are matched without regard to case.
std::optional<int> key_code(std::string_view name);

// Codes for a script. Each item is a key name, or "text:..." for the characters of a text
// typed one by one ("text:ADDRESS"). An unknown name throws std::invalid_argument.
std::vector<int> key_script(std::initializer_list<std::string_view> items);
std::vector<int> key_script(const std::vector<std::string>& items);

// The tmux send-keys argument for a key name ("Enter" -> "Enter", "Esc" -> "Escape",
// "Alt-R" -> "M-r", "Ctrl-W" -> "C-w", "F10" -> "F10", "a" -> "a").
std::string tmux_key(std::string_view name);

}  // namespace vortel::testing
