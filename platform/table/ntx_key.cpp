// Index key bytes for each kind of key value.
#include "platform/table/ntx_key.h"

#include <cmath>
#include <cstdio>

namespace vortel::table {

// Needs a key_size of zero or more, since the cast would turn a negative one into a huge length.
std::string character_key(std::string_view text, int key_size) {
  std::string key(text.substr(0, static_cast<std::size_t>(key_size)));
  key.resize(static_cast<std::size_t>(key_size), ' ');
  return key;
}

std::optional<std::string> numeric_key(double value, int key_size, int decimals) {
  if (key_size < 1 || decimals < 0 || decimals >= key_size || !std::isfinite(value))
    return std::nullopt;
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e300) return std::nullopt;
  // Up to 301 integer digits, a point and fewer than 256 decimals.
  char digits[600];
  const int length = std::snprintf(digits, sizeof digits, "%.*f", decimals, magnitude);
  // snprintf reports the full length, so a number too wide for the key is refused rather than cut:
  // 12345.678 with key size 6 and 2 decimals formats to 8 characters.
  if (length < 0 || length > key_size) return std::nullopt;
  std::string key(static_cast<std::size_t>(key_size - length), '0');
  key.append(digits, static_cast<std::size_t>(length));
  // The sign is judged on the rounded text: -0.004 with 2 decimals becomes all zeros and gets the
  // same key as 0.
  bool zero = true;
  for (char c : key) zero = zero && (c == '0' || c == '.');
  if (value < 0 && !zero) {
    // '0' becomes ',' and '9' becomes '#', so a larger magnitude sorts lower, and all these bytes
    // lie below '0', ahead of the keys without a sign. Padding zeros are turned too.
    for (char& c : key)
      if (c != '.') c = static_cast<char>(0x5C - c);
  }
  return key;
}

std::string date_key(Date date) {
  return dtos(date);
}

std::string logical_key(bool value) {
  return value ? "T" : "F";
}

std::optional<std::string> value_key(const Value& value, int key_size, int decimals) {
  switch (value.type()) {
    case ValueType::kCharacter:
      return character_key(value.text(), key_size);
    case ValueType::kNumeric:
      return numeric_key(value.as_double(), key_size, decimals);
    case ValueType::kDate:
      if (key_size != 8) return std::nullopt;
      return date_key(value.as_date());
    case ValueType::kLogical:
      if (key_size != 1) return std::nullopt;
      return logical_key(value.as_bool());
    case ValueType::kNil:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> search_key(const Value& value, int key_size, int decimals) {
  if (value.is_character()) {
    if (key_size < 1) return std::nullopt;
    // Left unpadded: blanks would turn "AB" into "AB  " and miss a key such as "ABC".
    return value.text().substr(0, static_cast<std::size_t>(key_size));
  }
  return value_key(value, key_size, decimals);
}

}  // namespace vortel::table
