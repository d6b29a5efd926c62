/*
 * Checks that the 437 table can be reversed for bytes 1 to 255 and that text it cannot hold turns
 * into question marks.
 */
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

}  // namespace
}  // namespace vortel
