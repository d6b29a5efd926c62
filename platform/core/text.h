// Small text helpers on code page 437 bytes shared by every layer: case (only the ASCII
// letters change, as the desk's functions do), blanks trimmed, padding.
#pragma once

#include <string>
#include <string_view>

namespace vortel {

std::string upper(std::string_view s);
std::string lower(std::string_view s);
std::string_view trim_right(std::string_view s);  // trailing blanks
std::string_view trim_left(std::string_view s);   // leading blanks
std::string_view trim(std::string_view s);        // both
// `s` cut or blank-padded to exactly `width` bytes.
std::string pad_right(std::string_view s, std::size_t width);
std::string pad_left(std::string_view s, std::size_t width);
// A count with its thousands grouped: 18262 as "18,262".
std::string grouped(std::size_t n);
// Case-insensitive equality of ASCII letters.
bool iequals(std::string_view a, std::string_view b);

}  // namespace vortel
