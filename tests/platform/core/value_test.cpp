/*
 * Checks how values show themselves and compare, and how floating-point numbers are cut to bounded
 * whole numbers.
 */
#include "platform/core/value.h"

#include <gtest/gtest.h>

#include <limits>

namespace vortel {
namespace {

// The two arrays run in parallel, one entry for each type.
TEST(Value, DisplayAndTypes) {
  constexpr struct {
    char letter;
    const char* shown;
  } kExpected[] = {
      {'U', "NIL"}, {'C', "abc "}, {'N', "         3.50"}, {'D', "01/15/27"}, {'L', ".T."}};
  const Value values[] = {Value::nil(), Value::character("abc "), Value::number(3.5, 2),
                          Value::date(*Date::from_ymd(2027, 1, 15)), Value::logical(true)};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(values[i].type_letter(), kExpected[i].letter);
    EXPECT_EQ(display(values[i]), kExpected[i].shown);
    EXPECT_EQ(values[i], values[i]);
  }
  // Numbers compare by amount, whatever their width and decimals. Text compares exactly, so a
  // trailing space counts, and text never equals a number.
  EXPECT_EQ(Value::number(3.5, 1), Value::number(Number::field(3.5, 6, 2)));
  EXPECT_FALSE(Value::character("1") == Value::number(1));
  EXPECT_FALSE(Value::character("a") == Value::character("a "));
  EXPECT_TRUE(Value::character("x", Origin::kData).is_data());
  EXPECT_FALSE(Value::character("x").is_data());
}

// Numbers from anywhere become whole numbers a caller can use: cut toward zero, held at
// the caller's bound (also the largest int and beyond it), NaN as 0.
TEST(Value, WholeNumbersKeptWithinTheirBound) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr int kIntMax = std::numeric_limits<int>::max();
  struct Case {
    double v;
    int bound;
    int whole;
  };
  // The bound is symmetric, so -1e20 is held at -kIntMax and not at the lowest int. 100.9 comes to
  // 100 and 2147483647.9 to the largest int.
  const Case cases[] = {
      {2.7, 100, 2},
      {-2.7, 100, -2},
      {100.9, 100, 100},
      {-1e300, 100, -100},
      {kInf, 1 << 16, 1 << 16},
      {-kInf, 1 << 16, -(1 << 16)},
      {std::nan(""), 100, 0},
      {1e20, kIntMax, kIntMax},
      {-1e20, kIntMax, -kIntMax},
      {2147483647.9, kIntMax, kIntMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(whole_within(c.v, c.bound), c.whole);
  }
  // A bound wider than int works as well: 1e13 is held at 10^12, and a number inside the bound
  // only loses its fraction.
  EXPECT_EQ(whole_within(1e13, 1'000'000'000'000LL), 1'000'000'000'000LL);
  EXPECT_EQ(whole_within(-123456789012.5, 1'000'000'000'000LL), -123456789012LL);
}

}  // namespace
}  // namespace vortel
