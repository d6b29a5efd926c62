// Boxes: the box strings, borders, fill, shadow, title and the explosion.
#include <gtest/gtest.h>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/dialogs.h"

namespace vortel::toolkit {
namespace {

// Checks what EXBOX draws, inside its rectangle and around it, and the strings BOXTYPE supplies.
// Most tests start from a screen filled with a known pattern of letters in one attribute, so a
// stray change outside the box shows up as a cell that departs from the pattern. The explosion
// test uses recorded runtimes of its own instead, because it compares each frame shown and then
// the final screen with that of a box drawn without frames.
TEST_F(ToolkitTest, BoxtypeGivesTheBoxStringOfEachNumber) {
  struct Case {
    int box_no;
    std::string_view bytes;
  };
  const Case cases[] = {
      {1, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA "},
      {2, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 "},
      {3, "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3 "},
      {4, "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA "},
      {5, "\xDB\xDF\xDB\xDB\xDB\xDC\xDB\xDB "},
      {0, "         "},
      {6, "         "},
      {-1, "         "},
  };
  // Numbers just outside 1 to 5, and a negative one, give nine spaces rather than a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box_no);
    EXPECT_EQ(BOXTYPE(rt(), c.box_no), c.bytes);
  }
}

// Counts the cells outside the box (top..bottom, left..right) that are not as filled.
int changed_outside(screen::Screen& s, int top, int left, int bottom, int right) {
  int changed = 0;
  for (int r = 0; r < screen::kRows; ++r)
    for (int c = 0; c < screen::kColumns; ++c) {
      if (r >= top && r <= bottom && c >= left && c <= right) continue;
      const screen::Cell cell = s.at(r, c);
      // The letter comes from the position: cell (5, 10) should hold 'A' + 15 = 'P'. A cell wrong
      // in both letter and attribute counts once.
      if (cell.ch != 'A' + (r + c) % 26 || cell.attr != kFilledAttr) ++changed;
    }
  return changed;
}

TEST_F(ToolkitTest, SixArgumentsDrawBorderAndSpaceFillOnlyNoShadow) {
  scr().set_colours("GR/B");
  EXBOX(rt(), 5, 10, 9, 30, 2, 0);
  EXPECT_EQ(cells(5, 10, 21), "┌───────────────────┐");
  EXPECT_EQ(cells(7, 10, 21), "│                   │");
  EXPECT_EQ(cells(9, 10, 21), "└───────────────────┘");
  EXPECT_EQ(attr(7, 15), 0x16);
  EXPECT_EQ(attr(9, 30), 0x16);
  EXPECT_EQ(changed_outside(scr(), 5, 10, 9, 30), 0);
}

TEST_F(ToolkitTest, ShadowDarkensTheCellsRightOfAndBelowTheBoxKeepingTheirLetters) {
  scr().set_colours("W/R");
  EXBOX(rt(), 5, 10, 9, 30, 1, 0, "", true);
  for (int r = 0; r < screen::kRows; ++r)
    for (int c = 0; c < screen::kColumns; ++c) {
      if (r >= 5 && r <= 9 && c >= 10 && c <= 30) continue;
      SCOPED_TRACE(::testing::Message() << "cell " << r << "," << c);
      // The shadow is the box moved down one row and right two columns, less the part the box
      // covers. Right edge 30 gives columns 31 and 32, bottom 9 gives row 10, and left 10 makes
      // that row start at column 12.
      const bool right_shadow = r >= 6 && r <= 10 && (c == 31 || c == 32);
      const bool bottom_shadow = r == 10 && c >= 12 && c <= 32;
      EXPECT_EQ(ch(r, c), 'A' + (r + c) % 26);
      ASSERT_EQ(attr(r, c), right_shadow || bottom_shadow ? 0x08 : kFilledAttr);
    }
  EXPECT_EQ(attr(5, 10), 0x47);
}

TEST_F(ToolkitTest, NoShadowWhereItWouldRunOffTheScreen) {
  struct Case {
    int bottom, right, shadow_cells;
  };
  // The largest box with a shadow: two cells on each of rows 6-23, and row 23 from
  // column 12 to 77.
  const Case cases[] = {{23, 40, 0}, {24, 40, 0}, {10, 78, 0}, {10, 79, 0}, {22, 77, 102}};
  // The last bottom row with a shadow is 22 and the last right column is 77. For that box, 18 rows
  // of two cells make 36 and the 66 further cells of row 23 bring it to 102.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bottom << "," << c.right);
    // Filled again for each case, or the box and shadow of the case before would be counted as
    // changes.
    fill_letters(scr());
    EXBOX(rt(), 5, 10, c.bottom, c.right, 2, 0, "", true);
    EXPECT_EQ(changed_outside(scr(), 5, 10, c.bottom, c.right), c.shadow_cells);
  }
}

TEST_F(MonochromeTest, NoShadowOnAMonochromeDisplay) {
  EXBOX(rt(), 5, 10, 9, 30, 2, 0, "", true);
  EXPECT_EQ(changed_outside(scr(), 5, 10, 9, 30), 0);
}

TEST_F(ToolkitTest, FillAndTitle) {
  // Only the first character of the fill string is used, hence '#' and none of "ignored".
  EXBOX(rt(), 3, 0, 18, 38, 1, 0, "#ignored", false, " Selection Criteria ");
  EXPECT_EQ(cells(10, 0, 3), "║##");
  // Column 0 + 38/2 - 20/2 = 9.
  EXPECT_EQ(cells(3, 8, 22), "═ Selection Criteria ═");
  // A half column is cut where the title is placed: 2 + 15/2 - 3 = 6.5.
  EXBOX(rt(), 20, 2, 23, 17, 2, 0, "", false, "Fields");
  // Column 6 after the cut, so the eight cells from column 5 are the title with one border cell on
  // either side.
  EXPECT_EQ(cells(20, 5, 8), "─Fields─");
}

TEST(ExplosionTest, FramesGrowFromTheCentreThenTheWholeBoxIsDrawn) {
  struct Case {
    int top, left, bottom, right;
    // Extent of the frames shown, in order: rows top..bottom, columns left..right.
    std::vector<std::array<int, 4>> frames;
  };
  // In the first case the frames start at the centre (7, 20) and gain a column on each side every
  // time, while the rows stop at one from the centre. The last frame is 11 to 29, still inside the
  // box; the full box comes after it without another show.
  const Case cases[] = {
      // Five rows, 21 columns: v = 2, h = 10, ten frames.
      {5,
       10,
       9,
       30,
       {{7, 7, 20, 20},
        {6, 8, 19, 21},
        {6, 8, 18, 22},
        {6, 8, 17, 23},
        {6, 8, 16, 24},
        {6, 8, 15, 25},
        {6, 8, 14, 26},
        {6, 8, 13, 27},
        {6, 8, 12, 28},
        {6, 8, 11, 29}}},
      // Four rows and columns: the first frame has its top below its bottom.
      {10, 10, 13, 13, {{11, 12, 11, 12}, {11, 12, 11, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.top << "," << c.left);
    Recorded rec;
    runtime::Runtime& rt = *rec.rt;
    EXBOX(rt, c.top, c.left, c.bottom, c.right, 2, 4);
    ASSERT_EQ(rec.shown().size(), c.frames.size());
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      // A frame never shrinks from the one before, so the rectangle around everything drawn is
      // that of the newest frame. The starting values lie off the screen, so the first drawn cell
      // replaces them all.
      SCOPED_TRACE(i + 1);
      // The bounding rectangle of what was drawn so far.
      int top = 99, bottom = -1, left = 99, right = -1;
      for (int r = 0; r < screen::kRows; ++r)
        for (int col = 0; col < screen::kColumns; ++col)
          if (rec.shown()[i].at(r, col).ch != ' ') {
            top = std::min(top, r), bottom = std::max(bottom, r);
            left = std::min(left, col), right = std::max(right, col);
          }
      // The order here is top, bottom, left, right, unlike the top, left, bottom, right of the box
      // itself.
      EXPECT_EQ((std::array<int, 4>{top, bottom, left, right}), c.frames[i]);
    }
    // Each frame waits four counting steps: 40 steps for the ten frames, 8 for the two. The
    // tolerance absorbs rounding.
    EXPECT_NEAR(rec.clock().slept(), 4 * kCountingStepSeconds * c.frames.size(), 1e-12);

    Recorded plain;
    EXBOX(*plain.rt, c.top, c.left, c.bottom, c.right, 2, 0);
    EXPECT_TRUE(plain.shown().empty());
    // The explosion must leave no trace: the final screen equals that of the box drawn at once.
    EXPECT_EQ(rt.screen().save(), plain.rt->screen().save());
  }
}

TEST_F(MonochromeTest, NoExplosionOnAMonochromeDisplay) {
  // Counted before the call, since only shows made by EXBOX itself matter.
  const int shows = terminal().shows();
  EXBOX(rt(), 5, 10, 9, 30, 2, 4);
  EXPECT_EQ(terminal().shows(), shows);
  EXPECT_EQ(clock().slept(), 0);
}

}  // namespace
}  // namespace vortel::toolkit
