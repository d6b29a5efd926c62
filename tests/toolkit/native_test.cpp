// The native primitives: attribute painting over a rectangle and the cursor shape.
#include "toolkit/native.h"

#include <gtest/gtest.h>

#include "tests/toolkit/toolkit_fixture.h"

namespace vortel::toolkit {
namespace {

using screen::CursorShape;

// Checks the primitives that repaint attributes and shape the cursor, called directly with
// integers. The SETATTR tests start from the fixture's pattern of letters and compare the whole
// screen, so painting outside the rectangle or damage to a letter is caught as well as a missed
// cell. The cursor tests set a shape and read it back from the screen or through CURS_TOP and
// CURS_BOT.
class SetattrTest : public ToolkitTest {
 protected:
  // Every cell keeps its letter; those inside the rectangle have `attr`, the rest the
  // attribute they were filled with.
  void expect_painted(int top, int left, int bottom, int right, int attr) {
    for (int r = 0; r < screen::kRows; ++r)
      for (int c = 0; c < screen::kColumns; ++c) {
        SCOPED_TRACE(::testing::Message() << "cell " << r << "," << c);
        const bool inside = r >= top && r <= bottom && c >= left && c <= right;
        EXPECT_EQ(ch(r, c), 'A' + (r + c) % 26);
        // ASSERT, unlike the letter check, leaves the helper at the first wrong attribute, which
        // keeps a misplaced rectangle from reporting a failure for each cell.
        ASSERT_EQ(attr_at(r, c), inside ? attr : kFilledAttr);
      }
  }
  // Needed because the parameter `attr` of expect_painted hides the fixture's method of that name.
  int attr_at(int r, int c) { return scr().at(r, c).attr; }
};

// The rectangle painted, as far as it is on the screen, and the cursor on its last cell.
TEST_F(SetattrTest, PaintsTheRectangleKeepingItsCharactersAndLeavesTheCursorOnTheLastCell) {
  struct Case {
    int top, left, bottom, right, attr;
    int painted_bottom, painted_right;  // where the screen ends it
    const char* what;
  };
  const Case cases[] = {
      {2, 3, 4, 6, 0x4E, 4, 6, "a rectangle"},
      {10, 10, 10, 10, 8, 10, 10, "a single cell"},
      {23, 78, 23, 79, 8, 23, 79, "the last row and column it accepts"},
      {22, 70, 40, 100, 8, 24, 79, "running off the screen: painted to its edge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill_letters(scr());
    SETATTR(rt(), c.top, c.left, c.bottom, c.right, c.attr);
    expect_painted(c.top, c.left, c.painted_bottom, c.painted_right, c.attr);
    EXPECT_EQ(scr().row(), c.painted_bottom);
    EXPECT_EQ(scr().col(), c.painted_right);
  }
}

TEST_F(SetattrTest, RefusesWhatItCannotPaint) {
  struct Case {
    int top, left, bottom, right;
    const char* why;
  };
  // Top and left count as unsigned bytes, so -1 becomes 255, past the limit. Bottom and right
  // count as signed ones: 200 becomes -56 and 130 becomes -126, which puts them before the top or
  // left.
  const Case cases[] = {
      {24, 0, 24, 5, "top row 24"},
      {-1, 0, 3, 3, "negative top is a large unsigned byte"},
      {0, 79, 0, 79, "left column 79"},
      {0, -2, 3, 3, "negative left is a large unsigned byte"},
      {5, 0, 4, 3, "bottom above top"},
      {0, 5, 3, 4, "right left of left"},
      {0, 0, 200, 3, "bottom 200 is a negative signed byte"},
      {0, 0, 3, 130, "right 130 is a negative signed byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ScreenSnapshot before = snapshot();
    SETATTR(rt(), c.top, c.left, c.bottom, c.right, 0x4E);
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(ToolkitTest, SwapcursTogglesBlockAndUnderline) {
  struct Case {
    CursorShape from, to;
  };
  // The end line is kept. A start of 0 becomes the line above the end, 7 - 1 = 6 or 13 - 1 = 12;
  // the other starts, 32 for hidden included, become 0.
  const Case cases[] = {
      {{6, 7}, {0, 7}},     // underline to block
      {{0, 7}, {6, 7}},     // and back
      {{32, 0}, {0, 0}},    // hidden: a visible block down to the end line
      {{32, 7}, {0, 7}},    //
      {{0, 13}, {12, 13}},  // monochrome cell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from.start << "," << c.from.end);
    scr().set_cursor_shape(c.from);
    SWAPCURS(rt());
    EXPECT_EQ(scr().cursor_shape(), c.to);
  }
}

TEST_F(ToolkitTest, CursorShapeSetIsReadBack) {
  NEWCURS(rt(), 32, 0);
  EXPECT_EQ(CURS_TOP(rt()), 32);
  EXPECT_EQ(CURS_BOT(rt()), 0);
  EXPECT_TRUE(scr().cursor_shape().hidden());
  NEWCURS(rt(), 0, 7);
  EXPECT_EQ(CURS_TOP(rt()), 0);
  EXPECT_EQ(CURS_BOT(rt()), 7);
}

}  // namespace
}  // namespace vortel::toolkit
