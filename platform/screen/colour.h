// Colour settings: the attribute bytes of the screen's five colour slots and the colour
// strings that name them ("W/B,I", "+W/RB", "GR+/N", "0/7"). Screens pick a colour string,
// set it, and put the previous one back when they leave.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vortel::screen {

// A cell's attribute byte: low four bits the foreground (bit 3 bright), the next three the
// background, the top bit blink. 0x07 is white on black, 0x70 black on white, 0x08 dark grey.
using Attribute = std::uint8_t;

// Colour numbers of the PC palette, as the letters of a colour string name them.
enum Colour : int {
  kBlack = 0,    // N
  kBlue = 1,     // B
  kGreen = 2,    // G
  kCyan = 3,     // BG
  kRed = 4,      // R
  kMagenta = 5,  // RB (also BR)
  kBrown = 6,    // GR
  kWhite = 7,    // W
  kBright = 8,   // "+": the bright variant of a foreground (GR+ is yellow, N+ dark grey)
};

constexpr Attribute make_attribute(int foreground, int background, bool blink = false) {
  return static_cast<Attribute>((foreground & 0x0F) | ((background & 0x07) << 4) |
                                (blink ? 0x80 : 0));
}
constexpr int foreground_of(Attribute a) {
  return a & 0x0F;
}
constexpr int background_of(Attribute a) {
  return (a >> 4) & 0x07;
}
constexpr bool blinks(Attribute a) {
  return (a & 0x80) != 0;
}

// The five slots of a colour setting, in the order a colour string lists them.
enum class Slot : std::uint8_t { kStandard, kEnhanced, kBorder, kBackground, kUnselected };

struct ColourSetting {
  Attribute standard = 0x07;    // plain output: "W/N"
  Attribute enhanced = 0x70;    // entry fields and highlight bars: "N/W"
  Attribute border = 0x00;      // "N/N"
  Attribute background = 0x00;  // "N/N"
  Attribute unselected = 0x70;  // entry fields not being edited: the enhanced colour
                                // unless the string names a fifth pair

  Attribute slot(Slot s) const;
  friend bool operator==(const ColourSetting&, const ColourSetting&) = default;
};

// Reads a colour string: up to five pairs separated by commas, each "foreground/background".
// A side is colour letters (N B G R W, combined: BG, RB or BR, GR), or a number 0-15
// ("0/7"); "+" on either side brightens the foreground, "*" on either side blinks; "I" is
// inverse (black on white), "U" underline (attribute 0x01: blue on a colour screen,
// underlined on a monochrome one), "X" blank (black on black). Letters may be lower case and
// blanks are ignored. A pair that names no colour ("", "+") keeps that slot's default: W/N,
// N/W, N/N, N/N and, for the fifth, the enhanced colour just read. Characters that belong to
// no colour are skipped, so text read from a file can never make the setting fail. An empty
// string gives white on black with inverse enhanced.
ColourSetting parse_colours(std::string_view text);

// One pair ("+W/RB", "I", "0/7") as an attribute, or `fallback` when it names no colour.
Attribute parse_pair(std::string_view text, Attribute fallback);

// The text of one attribute: foreground letters, "+" when bright, "*" when blinking, "/",
// background letters ("W+*/RB"); N, B, G, BG, R, RB, GR, W.
std::string pair_text(Attribute a);

// The text of a whole setting, all five pairs ("W/B,N/W,N/N,N/N,N/W"). Reading it back with
// parse_colours gives the same setting, so a saved colour string always restores exactly.
std::string colour_text(const ColourSetting& setting);

}  // namespace vortel::screen
