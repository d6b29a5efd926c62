// The values of the desk's run-time: character text (code page 437 bytes), numbers with
// their display shape, dates, logicals and NIL. Expression text, program-wide variables,
// fields read from tables and the arguments of named operations all travel as Values.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/core/date.h"
#include "platform/core/number.h"

namespace vortel {

enum class ValueType : std::uint8_t { kNil, kCharacter, kNumeric, kDate, kLogical };

// Where a character value came from. Text read from a table or typed into an entry field
// is data: it may be shown, compared and stored, but `&` substitution refuses to turn it
// into expression text.
enum class Origin : std::uint8_t { kProgram, kData };

class Value {
 public:
  Value() = default;  // NIL
  static Value nil() { return Value(); }
  static Value character(std::string bytes, Origin origin = Origin::kProgram) {
    Value v;
    v.v_ = std::move(bytes);
    v.origin_ = origin;
    return v;
  }
  static Value number(Number n) {
    Value v;
    v.v_ = n;
    return v;
  }
  // An integer or decimal value in the default display shape.
  static Value number(double d, int decimals = 0) { return number(Number::computed(d, decimals)); }
  static Value date(Date d) {
    Value v;
    v.v_ = d;
    return v;
  }
  static Value logical(bool b) {
    Value v;
    v.v_ = b;
    return v;
  }

  ValueType type() const { return static_cast<ValueType>(v_.index()); }
  // TYPE()/VALTYPE() letter: C, N, D, L or U for NIL.
  char type_letter() const;
  bool is_nil() const { return type() == ValueType::kNil; }
  bool is_character() const { return type() == ValueType::kCharacter; }
  bool is_number() const { return type() == ValueType::kNumeric; }
  bool is_date() const { return type() == ValueType::kDate; }
  bool is_logical() const { return type() == ValueType::kLogical; }

  // Accessors for a value known to be of that type (checked with the is_ queries first;
  // a wrong type throws std::bad_variant_access).
  const std::string& text() const { return std::get<std::string>(v_); }
  std::string& text() { return std::get<std::string>(v_); }
  const Number& num() const { return std::get<Number>(v_); }
  double as_double() const { return std::get<Number>(v_).value; }
  Date as_date() const { return std::get<Date>(v_); }
  bool as_bool() const { return std::get<bool>(v_); }

  Origin origin() const { return origin_; }
  bool is_data() const { return origin_ == Origin::kData; }
  Value& mark_data() {
    origin_ = Origin::kData;
    return *this;
  }

  // Same type and same contents (character values compared exactly, numbers by value).
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, std::string, Number, Date, bool> v_;
  Origin origin_ = Origin::kProgram;
};

// The whole part of a number (toward zero) kept within -bound..bound, 0 for NaN. A number
// from expression text or a table can be anything, and converting one beyond the integer's
// range is undefined; each caller names the bound its use can take. `bound` must be exactly
// representable as a double.
template <std::integral Int>
Int whole_within(double v, Int bound) {
  if (std::isnan(v)) return 0;
  const double far = static_cast<double>(bound);
  return static_cast<Int>(std::trunc(std::clamp(v, -far, far)));
}

// The display form of a value: text as held, numbers in their shape (to_text), dates as
// mm/dd/yy, logicals as .T. / .F., NIL as "NIL".
std::string display(const Value& v);

}  // namespace vortel
