// Field values to and from record bytes, by field type:
//
//   C  text, left-justified, blank-padded              blank: all spaces
//   N  ASCII decimal, right-justified, "-" before the digits, exactly `decimals` digits
//      after the point                                 blank: all spaces, read as 0
//   D  YYYYMMDD                                         blank: 8 spaces (the empty date)
//   L  T or F (read: T t Y y true, F f N n false)       blank: a space, read as false
//   M  block number in the .dbt, right-justified       blank: 10 spaces (no memo)
//
// A number that does not fit its width is refused; it is never written as asterisks or
// as any other number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/result.h"
#include "platform/core/value.h"
#include "platform/table/field.h"

namespace vortel::table {

// The value of a C, N, D or L field of `record` (character text with Origin::kData).
Value read_field(const Field& field, const std::uint8_t* record);
// Writes a C, N, D or L value into `record`; refuses a value of another type or a number
// that does not fit, leaving the record unchanged. `table` names the file in the error.
Status write_field(const Field& field, const Value& value, std::uint8_t* record,
                   const std::string& table);

// The number `value` right-justified in `width` with `decimals`, or nothing when it does
// not fit (or is not finite). Zero is written without a sign.
std::optional<std::string> format_number(double value, int width, int decimals);
// Reads a numeric field's bytes: nothing for bytes that are not a number (asterisks of
// an overflow, garbage); a blank field reads as 0.
std::optional<double> parse_number(const std::uint8_t* bytes, int width);

// The memo block a memo field points at; 0 for none (blank or 0). Nothing when the bytes
// are not a block number.
std::optional<std::uint32_t> memo_block(const Field& field, const std::uint8_t* record);
void write_memo_block(const Field& field, std::uint32_t block, std::uint8_t* record);

// What is wrong with a field's bytes, in words; empty when they are sound.
std::string field_problem(const Field& field, const std::uint8_t* record);

}  // namespace vortel::table
