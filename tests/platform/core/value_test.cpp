/*
 * Checks type letters, display text and equality for one value of each type listed, then the finer
 * rules of equality and the mark that Origin::kData leaves on a value.
 */
#include "platform/core/value.h"

#include <gtest/gtest.h>

namespace vortel {
namespace {

TEST(Value, DisplayAndTypes) {
  constexpr struct {
    char letter;
    const char* shown;
  } kExpected[] = {
      {'U', "NIL"}, {'C', "abc "}, {'N', "         3.50"}, {'D', "01/15/27"}, {'L', ".T."}};
  const Value values[] = {Value::nil(), Value::character("abc "), Value::number(3.5, 2),
                          Value::date(*Date::from_ymd(2027, 1, 15)), Value::logical(true)};
  // The two arrays are paired by index, so a new value needs its expected row at the same position
  // and a higher bound here.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(values[i].type_letter(), kExpected[i].letter);
    EXPECT_EQ(display(values[i]), kExpected[i].shown);
    EXPECT_EQ(values[i], values[i]);
  }
  // Equality compares the amount, not the decimals it is shown with.
  EXPECT_EQ(Value::number(3.5, 1), Value::number(Number::field(3.5, 6, 2)));
  EXPECT_FALSE(Value::character("1") == Value::number(1));
  // Trailing blanks count.
  EXPECT_FALSE(Value::character("a") == Value::character("a "));
  EXPECT_TRUE(Value::character("x", Origin::kData).is_data());
  EXPECT_FALSE(Value::character("x").is_data());
}

}  // namespace
}  // namespace vortel
