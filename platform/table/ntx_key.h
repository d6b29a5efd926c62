// Index key bytes for each kind of key value, and the bytes to seek with. After these
// encodings a plain unsigned byte comparison orders keys as their values order.
//
//   character  the bytes, blank-padded (or cut) to the key size; case kept
//   numeric    |v| with exactly `decimals` decimals, zero-padded on the left to the key
//              size, no sign; a negative value then has every byte c but '.' turned into
//              0x5C - c, so -233.24 in N(12,2) is ",,,,,,*)).*(" and sorts first
//   date       YYYYMMDD; the empty date is 8 blanks
//   logical    T or F
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/date.h"
#include "platform/core/value.h"

namespace vortel::table {

std::string character_key(std::string_view text, int key_size);
// Nothing when the value does not fit the key size with its decimals (or is not a
// number at all). A value that rounds to zero is keyed as zero.
std::optional<std::string> numeric_key(double value, int key_size, int decimals);
std::string date_key(Date date);
std::string logical_key(bool value);

// The key of a value, for the header's key size and decimals; nothing for NIL, for a
// number that does not fit, and for a date or logical key of the wrong size.
std::optional<std::string> value_key(const Value& value, int key_size, int decimals);

// The bytes to seek with: a character value as it is (a shorter value matches the keys
// that begin with it; a longer one is cut to the key size), any other kind as its whole
// key. Nothing when the value cannot be a key of this index.
std::optional<std::string> search_key(const Value& value, int key_size, int decimals);

}  // namespace vortel::table
