/*
 * Feeds tables of values and picture strings to transform() and compares the exact text, blanks
 * included, so a result shifted by one column fails. Numbers have their own table with a count of
 * decimals for each value, while text has another, followed by single checks for logicals and a
 * date. The last lines read what Picture::parse() takes out of a picture and transform() doesn't
 * show.
 */
#include "platform/core/picture.h"

#include <gtest/gtest.h>

namespace vortel {
namespace {

// The picture sets the decimals shown, not the value's own count: 7.6 under "99" rounds to " 8". A
// number too wide fills the digit places with asterisks and keeps the point, as with 123456789012,
// whose 12 digits don't fit the 11 places.
TEST(Picture, Numbers) {
  constexpr struct {
    const char* picture;
    double value;
    int decimals;
    const char* shown;
  } kCases[] = {
      {"###########.####", 42, 0, "         42.0000"},
      {"###########.####", 3.5, 4, "          3.5000"},
      {"###########.####", -5, 0, "         -5.0000"},
      {"###########.####", 123456789012.0, 0, "***********.****"},
      {"###########.####", 1e300, 0, "***********.****"},
      {"99999", 12, 0, "   12"},
      {"99", 7.6, 1, " 8"},
      {"99,999", 1234, 0, " 1,234"},
      {"99,999", 12, 0, "    12"},
      {"9.99", 0.5, 1, "0.50"},
      {"@Z 999", 0, 0, "   "},
      {"@B 9999", 12, 0, "12  "},
      {"", 42, 0, "        42"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.picture);
    EXPECT_EQ(transform(Value::number(c.value, c.decimals), c.picture), c.shown);
  }
}

// Literal characters print even past the end of the text, so "9" under "XX:XX" gives "9 :  ". Text
// longer than the template is cut.
TEST(Picture, TextLogicalsAndDates) {
  constexpr struct {
    const char *picture, *text, *shown;
  } kCases[] = {
      {"XXXX-XXX-XXXX", " 215-555-1234", " 215-555-1234"},
      {"XX:XX", "23:59", "23:59"},
      {"XX:XX", "9", "9 :  "},
      {"!XXXXXXXXXXXXXX", "smith", "Smith          "},
      {"@!", "abc 1", "ABC 1"},
      {"@! XXX", "abcdef", "ABC"},
      {"@KS20", "abc", "abc"},
      {"", "as is", "as is"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.picture);
    EXPECT_EQ(transform(Value::character(c.text), c.picture), c.shown);
  }
  EXPECT_EQ(transform(Value::logical(true), "Y"), "Y");
  EXPECT_EQ(transform(Value::logical(false), "Y"), "N");
  EXPECT_EQ(transform(Value::logical(false), ""), "F");
  EXPECT_EQ(transform(Value::date(*Date::from_ymd(2027, 1, 15)), "@D"), "01/15/27");
  const Picture p = Picture::parse("@KS20");
  EXPECT_TRUE(p.clear_on_first_key);
  EXPECT_EQ(p.scroll_width, 20);
}

}  // namespace
}  // namespace vortel
