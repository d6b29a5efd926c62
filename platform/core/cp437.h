// Code page 437, the PC character set that every table, memo and notepad file holds:
// each of the 256 bytes maps to one Unicode character, control bytes (0-31, 127)
// included as their screen glyphs (smiley faces, arrows, the house).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vortel::cp437 {

// The Unicode code point shown for a byte.
char32_t to_unicode(std::uint8_t byte);
// The byte for a code point, or nothing when code page 437 has no such character.
// The ASCII control characters map to themselves.
std::optional<std::uint8_t> from_unicode(char32_t code_point);

// Whole texts: bytes to UTF-8 (every byte as its glyph), UTF-8 to bytes (characters
// that code page 437 lacks become '?').
std::string to_utf8(std::string_view bytes);
std::string from_utf8(std::string_view utf8);

// UTF-8 text made safe for a terminal, as the screen shows it: a control byte (0-31 but
// the line end and tab, 127) becomes its glyph, a C1 control character or a byte that is
// not part of well-formed UTF-8 becomes "\xNN"; every other character stays as it is.
std::string terminal_safe(std::string_view utf8);
// How many bytes at the end of `utf8` begin a character that is not complete yet (0 to
// 3), for text that arrives in pieces.
std::size_t incomplete_tail(std::string_view utf8);

}  // namespace vortel::cp437
