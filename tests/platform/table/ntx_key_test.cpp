// Index key encodings and the keys-per-page formula.
#include "platform/table/ntx_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/table/ntx_index.h"

namespace vortel::table {
namespace {

// The largest key count is even in all these rows and half is exactly half of it. Plain fitting
// does not give the numbers: with 4-byte keys, 73 slots would fill 2 + 73 * 14 = 1,024 bytes, yet
// the maximum is 70.
TEST(NtxPageShape, KeysPerPageForEachKeySize) {
  constexpr struct {
    int key_size, max, half;
  } kCases[] = {{2, 84, 42},  {4, 70, 35},  {8, 54, 27}, {10, 50, 25}, {12, 44, 22},
                {20, 32, 16}, {30, 24, 12}, {60, 12, 6}, {256, 2, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key_size);
    const NtxPageShape shape = ntx_page_shape(c.key_size);
    EXPECT_EQ(shape.max_keys, c.max);
    EXPECT_EQ(shape.half_keys, c.half);
  }
}

// A negative number is written as its zero-padded size with each digit c replaced by the character
// 92 - c, so "0" becomes "," and "9" becomes "#". These all sort below "0", and larger sizes sort
// lower. A value that rounds to zero takes the plain form.
TEST(NtxKey, NumericKeysInTwelveTwo) {
  constexpr struct {
    double value;
    const char* key;
  } kCases[] = {
      {1234.56, "000001234.56"},      {2.52, "000000002.52"},    {0.00, "000000000.00"},
      {-233.24, ",,,,,,*)).*("},      {-315.56, ",,,,,,)+'.'&"}, {-0.001, "000000000.00"},
      {999999999.99, "999999999.99"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(numeric_key(c.value, 12, 2), c.key);
  }
  EXPECT_EQ(numeric_key(1e9, 12, 2), std::nullopt);  // does not fit
  EXPECT_EQ(numeric_key(std::numeric_limits<double>::quiet_NaN(), 12, 2), std::nullopt);
  EXPECT_EQ(numeric_key(7, 5, 0), "00007");
}

TEST(NtxKey, NumericKeysSortAsTheirValues) {
  const std::vector<double> values = {-9999.9, -315.56, -233.24, -10, -9.5,    -0.1,
                                      0,       0.1,     2.52,    10,  1234.56, 99999.9};
  std::vector<std::string> keys;
  for (double v : values) keys.push_back(*numeric_key(v, 7, 1));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // is_sorted() accepts equal neighbours, so this also asks that no two values share a key.
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST(NtxKey, OtherKinds) {
  EXPECT_EQ(character_key("Smith", 8), "Smith   ");
  EXPECT_EQ(character_key("Johnsonville", 8), "Johnsonv");
  EXPECT_EQ(date_key(*Date::from_ymd(1989, 4, 5)), "19890405");
  // Blanks sort below digits, so empty dates come before real ones.
  EXPECT_EQ(date_key(Date::empty()), "        ");
  EXPECT_EQ(logical_key(true), "T");
  EXPECT_EQ(logical_key(false), "F");
}

// value_key() pads text to the full size for storing, while search_key() leaves it short so that
// it can match as a prefix. Values that cannot form a key of the given kind and size give nullopt.
TEST(NtxKey, ValueAndSearchKeys) {
  const Value name = Value::character("Smi");
  EXPECT_EQ(value_key(name, 6, 0), "Smi   ");
  EXPECT_EQ(search_key(name, 6, 0), "Smi");  // a partial key
  EXPECT_EQ(search_key(Value::character("Smithsonian"), 6, 0), "Smiths");
  EXPECT_EQ(search_key(Value::number(-2.5, 1), 6, 2), ",,*.',");  // whole key of -002.50
  EXPECT_EQ(search_key(Value::date(*Date::from_ymd(2026, 1, 31)), 8, 0), "20260131");
  EXPECT_EQ(value_key(Value::date(Date::empty()), 13, 0), std::nullopt);  // not a date key
  EXPECT_EQ(value_key(Value::logical(true), 1, 0), "T");
  EXPECT_EQ(value_key(Value::nil(), 10, 0), std::nullopt);
}

}  // namespace
}  // namespace vortel::table
