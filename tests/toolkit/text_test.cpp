// Centring, padding, dates for display and the screen wipe.
#include <gtest/gtest.h>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/dialogs.h"

namespace vortel::toolkit {
namespace {

// --- CENTER -------------------------------------------------------------------------------

TEST_F(ToolkitTest, CenterWritesTheTextCentredInTheRow) {
  // The field col is the column of the first letter, with the half cut off: "x" in a row of 2
  // gives (2 - 1) / 2 = 0.5 and so column 0. No row_len means a row of 80.
  struct Case {
    std::string_view text;
    std::optional<double> row_len;
    int col;
  };
  const Case cases[] = {
      {"abc", std::nullopt, 38},  // (80 - 3) / 2 = 38.5
      {"abcd", 40, 18},
      {"x", 2, 0},
      {"Wide", 60.5, 28},  // (60.5 - 4) / 2 = 28.25
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    scr().set_colours("GR/B");
    // The fixture's letters would otherwise stay on both sides of the text and row(5) would not
    // compare equal.
    scr().blank(5, 0, 5, 79);
    CENTER(rt(), 5, c.text, c.row_len);
    EXPECT_EQ(row(5), std::string(static_cast<std::size_t>(c.col), ' ') + std::string(c.text));
    EXPECT_EQ(attr(5, c.col), 0x16);
  }
}

// A text of 80 in a row of 80 is already refused, so the limit is below the row length. Output
// starts out routed to the printer to show that the error takes it back: the message must reach
// the screen and no job the printer.
TEST_F(ToolkitTest, CenterRefusesATextAsLongAsTheRow) {
  rt().route_to_printer(true);
  EXPECT_FALSE(run([](runtime::Runtime& rt) { CENTER(rt, 5, std::string(80, 'x')); }));
  EXPECT_FALSE(rt().routed_to_printer());
  EXPECT_EQ(cells(20, 11, 57), "Length of string passed to CENTER() exceeds length of row");
  EXPECT_EQ(ch(5, 0), 'A' + 5);
  EXPECT_TRUE(printer().jobs().empty());
}

// Called by name, the argument arrives as a Value and its type is checked at run time. Nil is
// refused too, although leaving the argument out is allowed.
TEST_F(ToolkitTest, CenterByNameRefusesARowLengthThatIsNoNumber) {
  for (const Value& len : {Value::character("40"), Value::nil()}) {
    fill_letters(scr());
    EXPECT_FALSE(run([&](runtime::Runtime& rt) {
      const Value args[] = {Value::number(5), Value::character("abc"), len};
      rt.invoke("CENTER", args);
    }));
    EXPECT_EQ(cells(20, 15, 50), "Length parameter for CENTER() must be type numeric");
    EXPECT_EQ(ch(5, 38), 'A' + (5 + 38) % 26);
  }
}

// The row length of 40 gives (40 - 5) / 2 = 17.5, so 17 blanks come before "Title". Routing is
// switched off before the job is looked at.
TEST_F(ToolkitTest, CenterGoesToThePrinterWhenOutputIsRoutedThere) {
  const ScreenSnapshot before = snapshot();
  rt().route_to_printer(true);
  CENTER(rt(), 1, "Title", 40);
  rt().route_to_printer(false);
  EXPECT_EQ(snapshot(), before);
  ASSERT_EQ(printer().jobs().size(), 1u);
  EXPECT_NE(printer().jobs()[0].find("\r\n" + std::string(17, ' ') + "Title"), std::string::npos);
}

// --- STRPAD -------------------------------------------------------------------------------

TEST_F(ToolkitTest, StrpadPadsButNeverCuts) {
  // A length of 4.7 counts as 4, and one below the text's own length, even -1, gives the text back
  // unchanged.
  struct Case {
    std::string_view text;
    double length;
    std::string_view padded;
  };
  const Case cases[] = {
      {"abcdef", 4, "abcdef"}, {"ab", 4, "ab  "}, {"", 3, "   "},
      {"ab", 4.7, "ab  "},     {"ab", -1, "ab"},  {"abcd", 4, "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " to " << c.length);
    EXPECT_EQ(STRPAD(rt(), c.text, c.length), c.padded);
  }
  // A length far beyond what a string could hold has to fail as a platform error, not be
  // attempted.
  EXPECT_THROW(STRPAD(rt(), "ab", 1e15), runtime::PlatformFailure);
}

// The bar makes the trailing blanks visible: "Ann Lee" is 7 long and gets 3, while "Annabel
// Leeward" is 15 long and passes the width of 10 uncut.
TEST_F(ToolkitTest, StrpadFixesAColumnWidthInsideAnExpression) {
  EXPECT_EQ(rt().eval("strpad(trim('Ann  ')+' '+'Lee',10)+'|'").text(), "Ann Lee   |");
  EXPECT_EQ(rt().eval("STRPAD('Annabel Leeward',10)+'|'").text(), "Annabel Leeward|");
}

// --- Dates ---------------------------------------------------------------------------------

TEST_F(ToolkitTest, DatesForDisplayAndInWords) {
  const Date april5 = *Date::from_ymd(1989, 4, 5);
  EXPECT_EQ(DATEST(rt(), Date::empty()), "        ");
  EXPECT_EQ(DATEST(rt(), april5), "04/05/89");

  EXPECT_EQ(DATEWORD(rt(), april5), "April 5, 1989");
  EXPECT_EQ(DATEWORD(rt(), *Date::from_ymd(1989, 9, 30)), "September 30, 1989");
  EXPECT_EQ(DATEWORD(rt(), Date::empty()), " 0, 0");
  EXPECT_EQ(DATEWORD(rt()), "December 22, 2026");  // today on the scenario's clock
  EXPECT_EQ(DATEWORD(rt(), "10/07/89"), "October 7, 1989");
  EXPECT_EQ(DATEWORD(rt(), "  /  /  "), " 0, 0");
}

// --- CLRSCR -------------------------------------------------------------------------------

// The rows or columns blanked by each step of a wipe, read from the screens shown after
// each step: for rows, the rows that have come free since the step before; for columns,
// the columns.
std::vector<std::vector<int>> wipe_steps(const Recorded& rec, bool rows) {
  std::vector<std::vector<int>> steps;
  const int lines = rows ? screen::kRows : screen::kColumns;
  // Holds the state of the screen before, so that a line enters a step just once, when it turns
  // blank.
  std::vector<bool> blank(static_cast<std::size_t>(lines), false);
  for (const screen::Screen& s : rec.shown()) {
    std::vector<int> step;
    for (int i = 0; i < lines; ++i) {
      bool all_blank = true;
      const int cells = rows ? screen::kColumns : screen::kRows;
      for (int j = 0; j < cells && all_blank; ++j) {
        const screen::Cell cell = rows ? s.at(i, j) : s.at(j, i);
        // The attribute is tested too, so the wipe must be made in +GR/B, which is 0x1E; blanks in
        // another colour do not count.
        all_blank = cell.ch == ' ' && cell.attr == 0x1E;
      }
      if (all_blank && !blank[static_cast<std::size_t>(i)]) step.push_back(i);
      blank[static_cast<std::size_t>(i)] = all_blank;
    }
    steps.push_back(step);
  }
  return steps;
}

// Steps of one line each, counting down when from is the larger: singles(24, 0) gives 24, 23 and
// so on to 0.
std::vector<std::vector<int>> singles(int from, int to) {
  std::vector<std::vector<int>> steps;
  for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) steps.push_back({i});
  return steps;
}

TEST(WipeTest, EachPatternBlanksInItsOrder) {
  std::vector<std::vector<int>> outwards, inwards;
  // The pairs run from {39, 40} to {0, 79}, and inwards the other way round. The smaller column
  // stands first because wipe_steps collects them in rising order.
  for (int x = 40; x <= 79; ++x) outwards.push_back({79 - x, x});
  for (int x = 79; x >= 40; --x) inwards.push_back({79 - x, x});
  struct Case {
    int pattern;
    bool rows;
    std::vector<std::vector<int>> steps;
  };
  const Case cases[] = {
      {1, true, singles(0, 24)},  {2, true, singles(24, 0)}, {3, false, singles(0, 79)},
      {4, false, singles(79, 0)}, {5, false, outwards},      {6, false, inwards},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Recorded rec;
    runtime::Runtime& rt = *rec.rt;
    fill_letters(rt.screen());
    rt.screen().set_colours("+GR/B");
    CLRSCR(rt, c.pattern, 10);
    EXPECT_EQ(wipe_steps(rec, c.rows), c.steps);
    // The delay is slept once per step, so the time follows the number of steps: 25 for rows, 80
    // for single columns, 40 for pairs.
    EXPECT_NEAR(rec.clock().slept(), 10 * kCountingStepSeconds * c.steps.size(), 1e-12);
    for (const screen::Cell& cell : rt.screen().cells()) ASSERT_EQ(cell, (screen::Cell{' ', 0x1E}));
  }
}

TEST(WipeTest, DefaultsArePatternOneWithDelayTwenty) {
  Recorded rec;
  CLRSCR(*rec.rt);
  EXPECT_EQ(rec.shown().size(), 25u);
  EXPECT_NEAR(rec.clock().slept(), 25 * 20 * kCountingStepSeconds, 1e-12);
}

// Patterns run from 1 to 6; numbers on either side do nothing and take no time.
TEST_F(ToolkitTest, WipeOfAnUnknownPatternLeavesTheScreen) {
  const ScreenSnapshot before = snapshot();
  for (int pattern : {0, 7, -1}) CLRSCR(rt(), pattern);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(clock().slept(), 0);
}

}  // namespace
}  // namespace vortel::toolkit
