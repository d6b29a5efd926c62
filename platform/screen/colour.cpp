/*
 * Translates between colour strings and attribute bytes. Reading splits the string at commas into
 * pairs and each pair at the slash into two sides; the flags of both sides are then merged into
 * one attribute. Writing goes the other way from the bits of the attribute and uses letters, not
 * numbers. Nothing here keeps state between calls.
 */
#include "platform/screen/colour.h"

#include <array>

namespace vortel::screen {
namespace {

constexpr std::array<std::string_view, 8> kLetters = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};

// What one side of a pair ("+W", "rb*", "15") says.
struct Side {
  bool named = false;  // colour letters or a number
  int colour = 0;
  bool bright = false;
  bool blink = false;
  char special = 0;  // 'I', 'U' or 'X'
};

// Letters combine by OR, so "GR" and "RG" both give 2 | 4 = 6. Once a digit appears, the number
// replaces whatever the letters gave.
Side read_side(std::string_view text) {
  Side side;
  bool digits = false;
  int number = 0;
  int letters = 0;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    switch (c) {
      case 'N':
        side.named = true;
        break;
      case 'B':
        side.named = true;
        letters |= kBlue;
        break;
      case 'G':
        side.named = true;
        letters |= kGreen;
        break;
      case 'R':
        side.named = true;
        letters |= kRed;
        break;
      case 'W':
        side.named = true;
        letters |= kWhite;
        break;
      case '+':
        side.bright = true;
        break;
      case '*':
        side.blink = true;
        break;
      case 'I':
      case 'U':
      case 'X':
        if (side.special == 0) side.special = c;
        break;
      default:
        if (c >= '0' && c <= '9') {
          side.named = true;
          digits = true;
          // Keeping two digits stops a long run of digits from overflowing: "115" goes 1, 11, 15.
          number = (number * 10 + (c - '0')) % 100;
        }
        break;  // blanks and characters that name no colour
    }
  }
  // Numbers past the palette wrap, so "17" means 1.
  side.colour = digits ? number % 16 : letters;
  return side;
}

}  // namespace

Attribute ColourSetting::slot(Slot s) const {
  switch (s) {
    case Slot::kStandard:
      return standard;
    case Slot::kEnhanced:
      return enhanced;
    case Slot::kBorder:
      return border;
    case Slot::kBackground:
      return background;
    case Slot::kUnselected:
      return unselected;
  }
  return standard;
}

Attribute parse_pair(std::string_view text, Attribute fallback) {
  std::size_t slash = text.find('/');
  Side fg = read_side(text.substr(0, slash));
  Side bg = slash == std::string_view::npos ? Side{} : read_side(text.substr(slash + 1));
  bool bright = fg.bright || bg.bright;
  bool blink = fg.blink || bg.blink;
  char special = fg.special != 0 ? fg.special : bg.special;
  int value;
  if (special == 'I') {
    value = make_attribute(kBlack, kWhite);
  } else if (special == 'U') {
    value = make_attribute(kBlue, kBlack);
  } else if (special == 'X') {
    value = make_attribute(kBlack, kBlack);
  } else if (fg.named || bg.named) {
    // A background number of 8-15 is the bright background of the blink bit.
    value = make_attribute(fg.colour, bg.colour & 7, bg.colour >= 8);
  } else {
    // Returned before the flags are applied, so a lone "+" leaves the fallback unchanged.
    return fallback;
  }
  // "+W/RB" is 0x57 before this step and 0x5F after it.
  if (bright) value |= kBright;
  if (blink) value |= 0x80;
  return static_cast<Attribute>(value);
}

// Parts that the text does not supply stay empty and so take their fallback; a sixth pair and
// beyond is ignored.
ColourSetting parse_colours(std::string_view text) {
  std::array<std::string_view, 5> parts;
  std::size_t count = 0;
  while (count < parts.size()) {
    std::size_t comma = text.find(',');
    parts[count++] = text.substr(0, comma);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  ColourSetting setting;
  setting.standard = parse_pair(parts[0], setting.standard);
  setting.enhanced = parse_pair(parts[1], setting.enhanced);
  setting.border = parse_pair(parts[2], setting.border);
  setting.background = parse_pair(parts[3], setting.background);
  // Must follow the enhanced pair, whose result is the fallback here: "W/B,I" gives 0x17 standard,
  // 0x70 enhanced and 0x70 unselected.
  setting.unselected = parse_pair(parts[4], setting.enhanced);
  return setting;
}

std::string pair_text(Attribute a) {
  // The mask drops the bright bit, which is written as "+" instead, and keeps the index within the
  // eight entries.
  std::string text(kLetters[foreground_of(a) & 7]);
  if (foreground_of(a) & kBright) text += '+';
  if (blinks(a)) text += '*';
  text += '/';
  text += kLetters[background_of(a)];
  return text;
}

std::string colour_text(const ColourSetting& setting) {
  return pair_text(setting.standard) + ',' + pair_text(setting.enhanced) + ',' +
         pair_text(setting.border) + ',' + pair_text(setting.background) + ',' +
         pair_text(setting.unselected);
}

}  // namespace vortel::screen
