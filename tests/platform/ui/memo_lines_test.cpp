#include "platform/ui/memo_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace vortel::ui {
namespace {

std::string soft(std::string_view a, std::string_view b) {
  return std::string(a) + "\x8D\n" + std::string(b);
}

// Types `s` at the end of the text with word wrap at `width`.
std::string typed(std::string_view s, int width, TextPos* at_out = nullptr) {
  MemoLines lines("");
  TextPos at;
  for (char c : s) {
    lines.insert(at, c, false);
    lines.reflow(at.line, width, 4, at);
  }
  if (at_out != nullptr) *at_out = at;
  return lines.text();
}

TEST(MemoLines, KeepsEveryLineEndAndDropsEndOfFileBytes) {
  const std::string text = "a\r\nb\nc\rd\x8D\ne";
  EXPECT_EQ(MemoLines(text).text(), text);
  EXPECT_EQ(MemoLines("ab\x1A"
                      "c\x1A")
                .text(),
            "abc");
  EXPECT_EQ(MemoLines("x\r\n").count(), 2);
}

TEST(MemoLines, TypingWrapsAfterTheLastBlankWithSoftReturns) {
  TextPos at;
  EXPECT_EQ(typed("the quick brown fox", 10, &at), soft("the quick ", "brown fox"));
  EXPECT_EQ(at.line, 1);
  EXPECT_EQ(at.col, 9);
  // A word longer than the line stays whole.
  EXPECT_EQ(typed("abcdefghijkl mn", 5), soft("abcdefghijkl ", "mn"));
}

TEST(MemoLines, WrappedTextComesBackUnchangedWhenReflowedAgain) {
  const std::string wrapped = typed("one two three four five six seven eight nine ten", 12);
  MemoLines again(wrapped);
  again.reflow_all(12, 4);
  EXPECT_EQ(again.text(), wrapped);
  // At another width the paragraph is broken anew; hard returns stay.
  MemoLines wider(wrapped + "\r\nend");
  wider.reflow_all(30, 4);
  EXPECT_EQ(wider.text(), soft("one two three four five six ", "seven eight nine ten") + "\r\nend");
}

TEST(MemoLines, SoftReturnAfterAWordIsJoinedWithABlank) {
  MemoLines lines(soft("one", "two"));
  lines.reflow_all(20, 4);
  EXPECT_EQ(lines.text(), "one two");
}

TEST(MemoLines, DeletingPullsWordsBackAndTheCursorFollows) {
  MemoLines lines(soft("aaa bbb ", "ccc ddd"));
  TextPos at{0, 3};  // after "aaa"
  // Delete "aaa": "bbb ccc" now fits on the first line.
  for (int i = 0; i < 3; ++i) {
    lines.erase_before(at);
    lines.reflow(at.line, 8, 4, at);
  }
  EXPECT_EQ(lines.text(), soft(" bbb ccc ", "ddd"));
  EXPECT_EQ(at.line, 0);
  EXPECT_EQ(at.col, 0);
  // Backspace at the start of a soft-returned line takes the blank before it: the words
  // join, and the longer word goes down to the next line with the cursor inside it.
  TextPos second{1, 0};
  lines.erase_before(second);
  lines.reflow(second.line, 8, 4, second);
  EXPECT_EQ(lines.text(), soft(" bbb ", "cccddd"));
  EXPECT_EQ(second.line, 1);
  EXPECT_EQ(second.col, 3);
}

// A paragraph as a text file holds it, on one long line: a key in its middle breaks it all
// into lines of the width, and the cursor stays after the character typed, wherever it
// stood and whatever the width (tabs take their columns).
TEST(MemoLines, KeyInALongLineBreaksItAllAndTheCursorStaysOnItsCharacter) {
  std::string line;
  for (int w = 0; line.size() < 3000; ++w) line += (w % 7 == 3 ? "tab\t" : "word ") + std::to_string(w) + " ";
  struct Case {
    int width;
    int col;
  } cases[] = {{20, 0}, {20, 1500}, {78, 2999}, {9, 777}, {78, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " col " << c.col);
    MemoLines lines(line + "\r\nnext");
    TextPos at{0, c.col};
    lines.insert(at, '#', false);
    lines.reflow(at.line, c.width, 4, at);
    std::string joined;
    for (int i = 0; i < lines.count(); ++i) {
      const std::string& t = lines.at(i).text;
      EXPECT_EQ(MemoLines::break_point(t, c.width, 4), t.size()) << "line " << i << " not broken";
      if (i + 1 < lines.count() - 1) {
        EXPECT_EQ(lines.at(i).end, LineEnd::kSoft);
      }
      if (i < lines.count() - 1) joined += t;
    }
    std::string expected = line;
    expected.insert(static_cast<std::size_t>(c.col), 1, '#');
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(lines.at(lines.count() - 2).end, LineEnd::kCrLf);
    EXPECT_EQ(lines.at(lines.count() - 1).text, "next");
    ASSERT_GT(at.col, 0);
    EXPECT_EQ(lines.at(at.line).text[static_cast<std::size_t>(at.col - 1)], '#');
  }
}

TEST(MemoLines, LineStepsKeepTheRestOfTheText) {
  MemoLines lines("one\r\ntwo\r\nthree");
  TextPos at{1, 1};
  lines.split(at);
  EXPECT_EQ(lines.text(), "one\r\nt\r\nwo\r\nthree");
  lines.erase_line(at);  // "wo"
  EXPECT_EQ(lines.text(), "one\r\nt\r\nthree");
  lines.insert_empty_line(at);
  EXPECT_EQ(lines.text(), "one\r\nt\r\n\r\nthree");
  TextPos end{0, 3};
  lines.erase_at(end);  // Del at the end of a line joins the next
  EXPECT_EQ(lines.text(), "onet\r\n\r\nthree");
  TextPos word{2, 0};
  lines.erase_word(word);
  EXPECT_EQ(lines.text(), "onet\r\n\r\n");
}

}  // namespace
}  // namespace vortel::ui
