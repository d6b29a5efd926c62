// The notepad's status line (row 23): the message field, the error message with its
// beeps, the line, column and margin fields, and the prompts.
#include <cmath>
#include <cstdlib>
#include <string>

#include "notepad/note_internal.h"
#include "notepad/notepad.h"
#include "platform/input/keys.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"

namespace vortel::notepad {
namespace {

constexpr int kStatusRow = 23;
constexpr int kMessageColumn = 2;
constexpr int kMessageWidth = 41;
constexpr int kProblemWidth = 42;
// The message field may run over the other fields, never over the frame.
constexpr int kLastColumn = 78;
constexpr double kProblemSeconds = 2;

void say_message(Runtime& rt, std::string_view msg, int width) {
  std::string text = toolkit::STRPAD(rt, msg, width);
  text.resize(std::min<std::size_t>(text.size(), kLastColumn - kMessageColumn + 1));
  rt.screen().say(kStatusRow, kMessageColumn, text);
}

// The number a text begins with, as VAL() reads it: blanks, a sign, digits and a point.
double leading_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t start = i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    ++i;
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
      digits = true;
    }
  }
  if (!digits) return 0;
  const std::string number(text.substr(start, i - start));
  const double d = std::strtod(number.c_str(), nullptr);
  return std::isfinite(d) ? d : 0;
}

// Reads a typed answer on the status line after the prompt. Only Enter ends it; the field
// shows the end of an answer too long for the space left.
std::string read_answer(Runtime& rt, int column) {
  screen::Screen& s = rt.screen();
  const int room = std::max(kMessageColumn + kMessageWidth - column, 1);
  std::string answer;
  for (;;) {
    std::string shown = answer;
    if (static_cast<int>(shown.size()) >= room)
      shown = shown.substr(shown.size() - static_cast<std::size_t>(room - 1));
    s.say(kStatusRow, column, pad_right(shown, static_cast<std::size_t>(room)));
    s.move_to(kStatusRow, column + static_cast<int>(shown.size()));
    const int k = rt.inkey(std::nullopt);
    if (k == key::kEnter) return answer;
    if (k == key::kBackspace || k == key::kLeft) {
      if (!answer.empty()) answer.pop_back();
    } else if (k >= 32 && k <= 255 && k != 127) {
      // Any character the text can hold (code page 437 from 128 up: é, ü, box lines).
      answer += static_cast<char>(k);
    }
  }
}

}  // namespace

void cursor_on(Runtime& rt) {
  toolkit::NEWCURS(rt, 6, 7);
}

void cursor_off(Runtime& rt) {
  toolkit::hide_cursor(rt);
}

std::string number_in(long long n, int width) {
  std::string digits = std::to_string(n);
  if (static_cast<int>(digits.size()) > width)
    return std::string(static_cast<std::size_t>(width), '*');
  return pad_left(digits, static_cast<std::size_t>(width));
}

int STAT_MSG(Runtime& rt, std::string_view msg) {
  rt.screen().set_colours("+W/B");
  say_message(rt, msg, kMessageWidth);
  rt.screen().set_colours("+W/N");
  return 0;
}

int PROBLEM(Runtime& rt, std::string_view msg) {
  rt.screen().set_colours("+W/B");
  cursor_off(rt);
  say_message(rt, msg, kProblemWidth);
  rt.tone(440, 1);
  rt.tone(440, 1);
  rt.inkey(kProblemSeconds);
  rt.screen().set_colours("+W/N");
  return 0;
}

int SETTINGS(Runtime& rt) {
  const NoteState& st = note_state(rt);
  screen::Screen& s = rt.screen();
  s.set_colours("W/B");
  // Padded, never cut: a longer number runs over the blank after its field.
  const auto padded = [](std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
  };
  s.say(kStatusRow, 43, padded("L " + std::to_string(st.line), 6));
  s.say(kStatusRow, 50, padded("C " + std::to_string(st.col + 1), 4));
  s.say(kStatusRow, 55, "LM " + number_in(st.lmargin, 2));
  s.say(kStatusRow, 61, "RM " + number_in(st.rmargin, 3));
  return 0;
}

Value GETVAR(Runtime& rt, std::string_view msg, std::string_view vartype) {
  runtime::Operation op(rt, "GETVAR");  // its yes/no wait is a place of its own
  screen::Screen& s = rt.screen();
  s.set_colours("+W/B");
  s.say(kStatusRow, kMessageColumn, std::string(kMessageWidth, ' '));
  s.say(kStatusRow, kMessageColumn, std::string(msg) + " ");
  const int column = s.col();
  Value answer;
  if (upper(vartype) == "L") {
    for (;;) {
      const int k = rt.wait_key();
      if (k == 'Y' || k == 'y' || k == 'N' || k == 'n') {
        answer = Value::logical(k == 'Y' || k == 'y');
        break;
      }
    }
  } else {
    const std::string typed = read_answer(rt, column);
    answer = upper(vartype) == "N" ? Value::number(leading_number(typed)) : Value::character(typed);
  }
  const NoteState* st = open_note_state(rt);
  STAT_MSG(rt, st != nullptr ? STRIPDIR(st->filename) : std::string());
  return answer;
}

}  // namespace vortel::notepad
