// Numbers as the xBase run-time keeps them: a value together with the display shape
// (width and decimals) that follows it through arithmetic, so that STR(), the default
// number-to-text form and the calculator's paper tape come out as users expect.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vortel {

struct Number {
  // Width of the whole text when the number came from a literal, VAL() or a field; the
  // default form (integer part right-aligned in 10, or 20 when 10 do not suffice) applies
  // when width is 0.
  double value = 0;
  int width = 0;
  int decimals = 0;

  // A literal as written in expression text or typed: "12" (width 2, decimals 0),
  // "3.50" (width 4, decimals 2). Returns nothing when the text is not a number.
  static std::optional<Number> from_literal(std::string_view text);
  // A computed value in the default shape with the given decimals.
  static Number computed(double value, int decimals = 0) { return {value, 0, decimals}; }
  // A value read from a numeric field of the given width and decimals.
  static Number field(double value, int width, int decimals) { return {value, width, decimals}; }
};

// Arithmetic with the shape rules: sums and differences take the larger decimals;
// products the sum of both (at most 9); quotients `set_decimals` (SET DECIMALS, 2 by
// default); powers the decimals of the repeated product. Results are in the default shape.
Number add(const Number& a, const Number& b);
Number subtract(const Number& a, const Number& b);
Number multiply(const Number& a, const Number& b);
// Division and modulo by zero give nothing; callers report it in their own way.
std::optional<Number> divide(const Number& a, const Number& b, int set_decimals);
std::optional<Number> modulo(const Number& a, const Number& b);
Number power(const Number& a, const Number& b, int set_decimals);
Number negate(const Number& a);

// The default number-to-text form (what `?` prints and the tape writes): for width 0 the
// integer part right-aligned in 10 positions (20 when 10 do not suffice), then, when the
// number carries decimals, a point and that many digits; for an explicit width the value
// right-aligned in that width with its decimals. Rounds half away from zero.
std::string to_text(const Number& n);

// STR(n [, width [, decimals]]): without width the default form above (decimals from the
// number); with width and no decimals, decimals 0; a value that does not fit the width
// gives that many asterisks.
std::string str(const Number& n, std::optional<int> width = {}, std::optional<int> decimals = {});

// VAL(text): leading blanks skipped, an optional sign, digits and one point; stops at the
// first other character; no digits give 0. The shape is that of the text read: width =
// number of characters taken (at least 1), decimals = digits after the point.
Number val(std::string_view text);

// The value of a numeric field's bytes or of typed digits, read as VAL() reads them
// (blanks, a sign, digits and one point); no digits read as 0. Reads in place, so a
// filter compares a numeric field without building anything.
double read_number(std::string_view bytes);

// Formats |value| with exactly `decimals` decimals, rounded half away from zero.
std::string fixed_text(double value, int decimals);

}  // namespace vortel
