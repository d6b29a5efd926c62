/*
 * Checks how text is broken into lines of a fixed width, by comparing every laid-out line, padding
 * included, with a table of expected ones. The free functions line_count and line_of are held to
 * the same results as the TextLayout class.
 */
#include "platform/ui/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vortel::ui {
namespace {

// Line numbers start at 1 and run up to and including line_count.
std::vector<std::string> lines(std::string_view text, int width) {
  TextLayout layout(text, width);
  std::vector<std::string> out;
  for (int n = 1; n <= layout.line_count(); ++n) out.push_back(layout.line(n));
  return out;
}

using Lines = std::vector<std::string>;

// With a width of 6, "aaa bbbb" needs 8 columns, so the break falls after "aaa ". With a width of
// 5, "aaaaa" fills the line and the blank after it is dropped, so "bbb" starts at the left edge.
TEST(TextLayout, LaysOutByTheRulesOfPrinting) {
  const struct {
    const char* name;
    std::string text;
    int width;
    Lines expected;
  } kCases[] = {
      {"empty text", "", 5, {}},
      {"hard returns end lines", "ab\r\ncd", 4, {"ab  ", "cd  "}},
      {"a final hard return starts no line", "ab\r\n", 4, {"ab  "}},
      {"empty lines count", "a\r\n\r\nb", 3, {"a  ", "   ", "b  "}},
      {"a lone LF ends a line", "ab\ncd", 4, {"ab  ", "cd  "}},
      {"soft return joined with a blank", "one\x8D\ntwo", 10, {"one two   "}},
      {"no second blank after a blank", "one \x8D\ntwo", 10, {"one two   "}},
      {"no blank after a tab", "one\t\x8D\ntwo", 10, {"one two   "}},
      {"tabs to multiples of four", "a\tb", 8, {"a   b   "}},
      {"break after the last blank", "aaa bbbb cc", 6, {"aaa   ", "bbbb  ", "cc    "}},
      {"one blank at the break dropped", "aaaaa bbb", 5, {"aaaaa", "bbb  "}},
      {"a long word breaks at the width", "abcdefgh", 3, {"abc", "def", "gh "}},
      {"soft-returned paragraph re-wrapped", "aa bb\x8D\ncc dd", 6, {"aa bb ", "cc dd "}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines(c.text, c.width), c.expected);
    EXPECT_EQ(line_count(c.text, c.width), static_cast<int>(c.expected.size()));
  }
}

TEST(TextLayout, LinePastTheLastIsBlankAndPaddedToTheWidth) {
  EXPECT_EQ(line_of("abc", 5, 1), "abc  ");
  EXPECT_EQ(line_of("abc", 5, 2), "     ");
  EXPECT_EQ(line_of("abc", 5, 0), "     ");
}

}  // namespace
}  // namespace vortel::ui
