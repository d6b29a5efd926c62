// The real terminal, driven through ncursesw: the 80x25 screen painted in the top-left
// corner (only the cells that changed, one terminal update per show), every byte through its
// code page 437 glyph, the 16 colours with blink or a monochrome rendering, the cursor shapes
// as hidden, underline and block; keys read as raw bytes and decoded by input::KeyDecoder.
// While the terminal is smaller than 80x25 it says so and waits. The terminal is put back as
// it was on exit, on a crash signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGTERM, SIGHUP,
// SIGINT: restored, then the signal goes on) and around SIGTSTP/SIGCONT.
//
// The terminal runs in raw mode, so Ctrl-C and Ctrl-\ arrive as the keys they are in the desk
// (PgDn 3, F1 28) instead of signals. Ctrl-Z suspends the desk as it does any terminal
// program; the desk's Ctrl-Left (26) comes from the Ctrl-Left key. The glyphs need a UTF-8 locale:
// when LC_CTYPE is not one, the environment's locale and then C.UTF-8 are tried; without any,
// the box characters are drawn with + - | and other characters as '?'. read_key throws
// std::runtime_error when the input has ended (the terminal was closed).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/term/terminal.h"

namespace vortel::term {

// The message shown while the terminal is too small.
inline constexpr std::string_view kTooSmallMessage =
    "Vortel needs a terminal of at least 80 columns and 25 rows";

struct CursesOptions {
  int input_fd = 0;            // keys are read from here
  int output_fd = 1;           // the terminal painted on
  std::string terminal_type;   // terminfo name; empty: $TERM
  bool handle_signals = true;  // restore the terminal on crash signals and SIGTSTP/SIGCONT
};

// Takes over the terminal; the returned object gives it back when destroyed. Only one may be
// open at a time. Throws std::runtime_error when the terminal cannot be driven (no terminfo
// description, not a terminal).
std::unique_ptr<Terminal> open_curses_terminal(const CursesOptions& options = {});

}  // namespace vortel::term
