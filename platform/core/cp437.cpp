/*
 * Converts text between code page 437 and Unicode, and rewrites UTF-8 text for showing on a
 * terminal. kGlyphs gives the glyph of each byte, and a sorted copy of it serves the way back, so
 * a change to that table reaches both directions. to_utf8() has an answer for every byte, whereas
 * from_utf8() puts '?' for what the page does not hold. from_utf8() decodes through
 * next_code_point(); terminal_safe() has a decoder of its own here, because it also needs each
 * character's length.
 */
#include "platform/core/cp437.h"

#include "platform/core/code_page.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vortel::cp437 {
namespace {

// The glyph of every byte as the PC screen shows it. Byte 0 shows as a blank.
constexpr std::array<char16_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0-7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8-15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16-23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24-31
    ' ',    '!',    '"',    '#',    '$',    '%',    '&',    '\'',    // 32
    '(',    ')',    '*',    '+',    ',',    '-',    '.',    '/',     //
    '0',    '1',    '2',    '3',    '4',    '5',    '6',    '7',     // 48
    '8',    '9',    ':',    ';',    '<',    '=',    '>',    '?',     //
    '@',    'A',    'B',    'C',    'D',    'E',    'F',    'G',     // 64
    'H',    'I',    'J',    'K',    'L',    'M',    'N',    'O',     //
    'P',    'Q',    'R',    'S',    'T',    'U',    'V',    'W',     // 80
    'X',    'Y',    'Z',    '[',    '\\',   ']',    '^',    '_',     //
    '`',    'a',    'b',    'c',    'd',    'e',    'f',    'g',     // 96
    'h',    'i',    'j',    'k',    'l',    'm',    'n',    'o',     //
    'p',    'q',    'r',    's',    't',    'u',    'v',    'w',     // 112
    'x',    'y',    'z',    '{',    '|',    '}',    '~',    0x2302,  // 127 the house
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// (code point, byte) pairs sorted by code point, for the way back.
using Reverse = std::array<std::pair<char16_t, std::uint8_t>, 256>;
// Built on the first call and kept. Pairs with the same code point are ordered by byte, so the
// blank comes first with byte 0 and then with byte 32, which from_unicode() has to allow for.
const Reverse& reverse_table() {
  static const Reverse table = [] {
    Reverse r{};
    for (int b = 0; b < 256; ++b) r[b] = {kGlyphs[b], static_cast<std::uint8_t>(b)};
    std::sort(r.begin(), r.end());
    return r;
  }();
  return table;
}

// Three bytes are the most a glyph needs, since kGlyphs holds 16-bit values: 0x2302 becomes E2 8C
// 82. Within this namespace the function hides the one of the same name in code_page.h.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

char32_t to_unicode(std::uint8_t byte) {
  return kGlyphs[byte];
}

std::optional<std::uint8_t> from_unicode(char32_t code_point) {
  // Control codes stand for themselves and are not looked up, so byte 7 comes both from code point
  // 7 and from its glyph, 0x2022.
  if (code_point < 0x20 || code_point == 0x7F) return static_cast<std::uint8_t>(code_point);
  if (code_point > 0xFFFF) return std::nullopt;
  const Reverse& r = reverse_table();
  auto it = std::lower_bound(r.begin(), r.end(), code_point,
                             [](const auto& entry, char32_t cp) { return entry.first < cp; });
  // lower_bound() stops at the first entry not below the code point, which may be a larger one, so
  // equality has to be checked.
  if (it == r.end() || it->first != code_point) return std::nullopt;
  // The blank glyph belongs to byte 32 and to byte 0; the blank is byte 32.
  if (code_point == 0x20) return std::uint8_t{0x20};
  return it->second;
}

std::string to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  // Bytes from 128 up end a run whether char is signed or not: they are either negative or above
  // 0x7F. "5" followed by byte 0x9B gives "5" and then C2 A2. Line ends are not kept, as byte 10
  // becomes the glyph 0x25D9, so text has to be split into lines beforehand.
  while (i < bytes.size()) {
    // Printable ASCII is its own glyph: a run of it is copied whole.
    std::size_t j = i;
    while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] < 0x7F) ++j;
    out.append(bytes.data() + i, j - i);
    if (j == bytes.size()) break;
    append_utf8(out, kGlyphs[static_cast<std::uint8_t>(bytes[j])]);
    i = j + 1;
  }
  return out;
}

namespace {

// The length of the well-formed UTF-8 character at the start of `s` (1 to 4), and its code
// point; 0 when the bytes there are not one.
std::size_t utf8_character(std::string_view s, char32_t* cp) {
  // The text must not be empty, as its first byte is read unchecked.
  const auto lead = static_cast<std::uint8_t>(s[0]);
  if (lead < 0x80) {
    *cp = lead;
    return 1;
  }
  std::size_t n = 0;
  char32_t v = 0;
  // The smallest code point that needs this many bytes. It exposes overlong forms: E0 80 AF
  // decodes to 0x2F, below 0x800, and is refused.
  char32_t least = 0;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, v = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3, v = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, v = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b & 0x3F);
  }
  // A lead of F4 can still go too far: F4 90 80 80 gives 0x110000. Surrogates are halves of UTF-16
  // pairs and not characters.
  if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

}  // namespace

// Line feed and tab pass unchanged; other control characters come out as something visible, so the
// terminal does not act on them. A backslash in the text is not marked, so the result is for
// showing and cannot be turned back.
std::string terminal_safe(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size());
  auto escape = [&](std::uint8_t b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    const std::size_t n = utf8_character(utf8.substr(i), &cp);
    if (n == 0) {
      // Only one byte is given up, so a good character right after a bad byte is still recognised.
      escape(static_cast<std::uint8_t>(utf8[i]));
      ++i;
      continue;
    }
    if (cp == '\n' || cp == '\t') {
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp == 0x7F) {
      // Escape, 0x1B, shows as the arrow 0x2190, and a zero byte as a blank.
      append_utf8(out, kGlyphs[cp]);
    } else if (cp >= 0x80 && cp <= 0x9F) {
      // These are control characters too, although well formed in UTF-8: 0x9B can start a terminal
      // command just as Escape and "[" do. Its bytes are written out as \xC2\x9B.
      for (std::size_t k = 0; k < n; ++k) escape(static_cast<std::uint8_t>(utf8[i + k]));
    } else {
      out.append(utf8.substr(i, n));
    }
    i += n;
  }
  return out;
}

// Returns how many bytes at the end belong to a character still cut short, 0 when there are none.
// E2 82 gives 2, as the lead asks for three bytes; E2 82 AC gives 0. Three bytes back is far
// enough, because the longest character has four. Only the lead's length is judged, not whether
// the bytes are well formed.
std::size_t incomplete_tail(std::string_view utf8) {
  // A lead byte within the last three bytes whose character runs past the end.
  for (std::size_t back = 1; back <= 3 && back <= utf8.size(); ++back) {
    const auto b = static_cast<std::uint8_t>(utf8[utf8.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

std::string from_utf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // next_code_point() moves the position on, so the loop has no step of its own. Each character
  // becomes one byte.
  for (std::size_t at = 0; at < utf8.size();) {
    // U+FFFD, what is not UTF-8, is no glyph of the page either.
    auto byte = from_unicode(next_code_point(utf8, &at));
    // This tests whether there is a byte, not its value, so a zero byte is kept and does not turn
    // into '?'.
    out.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return out;
}

}  // namespace vortel::cp437
