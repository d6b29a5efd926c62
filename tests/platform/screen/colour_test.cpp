#include "platform/screen/colour.h"

#include <gtest/gtest.h>

#include "platform/screen/screen.h"

namespace vortel::screen {
namespace {

constexpr struct {
  std::string_view text;
  Attribute standard, enhanced, border, background, unselected;
} kSettings[] = {
    {"W/B,I", 0x17, 0x70, 0x00, 0x00, 0x70},
    {"w/b, i", 0x17, 0x70, 0x00, 0x00, 0x70},
    {"+W/RB", 0x5F, 0x70, 0x00, 0x00, 0x70},
    {"+W/BR", 0x5F, 0x70, 0x00, 0x00, 0x70},  // the letters combine in any order
    {"GR+/N", 0x0E, 0x70, 0x00, 0x00, 0x70},
    {"*gr+/n", 0x8E, 0x70, 0x00, 0x00, 0x70},
    {"*W+/RB", 0xDF, 0x70, 0x00, 0x00, 0x70},
    {"+W*/RB", 0xDF, 0x70, 0x00, 0x00, 0x70},
    {"W/N*", 0x87, 0x70, 0x00, 0x00, 0x70},  // blink written on the background side
    {"*N/W", 0xF0, 0x70, 0x00, 0x00, 0x70},
    {"BG/GR", 0x63, 0x70, 0x00, 0x00, 0x70},
    {"N+/N", 0x08, 0x70, 0x00, 0x00, 0x70},  // dark grey, the shadow colour
    {"0/7", 0x70, 0x70, 0x00, 0x00, 0x70},
    {"14/1", 0x1E, 0x70, 0x00, 0x00, 0x70},
    {"7/12", 0xC7, 0x70, 0x00, 0x00, 0x70},  // a bright background is the blink bit
    {"N/W", 0x70, 0x70, 0x00, 0x00, 0x70},
    {"I", 0x70, 0x70, 0x00, 0x00, 0x70},
    {"U", 0x01, 0x70, 0x00, 0x00, 0x70},
    {"X", 0x00, 0x70, 0x00, 0x00, 0x70},
    {"W", 0x07, 0x70, 0x00, 0x00, 0x70},  // no background named: black
    {"/B", 0x10, 0x70, 0x00, 0x00, 0x70},
    {"", 0x07, 0x70, 0x00, 0x00, 0x70},           // white on black, inverse enhanced
    {"+W/B,+W/R", 0x1F, 0x4F, 0x00, 0x00, 0x4F},  // unselected follows the enhanced pair
    {"W/B,,R/N", 0x17, 0x70, 0x04, 0x00, 0x70},   // an empty pair keeps the default
    {"W/B,N/W,R/N,G/N,GR/B", 0x17, 0x70, 0x04, 0x02, 0x16},
    {"W/B,N/W,R/N,G/N,GR/B,W/R", 0x17, 0x70, 0x04, 0x02, 0x16},  // a sixth pair is ignored
    {"Q%/?", 0x07, 0x70, 0x00, 0x00, 0x70},                      // no colour named at all
    {"+", 0x07, 0x70, 0x00, 0x00, 0x70},
};

TEST(ColourStrings, EveryFormGivesItsAttributes) {
  for (const auto& c : kSettings) {
    SCOPED_TRACE(c.text);
    ColourSetting s = parse_colours(c.text);
    EXPECT_EQ(s.standard, c.standard);
    EXPECT_EQ(s.enhanced, c.enhanced);
    EXPECT_EQ(s.border, c.border);
    EXPECT_EQ(s.background, c.background);
    EXPECT_EQ(s.unselected, c.unselected);
  }
}

TEST(ColourStrings, EveryAttributeHasATextThatReadsBack) {
  for (int a = 0; a < 256; ++a) {
    SCOPED_TRACE(a);
    EXPECT_EQ(parse_pair(pair_text(static_cast<Attribute>(a)), 0x07), a);
  }
  EXPECT_EQ(pair_text(0xDF), "W+*/RB");
  EXPECT_EQ(colour_text(parse_colours("")), "W/N,N/W,N/N,N/N,N/W");
}

TEST(ColourStrings, SettingReturnsThePreviousTextWhichRestoresIt) {
  Screen s;
  std::string first = s.set_colours("W/B,+W/R,N/N,B/B,GR+/B");
  EXPECT_EQ(first, "W/N,N/W,N/N,N/N,N/W");
  std::string old = s.set_colours("I");
  EXPECT_EQ(s.attribute(Slot::kStandard), 0x70);
  s.set_colours(old);
  EXPECT_EQ(s.colours(), parse_colours("W/B,+W/R,N/N,B/B,GR+/B"));
}

}  // namespace
}  // namespace vortel::screen
