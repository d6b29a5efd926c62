// The desk's entry point. Until the shell takes it over it shows the screen and keyboard
// services on the real terminal: every colour, the five box types, the code page 437
// characters, and the code of each key pressed on the status row. Esc twice leaves.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/input/keys.h"
#include "platform/screen/screen.h"
#include "platform/term/curses/curses_terminal.h"

namespace {

using vortel::screen::Screen;
namespace key = vortel::key;

constexpr std::string_view kBoxStrings[] = {
    "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA ",  // 1 double
    "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ",  // 2 single
    "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3 ",  // 3 double top and bottom
    "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA ",  // 4 double sides
    "\xDB\xDF\xDB\xDB\xDB\xDC\xDB\xDB ",  // 5 solid
};

std::string key_name(int code) {
  struct Named {
    int code;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {key::kEnter, "Enter"},
      {key::kEsc, "Esc"},
      {key::kUp, "Up"},
      {key::kDown, "Down"},
      {key::kLeft, "Left"},
      {key::kRight, "Right"},
      {key::kPgUp, "PgUp"},
      {key::kPgDn, "PgDn"},
      {key::kHome, "Home"},
      {key::kEnd, "End"},
      {key::kIns, "Ins"},
      {key::kDel, "Del"},
      {key::kBackspace, "Backspace"},
      {key::kTab, "Tab"},
      {key::kShiftTab, "Shift-Tab"},
      {key::kCtrlLeft, "Ctrl-Left"},
      {key::kCtrlRight, "Ctrl-Right"},
      {key::kCtrlHome, "Ctrl-Home"},
      {key::kCtrlEnd, "Ctrl-End / Ctrl-W"},
      {key::kCtrlPgUp, "Ctrl-PgUp"},
      {key::kCtrlPgDn, "Ctrl-PgDn"},
      {key::kF1, "F1"},
      {key::kF11, "F11"},
      {key::kF12, "F12"},
      {key::kCtrlEnter, "Ctrl-Enter"},
      {key::kSpace, "Space"},
  };
  for (const Named& n : kNames)
    if (n.code == code) return n.name;
  if (code <= key::kF2 && code >= key::kF10) return "F" + std::to_string(1 - code);
  for (char c = 'A'; c <= 'Z'; ++c)
    if (key::alt_of(c) == code) return std::string("Alt-") + c;
  if (code > 0 && code < 32) return std::string("Ctrl-") + static_cast<char>('@' + code);
  if (code > 32 && code < 256) return std::string(1, static_cast<char>(code));
  return "?";
}

void draw(Screen& s) {
  s.set_colours("W/N");
  s.clear();
  s.say(0, 24, "Vortel screen and keyboard check", vortel::screen::Slot::kEnhanced);

  // Every foreground on every background, with the blinking variant on the right.
  s.set_colours("W/N");
  s.frame(1, 0, 10, 49, vortel::screen::Frame::kDouble);
  s.say(1, 2, " 16 foregrounds on 8 backgrounds ");
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg) {
      const char label[] = {' ', "0123456789ABCDEF"[fg], ' ', '\0'};
      s.say_attr(2 + bg, 1 + fg * 3, label, vortel::screen::make_attribute(fg, bg));
    }
  s.frame(1, 51, 10, 79, vortel::screen::Frame::kSingle);
  s.say(1, 53, " blinking ");
  for (int bg = 0; bg < 8; ++bg)
    s.say_attr(2 + bg, 53, " blink on colour " + std::to_string(bg) + " ",
               vortel::screen::make_attribute(15, bg, true));

  // The five box types with their numbers.
  s.set_colours("+W/B");
  for (int i = 0; i < 5; ++i) {
    int left = i * 16;
    s.box(11, left, 14, left + 14, kBoxStrings[i]);
    s.say(12, left + 4, "box " + std::to_string(i + 1));
  }

  // Code page 437: the 128 characters of the upper half, then the control glyphs.
  s.set_colours("W/N");
  s.frame(15, 0, 21, 67, vortel::screen::Frame::kSingle);
  s.say(15, 2, " code page 437 ");
  for (int i = 0; i < 128; ++i)
    s.put(16 + i / 64, 2 + i % 64, static_cast<std::uint8_t>(128 + i), 0x07);
  for (int i = 0; i < 32; ++i) s.put(18, 2 + i, static_cast<std::uint8_t>(i), 0x0E);
  s.put(18, 34, 127, 0x0E);
  for (int i = 32; i < 127; ++i)
    s.put(19 + (i - 32) / 64, 2 + (i - 32) % 64, static_cast<std::uint8_t>(i), 0x07);
  s.say(16, 69, "F2 cursor");
  s.say(17, 69, "F3 bell");

  s.set_colours("N/W");
  s.erase_to_end_of_line(24, 0);
  s.say(24, 1, "Press keys to see their codes.  Esc twice leaves.");
  s.set_colours("W/N");
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  try {
    auto terminal = vortel::term::open_curses_terminal();
    Screen s;
    s.set_colour_display(terminal->has_colour());
    draw(s);
    s.move_to(23, 1);
    s.set_cursor_shape(vortel::screen::kHiddenCursor);
    int shape = 0;
    int escapes = 0;
    for (;;) {
      terminal->show(s);
      int code = terminal->read_key(std::nullopt);
      escapes = code == key::kEsc ? escapes + 1 : 0;
      if (escapes == 2) break;
      if (code == key::kF2) {
        constexpr vortel::screen::CursorShape kShapes[] = {vortel::screen::kUnderlineCursor,
                                                           vortel::screen::kBlockCursor,
                                                           vortel::screen::kHiddenCursor};
        s.set_cursor_shape(kShapes[shape]);
        shape = (shape + 1) % 3;
      } else if (code == key::kF3) {
        terminal->bell();
      }
      s.set_colours("+GR/N");
      s.erase_to_end_of_line(23, 0);
      s.say(23, 1,
            "Key code " + std::to_string(code) + "  " + key_name(code) +
                (escapes == 1 ? "   (Esc again to leave)" : ""));
      s.set_colours("W/N");
      s.move_to(22, 1);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vortel: %s\n", e.what());
    return 1;
  }
  return 0;
}
