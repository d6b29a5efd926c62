/*
 * Checks that numbers carry a width and a count of decimals along with their value, and that these
 * decide how they print. Literals and val take both from the text, while arithmetic works out the
 * decimals and resets the width to 0, which to_text prints in a default width. Text that does not
 * fit its width becomes asterisks.
 */
#include "platform/core/number.h"

#include <gtest/gtest.h>

namespace vortel {
namespace {

Number lit(std::string_view text) {
  return *Number::from_literal(text);
}

// The calculator builds an entry digit by digit: the first digit is VAL() of the key,
// each further one NUM * 10 + digit.
Number typed(std::string_view digits) {
  Number n = val(digits.substr(0, 1));
  for (char d : digits.substr(1)) n = add(multiply(n, lit("10")), val(std::string(1, d)));
  return n;
}

TEST(Number, TapeShapes) {
  // A computed number prints 10 wide, plus the point and its decimals: 3.5000 takes 10 + 1 + 4 =
  // 15. A single typed 7 still has the width 1 that val gave it and prints without padding.
  EXPECT_EQ(to_text(typed("12")), "        12");
  EXPECT_EQ(to_text(add(typed("12"), typed("30"))), "        42");
  EXPECT_EQ(to_text(typed("7")), "7");  // a single typed digit, not yet combined
  EXPECT_EQ(to_text(add(typed("7"), typed("8"))), "        15");
  EXPECT_EQ(to_text(*divide(typed("7"), typed("2"), 4)), "         3.5000");
  EXPECT_EQ(to_text(Number::computed(12345678901.0)), "         12345678901");
  EXPECT_EQ(to_text(Number::computed(-5)), "        -5");
  // A value that rounds to zero loses its minus sign.
  EXPECT_EQ(to_text(Number::computed(-0.001, 2)), "         0.00");
  EXPECT_EQ(to_text(Number::field(12.5, 6, 2)), " 12.50");
  EXPECT_EQ(to_text(Number::field(1234.5, 5, 2)), "*****");
}

TEST(Number, DecimalsFollowTheOperations) {
  constexpr struct {
    char op;
    const char *a, *b;
    int decimals;
  } kCases[] = {
      {'+', "1.5", "2.25", 2}, {'-', "1", "0.125", 3},
      {'*', "1.5", "2.25", 3}, {'*', "1.12345", "1.12345", 9},
      {'/', "1", "3", 2},      {'^', "1.5", "2", 2},
      {'^', "2", "3", 0},      {'^', "2", "-1", 2},
  };
  // Sums and differences keep the larger count of decimals and products add them, 1 + 2 = 3, but
  // the product of two five-decimal numbers stops at 9. Division takes the 2 passed in, and so
  // does a power with a negative exponent.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + c.op + c.b);
    const Number a = lit(c.a), b = lit(c.b);
    Number r = c.op == '+'   ? add(a, b)
               : c.op == '-' ? subtract(a, b)
               : c.op == '*' ? multiply(a, b)
               : c.op == '/' ? *divide(a, b, 2)
                             : power(a, b, 2);
    EXPECT_EQ(r.decimals, c.decimals);
    EXPECT_EQ(r.width, 0);
  }
  // Dividing by zero, or taking a remainder by it, gives no value, so the result must be checked
  // before use.
  EXPECT_FALSE(divide(lit("1"), lit("0"), 2));
  EXPECT_FALSE(modulo(lit("1"), lit("0")));
}

TEST(Number, StrAndRounding) {
  EXPECT_EQ(str(Number::computed(42)), "        42");
  EXPECT_EQ(str(Number::computed(3.14159, 5), 6, 2), "  3.14");
  EXPECT_EQ(str(Number::computed(3.5, 1), 4), "   4");
  EXPECT_EQ(str(Number::computed(-2.5, 1), 4), "  -3");
  EXPECT_EQ(str(Number::computed(12345), 3), "***");
  // As a double 2.675 lies just below the half, yet it must round up as its decimal digits read.
  // Halves go away from zero, so -2.5 gives -3.
  EXPECT_EQ(str(Number::computed(2.675, 3), 5, 2), " 2.68");
  EXPECT_EQ(str(Number::computed(1.005, 3), 5, 2), " 1.01");
  EXPECT_EQ(str(Number::computed(9.995, 3), 5, 2), "10.00");
  EXPECT_EQ(fixed_text(0.3 + 0.0000000000000000001, 2), "0.30");
  // fixed_text leaves out the sign, so a caller has to add it.
  EXPECT_EQ(fixed_text(-1234.5, 0), "1235");
  EXPECT_EQ(fixed_text(1e20, 1), "100000000000000000000.0");
}

TEST(Number, ValAndLiterals) {
  constexpr struct {
    const char* text;
    double value;
    int width, decimals;
  } kCases[] = {
      {"7", 7, 1, 0},          {" 9", 9, 2, 0},  {"  ", 0, 2, 0},      {"12:60", 12, 2, 0},
      {"-3.5abc", -3.5, 4, 1}, {"abc", 0, 1, 0}, {"+.25", 0.25, 4, 2}, {"19.99", 19.99, 5, 2},
  };
  // val reads as far as the text is a number, and its width counts the characters read, leading
  // blanks and sign included: "-3.5abc" stops after 4, and "12:60" after 2. With no number at the
  // start, "abc" gives 0 with width 1.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const Number n = val(c.text);
    EXPECT_EQ(n.value, c.value);
    EXPECT_EQ(n.width, c.width);
    EXPECT_EQ(n.decimals, c.decimals);
    EXPECT_EQ(read_number(c.text), c.value);
  }
  EXPECT_EQ(read_number("  123456789012345678"), 123456789012345678.0);
  EXPECT_EQ(lit("3.50").decimals, 2);
  // Unlike val, from_literal wants the whole text to be a number: a second point, a point alone or
  // an empty text gives no value.
  EXPECT_FALSE(Number::from_literal("3.5.1"));
  EXPECT_FALSE(Number::from_literal("."));
  EXPECT_FALSE(Number::from_literal(""));
}

}  // namespace
}  // namespace vortel
