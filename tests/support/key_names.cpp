/*
 * Turns readable key names into key codes and into tmux names. key_code() and tmux_key() try the
 * same steps in the same order: a single character, then the shared table, then the general Alt-
 * and Ctrl- forms. key_script() builds on key_code() and adds the "text:" items.
 */
#include "tests/support/key_names.h"

#include <stdexcept>

#include "platform/core/text.h"
#include "platform/input/keys.h"

namespace vortel::testing {
namespace {

struct NamedKey {
  std::string_view name;
  int code;
  std::string_view tmux;
};

// Searched before the general Ctrl- rule, so Ctrl-A and Ctrl-F give the codes named here and not
// the 1 and 6 that the letter arithmetic in key_code() would yield. A new key needs one row to
// work in both directions.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", key::kEnter, "Enter"},
    {"Esc", key::kEsc, "Escape"},
    {"Up", key::kUp, "Up"},
    {"Down", key::kDown, "Down"},
    {"Left", key::kLeft, "Left"},
    {"Right", key::kRight, "Right"},
    {"PgUp", key::kPgUp, "PPage"},
    {"PgDn", key::kPgDn, "NPage"},
    {"Home", key::kHome, "Home"},
    {"End", key::kEnd, "End"},
    {"Ctrl-A", key::kCtrlA, "C-a"},
    {"Ctrl-F", key::kCtrlF, "C-f"},
    {"Ins", key::kIns, "IC"},
    {"Del", key::kDel, "DC"},
    {"Tab", key::kTab, "Tab"},
    {"Shift-Tab", key::kShiftTab, "BTab"},
    {"Backspace", key::kBackspace, "BSpace"},
    {"Space", key::kSpace, "Space"},
    {"Ctrl-Left", key::kCtrlLeft, "C-Left"},
    {"Ctrl-Right", key::kCtrlRight, "C-Right"},
    {"Ctrl-Home", key::kCtrlHome, "C-Home"},
    {"Ctrl-End", key::kCtrlEnd, "C-End"},
    {"Ctrl-PgUp", key::kCtrlPgUp, "C-PPage"},
    {"Ctrl-PgDn", key::kCtrlPgDn, "C-NPage"},
    {"F1", key::kF1, "F1"},
    {"F2", key::kF2, "F2"},
    {"F3", key::kF3, "F3"},
    {"F4", key::kF4, "F4"},
    {"F5", key::kF5, "F5"},
    {"F6", key::kF6, "F6"},
    {"F7", key::kF7, "F7"},
    {"F8", key::kF8, "F8"},
    {"F9", key::kF9, "F9"},
    {"F10", key::kF10, "F10"},
};

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

}  // namespace

std::optional<int> key_code(std::string_view name) {
  // The cast keeps bytes above 127 positive: 0xE9 gives 233, not a negative code.
  if (name.size() == 1) return static_cast<unsigned char>(name[0]);
  for (const NamedKey& k : kNamedKeys)
    if (iequals(k.name, name)) return k.code;
  // Length 5 is "Alt-" plus exactly one character. When alt_of() has no code for it, the name
  // falls through to the unknown result.
  if (starts_with_ci(name, "Alt-") && name.size() == 5) {
    int code = key::alt_of(name[4]);
    if (code != key::kNone) return code;
  }
  if (starts_with_ci(name, "Ctrl-") && name.size() == 6) {
    char c = name[5];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Letters map to 1 through 26: W is 'W' - 'A' + 1 = 23, and "Ctrl-w" gives the same because
    // the case is folded first. Other characters, as in "Ctrl-5", end as unknown.
    if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  }
  return std::nullopt;
}

std::vector<int> key_script(const std::vector<std::string>& items) {
  std::vector<int> codes;
  for (const std::string& item : items) {
    // Tested before key_code(), which would reject such an item. What follows the colon is taken
    // byte by byte with its case and blanks kept; "text:" alone adds no codes.
    if (starts_with_ci(item, "text:")) {
      for (char c : std::string_view(item).substr(5))
        codes.push_back(static_cast<unsigned char>(c));
      continue;
    }
    auto code = key_code(item);
    if (!code) throw std::invalid_argument("unknown key name: " + item);
    codes.push_back(*code);
  }
  return codes;
}

std::vector<int> key_script(std::initializer_list<std::string_view> items) {
  std::vector<std::string> copy;
  for (std::string_view s : items) copy.emplace_back(s);
  return key_script(copy);
}

std::string tmux_key(std::string_view name) {
  if (name.size() == 1) return std::string(name);
  for (const NamedKey& k : kNamedKeys)
    if (iequals(k.name, name)) return std::string(k.tmux);
  // The letter is lowered, so "Alt-R" and "Alt-r" both become "M-r".
  if (starts_with_ci(name, "Alt-") && name.size() == 5) return "M-" + lower(name.substr(4));
  if (starts_with_ci(name, "Ctrl-") && name.size() == 6) return "C-" + lower(name.substr(5));
  throw std::invalid_argument("unknown key name: " + std::string(name));
}

}  // namespace vortel::testing
