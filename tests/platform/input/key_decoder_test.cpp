/*
 * Runs scripted terminal input through a KeyDecoder and compares the keys that come out with an
 * expected list. A table row holds steps, each either bytes fed to the decoder or a quiet time
 * reported to it, so time is simulated and no test sleeps. The one-argument decode gives each row
 * a new decoder; the last test keeps its own, because sequences added to it and input still
 * undecided must last from one call to the next.
 */
#include "platform/input/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/keys.h"

namespace vortel::input {
namespace {

// One step of what a terminal does: bytes arrive, or the line stays quiet for a while.
struct Step {
  std::string bytes;
  // Below zero marks a step that feeds bytes; zero or more is reported as a quiet time and the
  // bytes are then ignored.
  int quiet_ms = -1;
};
Step quiet(int ms) {
  return {"", ms};
}

// Keys are drained only after the last step, so a row checks which keys come and in what order,
// not the step at which each became ready. Input left undecided stays in d for the next call.
std::vector<int> decode(KeyDecoder& d, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    if (s.quiet_ms >= 0)
      d.timeout(s.quiet_ms);
    else
      d.feed(s.bytes);
  }
  std::vector<int> keys;
  while (std::optional<int> k = d.next()) keys.push_back(*k);
  return keys;
}

std::vector<int> decode(const std::vector<Step>& steps) {
  KeyDecoder d;
  return decode(d, steps);
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> keys;
};

// The limit is 50 ms: a lone Esc gives nothing after quiet(49) and kEsc after quiet(50). At the
// limit a prefix that can be read as Alt with a character becomes that key, so Esc [ gives '[',
// while one already further on, such as Esc [ 1 ; is dropped whole and the x after it is read by
// itself.
TEST(KeyDecoder, EscapeIsToldFromAltAndSequencesByTheQuietTime) {
  // Some literals are split after \x1b because a hex escape takes every hex digit that follows:
  // "\x1ba" would be one escape, not Esc and a.
  const Case cases[] = {
      {"a lone Esc waits", {{"\x1b"}, quiet(49)}, {}},
      {"then is Esc", {{"\x1b"}, quiet(49), quiet(50)}, {key::kEsc}},
      {"Esc a at once is Alt-A",
       {{"\x1b"
         "a"}},
       {key::kAltA}},
      {"either case", {{"\x1bP"}}, {key::kAltP}},
      {"Alt-R", {{"\x1br"}}, {key::kAltR}},
      {"Esc, a pause, then a", {{"\x1b"}, quiet(60), {"a"}}, {key::kEsc, 'a'}},
      {"Esc Esc", {{"\x1b\x1b"}, quiet(50)}, {key::kEsc, key::kEsc}},
      {"Esc O alone is Alt-O", {{"\x1bO"}, quiet(50)}, {key::kAltO}},
      {"Esc [ alone is the bracket", {{"\x1b["}, quiet(50)}, {'['}},
      {"a sequence cut short is dropped", {{"\x1b[1;"}, quiet(50), {"x"}}, {'x'}},
      {"a sequence split over reads",
       {{"\x1b["}, quiet(10), {"1;5"}, quiet(10), {"D"}},
       {key::kCtrlLeft}},
      {"Alt with a non-letter is the character",
       {{"\x1b"
         "5"}},
       {'5'}},
      {"Alt-Backspace", {{"\x1b\x7f"}}, {key::kBackspace}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.steps), c.keys);
  }
}

// In the xterm forms the number after the semicolon is 1 plus the modifiers, Shift 1 and Ctrl 4.
// So 1;5D is Ctrl-Left, 1;6D with Shift added is still Ctrl-Left, and 1;2A is plain Up. An unknown
// sequence is dropped only up to its final byte: after Esc [200~ the letters a and b arrive as
// text.
TEST(KeyDecoder, CursorEditingAndFunctionKeysInTheCommonForms) {
  const Case cases[] = {
      {"F1 xterm", {{"\x1bOP"}}, {key::kF1}},
      {"F1 vt220", {{"\x1b[11~"}}, {key::kF1}},
      {"F1 linux console", {{"\x1b[[A"}}, {key::kF1}},
      {"F2 F3 F4", {{"\x1bOQ\x1bOR\x1bOS"}}, {key::kF2, key::kF3, key::kF4}},
      {"F5 console", {{"\x1b[[E"}}, {key::kF5}},
      {"F5-F10",
       {{"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}},
       {key::kF5, key::kF6, key::kF7, key::kF8, key::kF9, key::kF10}},
      {"F11 F12", {{"\x1b[23~\x1b[24~"}}, {key::kF11, key::kF12}},
      {"Ctrl-F4 is F4", {{"\x1b[1;5S"}}, {key::kF4}},
      {"arrows", {{"\x1b[A\x1b[B\x1b[C\x1b[D"}}, {key::kUp, key::kDown, key::kRight, key::kLeft}},
      {"arrows, application mode", {{"\x1bOA\x1bOD"}}, {key::kUp, key::kLeft}},
      {"Ctrl-Left Ctrl-Right", {{"\x1b[1;5D\x1b[1;5C"}}, {key::kCtrlLeft, key::kCtrlRight}},
      {"Ctrl-Shift-Left", {{"\x1b[1;6D"}}, {key::kCtrlLeft}},
      {"Shift-Up is Up", {{"\x1b[1;2A"}}, {key::kUp}},
      {"rxvt Ctrl-arrows", {{"\x1bOd\x1bOc"}}, {key::kCtrlLeft, key::kCtrlRight}},
      {"Home End",
       {{"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH"}},
       {key::kHome, key::kEnd, key::kHome, key::kEnd, key::kHome, key::kEnd, key::kHome}},
      {"Ctrl-Home Ctrl-End",
       {{"\x1b[1;5H\x1b[1;5F\x1b[7^"}},
       {key::kCtrlHome, key::kCtrlEnd, key::kCtrlHome}},
      {"Ins Del PgUp PgDn",
       {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}},
       {key::kIns, key::kDel, key::kPgUp, key::kPgDn}},
      {"Ctrl-PgUp Ctrl-PgDn",
       {{"\x1b[5;5~\x1b[6;5~\x1b[5^"}},
       {key::kCtrlPgUp, key::kCtrlPgDn, key::kCtrlPgUp}},
      {"Shift-Tab", {{"\x1b[Z"}}, {key::kShiftTab}},
      {"keypad Enter and digits", {{"\x1bOM\x1bOq\x1bOn"}}, {key::kEnter, '1', '.'}},
      {"sequences of no key are dropped", {{"\x1b[200~ab\x1b[?1;2c\x1b[99~"}}, {'a', 'b'}},
      {"a control byte breaks a sequence", {{"\x1b[1\x17"}}, {key::kCtrlW}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.steps), c.keys);
  }
}

// Bytes C3 A9 make U+00E9, which is 130 in code page 437. The glyphs ☺ and ⌂ have codes 1 and 127
// there, the same as Ctrl-A and DEL, so they must give no key. When a byte breaks an unfinished
// character, only the unfinished part is lost: C3 followed by ( still gives '('.
TEST(KeyDecoder, ControlCharactersAndText) {
  const Case cases[] = {
      {"DEL is Backspace", {{"\x7f"}}, {key::kBackspace}},
      {"Ctrl-H too", {{"\x08"}}, {key::kBackspace}},
      {"Enter, Ctrl-Enter, Tab", {{"\r\n\t"}}, {key::kEnter, key::kCtrlEnter, key::kTab}},
      {"Ctrl-letters keep their codes",
       {{"\x03\x17\x1a"}},
       {key::kPgDn, key::kCtrlW, key::kCtrlLeft}},
      // Read as Home and End, but the memo editor tells them apart.
      {"Ctrl-A and Ctrl-F as typed", {{"\x01\x06"}}, {key::kCtrlA, key::kCtrlF}},
      {"Ctrl-backslash is F1", {{"\x1c"}}, {key::kF1}},
      {"NUL is no key", {{std::string("a\0b", 3)}}, {'a', 'b'}},
      {"text", {{"Ab 9~"}}, {'A', 'b', ' ', '9', '~'}},
      {"UTF-8 to code page 437", {{"é½░"}}, {130, 171, 176}},
      {"split over reads", {{"\xc3"}, quiet(10), {"\xa9"}}, {130}},
      {"a character the code page lacks", {{"€x"}}, {'x'}},
      {"a control glyph is not its control code", {{"☺⌂"}}, {}},
      {"Alt with é is é", {{"\x1b\xc3\xa9"}}, {130}},
      {"an unfinished character is dropped", {{"\xe2\x94"}, quiet(50), {"y"}}, {'y'}},
      {"a bad continuation", {{"\xc3("}}, {'('}},
      {"a stray continuation byte", {{"\xa9x"}}, {'x'}},
      {"overlong and surrogate forms", {{"\xc0\xaf\xed\xa0\x80z"}}, {'z'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.steps), c.keys);
  }
}

TEST(KeyDecoder, SequencesFromTheTerminalDescription) {
  KeyDecoder d;
  d.add_sequence("\x1b[E", key::kF5);     // a sequence the common forms give no key
  d.add_sequence("\x1b[25~", key::kF10);  // another (VT220 F13)
  d.add_sequence(
      "\x1b"
      "x1",
      key::kF11);                     // one that starts like Alt-X
  d.add_sequence("\x7f", key::kDel);  // single bytes are not taken
  // The last byte still gives Backspace, although 0x7f was added as kDel above.
  EXPECT_EQ(decode(d, {{"\x1b[E\x1b[25~\x7f"}}),
            (std::vector<int>{key::kF5, key::kF10, key::kBackspace}));
  EXPECT_EQ(decode(d, {{"\x1bx1"}}), std::vector<int>{key::kF11});
  EXPECT_EQ(decode(d, {{"\x1bx"}}), std::vector<int>{});  // may still become F11
  EXPECT_TRUE(d.pending());
  // No new bytes here: the Esc x kept from the call before is settled by the quiet time alone.
  EXPECT_EQ(decode(d, {quiet(50)}), std::vector<int>{key::kAltX});
  EXPECT_FALSE(d.pending());
}

}  // namespace
}  // namespace vortel::input
