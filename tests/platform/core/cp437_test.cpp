#include "platform/core/cp437.h"

#include <gtest/gtest.h>

namespace vortel {
namespace {

TEST(Cp437, EveryByteHasItsGlyphAndComesBack) {
  std::string all;
  // Byte 0 is left out because it shows as a blank, and a blank comes back as 32, not 0.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = cp437::to_utf8(all);
  EXPECT_EQ(cp437::from_utf8(utf8), all);
  EXPECT_EQ(cp437::to_utf8(all.substr(0, 31)), "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(cp437::to_utf8("\x7F\x80\x9B\xB3\xC4\xDA\xE1\xFE"), "⌂Ç¢│─┌ß■");
  EXPECT_EQ(cp437::to_unicode(0xFF), U'\u00A0');
  EXPECT_EQ(cp437::to_unicode(0), U' ');
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(cp437::from_unicode(cp437::to_unicode(static_cast<std::uint8_t>(b))), b);
  }
  EXPECT_EQ(cp437::from_unicode(U'\n'), 10);  // control characters map to themselves
}

TEST(Cp437, CharactersWithoutAByteBecomeQuestionMarks) {
  EXPECT_EQ(cp437::from_utf8("a€b"), "a?b");
  EXPECT_EQ(cp437::from_utf8("x\xC3"), "x?");           // cut off
  // Each broken piece gives one question mark: FF is one, and the unfinished pair E2 94 is one,
  // after which the x is read normally.
  EXPECT_EQ(cp437::from_utf8("\xFF\xE2\x94x"), "??x");  // not UTF-8
  EXPECT_EQ(cp437::from_utf8("😀"), "?");
  EXPECT_FALSE(cp437::from_unicode(U'€'));
}

// Text typed or passed on a command line is decoded by the same strict rules as a
// table's: a form UTF-8 forbids never turns into the character it would spell.
TEST(Cp437, WhatIsNotUtf8IsNeverTakenForACharacter) {
  struct Case {
    std::string_view utf8, bytes;
  } cases[] = {
      {"\xC0\xA7SMITH\xC0\xA7", "?SMITH?"},  // an overlong quote
      {"\xE0\x80\xA7", "?"},                  // overlong in three bytes
      {"\xED\xA0\x80x", "?x"},                // a surrogate
      {"\xF4\x90\x80\x80", "?"},             // past U+10FFFF
      {"\xE2\x94", "?"},                       // cut short by the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(cp437::from_utf8(c.utf8), c.bytes);
  }
}

// Text bound for a terminal: what could steer it (an escape sequence, a bell, a C1 control,
// bytes that are not UTF-8) is shown, never sent; everything else is left as it is.
TEST(Cp437, TerminalSafeTextShowsControlsAndKeepsCharacters) {
  constexpr struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"plain Müller ╔═╗ 😀\n", "plain Müller ╔═╗ 😀\n"},
      {"\x1B]0;PW\x07.dbf", "←]0;PW•.dbf"},
      {"a\tb\rc\x7F", "a\tb♪c⌂"},
      {"\xC2\x9B"
       "2J",
       "\\xC2\\x9B2J"},  // U+009B, the one-byte CSI
      {"\x9B"
       "2J \xFF",
       "\\x9B2J \\xFF"},                                        // not UTF-8
      {"\xC0\xAF \xED\xA0\x80", "\\xC0\\xAF \\xED\\xA0\\x80"},  // overlong, a surrogate
      {"cut \xE2\x94", "cut \\xE2\\x94"},
  };
  for (const auto& c : kCases) EXPECT_EQ(cp437::terminal_safe(c.in), c.out) << c.in;
  EXPECT_EQ(cp437::incomplete_tail("ab\xE2\x94"), 2u);
  EXPECT_EQ(cp437::incomplete_tail("ab\xE2\x94\x80"), 0u);
  EXPECT_EQ(cp437::incomplete_tail("ab\xF0"), 1u);
  EXPECT_EQ(cp437::incomplete_tail("ab"), 0u);
}

}  // namespace
}  // namespace vortel
