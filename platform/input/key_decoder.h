// Turns the bytes a terminal sends into the desk's key codes. The decoder is a pure
// function of the bytes and of the time that passes between them: feed it bytes, tell it
// how long the line has been quiet, take the keys. A lone Esc is told from the start of a
// key's escape sequence (or from Alt, sent as an Esc prefix) by the quiet time after it.
//
// Understood: cursor, editing and function keys in the xterm, VT220, rxvt and Linux
// console forms (CSI "ESC [", SS3 "ESC O", with the xterm modifiers: ";5" Ctrl gives
// Ctrl-Left 26, Ctrl-Right 2, Ctrl-Home 29, Ctrl-End 23, Ctrl-PgUp 31, Ctrl-PgDn 30), and any
// extra sequence given with add_sequence (a terminfo description's key strings); Shift-Tab;
// Alt with a letter (ESC a is Alt-A 286); control characters as their codes (Ctrl-W 23);
// DEL (127) as Backspace 8; UTF-8 characters as their code page 437 byte (é is 130).
// Characters code page 437 lacks, the glyphs of control bytes, and sequences that name no
// key of the desk are dropped: input never turns into a control code it did not spell.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vortel::input {

class KeyDecoder {
 public:
  // How long the line must stay quiet after an Esc (or a partial sequence) before it counts
  // as the Esc key itself.
  static constexpr int kEscapeDelayMs = 50;

  KeyDecoder();

  // Adds an escape sequence for a key, as a terminfo description names it (kf1, kcuu1, ...).
  // Only sequences of two or more bytes starting with ESC are taken; the others are ignored.
  void add_sequence(std::string_view bytes, int key);

  // Feeds bytes as they arrive.
  void feed(std::string_view bytes);
  void feed(std::uint8_t byte);

  // Tells the decoder that `quiet_ms` milliseconds have passed since the last byte fed. When
  // a sequence is waiting and that is kEscapeDelayMs or more, it is settled: a lone Esc is
  // the Esc key, ESC with one character the Alt key (or the character), an unfinished
  // sequence is dropped.
  void timeout(int quiet_ms);

  // True while bytes wait for more bytes or for the time-out.
  bool pending() const { return !buffer_.empty(); }

  // The next decoded key, oldest first.
  std::optional<int> next();
  bool has_key() const { return !keys_.empty(); }

 private:
  void step(bool settle);
  bool resolve_escape(bool settle);
  bool resolve_utf8(std::size_t start, bool settle);
  void emit(int key);

  std::string buffer_;                // bytes of a key not complete yet
  std::deque<int> keys_;              // decoded keys not taken yet
  std::map<std::string, int> extra_;  // sequences added from the terminal's description
};

// The key code for a character byte typed with Alt: Alt-letters have their codes, other
// characters stand for themselves.
int alt_key(std::uint8_t byte);

}  // namespace vortel::input
