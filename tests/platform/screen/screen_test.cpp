/*
 * Checks how the screen keeps its cells, cursor and colours, by drawing through the public calls
 * and reading the result back as text, single cells or saved images. Text tests start from a blank
 * screen, while tests that erase, scroll or copy start from a patterned one, where a cell's letter
 * and attribute tell which row and column it came from. Colours set first decide the attributes
 * written later, and the cursor left by one call is where the next positionless call works. Many
 * cases reach past the edges, where cells are dropped without wrapping or shifting the rest.
 */
#include "platform/screen/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/cp437.h"
#include "platform/core/value.h"

namespace vortel::screen {
namespace {

// The rectangle's rows as UTF-8 text, one line each.
std::string region(const Screen& s, int top, int left, int bottom, int right) {
  // Both corners are inclusive, hence the + 1 in the width. Cutting happens on the
  // one-byte-per-cell row text before the change to UTF-8, since afterwards a box character takes
  // several bytes and columns no longer match offsets.
  std::string out;
  for (int r = top; r <= bottom; ++r) {
    out += cp437::to_utf8(s.row_text(r).substr(left, right - left + 1));
    out += '\n';
  }
  return out;
}

// A screen whose every cell shows where it is: letters by row, attribute by column.
Screen patterned() {
  // The cell at row 2, column 10 holds 'c' with attribute 0x0A, so a cell that moved or was
  // overwritten shows in its letter, its attribute or both.
  Screen s;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      s.put(r, c, static_cast<std::uint8_t>('a' + r), static_cast<Attribute>(c));
  return s;
}

TEST(ScreenOutput, SayWritesInTheSlotColourClipsAtTheEdgeAndMovesTheCursor) {
  Screen s;
  // The first pair is the standard colour, 0x17 here, and the second the enhanced one, 0x4F; the
  // background sits in the high four bits.
  s.set_colours("W/B,+W/R");
  // Only columns 75 to 79 take text, so "fgh" is lost. The cursor stops at 80, one past the last
  // column, and not at 83.
  s.say(3, 75, "abcdefgh");
  EXPECT_EQ(s.row_text(3).substr(75), "abcde");
  EXPECT_EQ(s.at(3, 79).attr, 0x17);
  EXPECT_EQ(s.row_text(4), std::string(80, ' '));  // no wrap
  EXPECT_EQ(s.row(), 3);
  EXPECT_EQ(s.col(), 80);

  s.say(5, 10, "hi", Slot::kEnhanced);
  EXPECT_EQ(s.at(5, 10), (Cell{'h', 0x4F}));
  EXPECT_EQ(s.col(), 12);
  // This continues at column 12, where "hi" ended, and falls back to the standard colour because
  // no slot is given.
  s.say("!");  // at the cursor
  EXPECT_EQ(s.at(5, 12), (Cell{'!', 0x17}));

  s.say(6, -2, "xyz");  // what falls left of column 0 is lost
  EXPECT_EQ(s.row_text(6).substr(0, 2), "z ");
  // Only the cells are compared with this copy; save() carries no cursor position.
  Screen before = s;
  s.say(25, 0, "off the screen");
  s.say(-1, 0, "off the screen");
  EXPECT_EQ(s.save(), before.save());
}

TEST(ScreenOutput, ControlBytesAreStoredAsCharacters) {
  Screen s;
  // The explicit length keeps the closing NUL, where a plain C string would end. CR, LF and ESC
  // must fill cells like other bytes, and the NUL shows as a blank.
  s.say(0, 0, std::string("\x01\x1b\r\n\x00", 5));
  EXPECT_EQ(region(s, 0, 0, 0, 4), "☺←♪◙ \n");
}

TEST(ScreenOutput, SayThroughAPicture) {
  Screen s;
  s.set_colours("W/N,N/W");
  // The picture is 11 + 1 + 4 = 16 columns wide, so it fills columns 32 to 47 and leaves the
  // cursor at 48. The value's single decimal is filled out to four.
  s.say_picture(8, 32, Value::number(3.5, 1), "###########.####", Slot::kEnhanced);
  EXPECT_EQ(s.row_text(8).substr(32, 16), "          3.5000");
  EXPECT_EQ(s.at(8, 47).attr, 0x70);
  EXPECT_EQ(s.col(), 48);
  // Twelve digits do not fit the eleven places before the point, so every digit place turns into a
  // star while the point stays.
  s.say_picture(9, 32, Value::number(123456789012.0), "###########.####");
  EXPECT_EQ(s.row_text(9).substr(32, 16), "***********.****");
  // The text is already as long as the picture and its dashes stand where the picture has them, so
  // it comes out unchanged.
  s.say_picture(10, 0, Value::character(" 555-123-4567"), "XXXX-XXX-XXXX");
  EXPECT_EQ(s.row_text(10).substr(0, 14), " 555-123-4567 ");
}

TEST(ScreenErase, EraseAndBlankUseTheStandardColour) {
  Screen s = patterned();
  s.set_colours("W/B");
  s.erase_to_end_of_line(2, 78);
  EXPECT_EQ(s.row_text(2).substr(76), "cc  ");
  EXPECT_EQ(s.at(2, 78).attr, 0x17);
  EXPECT_EQ(s.col(), 78);

  // Row 23 is cleared from column 10 on, the rows below it in full, and row 22 is left alone.
  s.erase_to_end_of_screen(23, 10);
  EXPECT_EQ(s.row_text(23), std::string(10, 'x') + std::string(70, ' '));
  EXPECT_EQ(s.row_text(24), std::string(80, ' '));
  EXPECT_EQ(s.row_text(22), std::string(80, 'w'));

  s.blank(5, 2, 6, 4);
  EXPECT_EQ(region(s, 4, 0, 7, 6), "eeeeeee\nff   ff\ngg   gg\nhhhhhhh\n");
  // The blanked corner takes the standard attribute, while its right neighbour keeps attribute 5
  // from the pattern.
  EXPECT_EQ(s.at(6, 4).attr, 0x17);
  EXPECT_EQ(s.at(6, 5).attr, 5);

  s.clear();
  // A saved image holds two bytes a cell, character then attribute, row by row.
  std::string blank_screen;
  for (int i = 0; i < kRows * kColumns; ++i) blank_screen += " \x17";
  EXPECT_EQ(s.save(), blank_screen);
  EXPECT_EQ(s.row(), 0);
  EXPECT_EQ(s.col(), 0);
}

TEST(ScreenBoxes, FramesAndBoxStringsDrawTheirBorders) {
  struct Case {
    const char* name;
    void (*draw)(Screen&);
    const char* rows;  // rows 0-3, columns 0-6
  };
  // A box string runs clockwise from the top left corner: corner, top, corner, right, corner,
  // bottom, corner, left. A ninth character fills the inside; without it the inside keeps what was
  // there.
  const Case cases[] = {
      {"single frame", [](Screen& s) { s.frame(0, 0, 3, 5, Frame::kSingle); },
       "┌────┐.\n│....│.\n│....│.\n└────┘.\n"},
      {"double frame", [](Screen& s) { s.frame(0, 1, 2, 4, Frame::kDouble); },
       ".╔══╗..\n.║..║..\n.╚══╝..\n.......\n"},
      {"double top and bottom, filled",
       [](Screen& s) { s.box(0, 0, 3, 5, "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3 "); },
       "╒════╕.\n│    │.\n│    │.\n╘════╛.\n"},
      {"double sides, filled with a shade",
       [](Screen& s) { s.box(0, 0, 2, 3, "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA\xB0"); },
       "╓──╖...\n║░░║...\n╙──╜...\n.......\n"},
      {"solid", [](Screen& s) { s.box(1, 0, 3, 4, "\xDB\xDF\xDB\xDB\xDB\xDC\xDB\xDB "); },
       ".......\n█▀▀▀█..\n█   █..\n█▄▄▄█..\n"},
      {"nine blanks", [](Screen& s) { s.box(0, 0, 2, 2, "         "); },
       "   ....\n   ....\n   ....\n.......\n"},
      {"one row shows the bottom edge",
       [](Screen& s) { s.box(1, 1, 1, 4, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 "); },
       ".......\n.└──┘..\n.......\n.......\n"},
      {"one column shows the right side",
       [](Screen& s) { s.box(0, 2, 3, 2, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 "); },
       "..┐....\n..│....\n..│....\n..┘....\n"},
      {"bottom above top draws nothing", [](Screen& s) { s.box(3, 0, 2, 5, "+-+|+-+| "); },
       ".......\n.......\n.......\n.......\n"},
      {"short box string: blanks for the missing borders",
       [](Screen& s) { s.box(0, 0, 2, 2, "+-+"); }, "+-+....\n . ....\n   ....\n.......\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    // The dots make untouched cells visible, so a blank drawn by a box can be told from a cell it
    // left alone.
    for (int r = 0; r < 4; ++r) s.say(r, 0, ".......");
    c.draw(s);
    EXPECT_EQ(region(s, 0, 0, 3, 6), c.rows);
  }
}

TEST(ScreenBoxes, BoxesInTheStandardColourClippedAtTheScreenEdge) {
  Screen s;
  s.set_colours("+W/RB");
  // The right side at column 82 and the bottom at row 26 are off the screen, so only the top, the
  // left side and blank filling remain.
  s.box(22, 77, 26, 82, kDoubleFrame);
  EXPECT_EQ(region(s, 22, 76, 24, 79), " ╔══\n ║  \n ║  \n");
  EXPECT_EQ(s.at(22, 77).attr, 0x5F);
  s.box(-100000, -100000, 100000, 100000, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA.");
  EXPECT_EQ(s.row_text(0), std::string(80, '.'));  // only the inside is on the screen
}

TEST(ScreenScroll, RowsMoveWithinTheRectangle) {
  Screen s = patterned();
  // A positive count moves the contents up and blanks the rows freed at the bottom; a negative one
  // moves them down. Columns 0 and 4 lie outside and must not change.
  s.scroll(1, 1, 4, 3, 1);
  EXPECT_EQ(region(s, 0, 0, 5, 4), "aaaaa\nbcccb\ncdddc\ndeeed\ne   e\nfffff\n");
  EXPECT_EQ(s.at(2, 1).attr, 1);  // cells move with their attributes
  s = patterned();
  s.scroll(1, 1, 4, 3, -2);
  EXPECT_EQ(region(s, 0, 0, 5, 4), "aaaaa\nb   b\nc   c\ndbbbd\neccce\nfffff\n");
  // A count of zero blanks the whole rectangle.
  s.scroll(1, 1, 4, 3, 0);
  EXPECT_EQ(region(s, 1, 0, 4, 4), "b   b\nc   c\nd   d\ne   e\n");
}

TEST(ScreenSaveRestore, RectanglesRoundTripAndMoveElsewhere) {
  Screen s = patterned();
  const std::string piece = s.save(2, 10, 4, 14);
  ASSERT_EQ(piece.size(), 3u * 5u * 2u);
  // The literal is split because 'c' is a hex digit and would otherwise be read as part of the
  // \x0A escape.
  EXPECT_EQ(piece.substr(0, 4), std::string("c\x0A"
                                            "c\x0B"));

  Value kept = Value::character(piece);  // held in a variable like any text
  Screen moved = s;
  moved.restore(10, 40, 12, 44, kept.text());  // the calculator moves its window so
  EXPECT_EQ(moved.save(10, 40, 12, 44), piece);
  EXPECT_EQ(moved.at(10, 39), s.at(10, 39));
  EXPECT_EQ(moved.at(13, 40), s.at(13, 40));

  Screen whole = patterned();
  std::string image = whole.save();
  ASSERT_EQ(image.size(), 4000u);
  Screen other;
  other.restore(image);
  EXPECT_EQ(other.save(), image);
  EXPECT_EQ(other.row(), 0);  // restoring does not move the cursor
}

TEST(ScreenSaveRestore, RectanglesRunningOffTheScreenKeepTheirShape) {
  Screen s = patterned();
  // A dialog that saves columns up to 81: the missing cells save as blanks.
  const std::string piece = s.save(19, 78, 20, 81);
  ASSERT_EQ(piece.size(), 2u * 4u * 2u);
  EXPECT_EQ(piece.substr(0, 8), std::string("t\x4Et\x4F \x07 \x07", 8));
  Screen t;
  // The off-screen cells are skipped but still use up their bytes. Otherwise row 20 would start
  // with the blanks saved for row 19.
  t.restore(19, 78, 20, 81, piece);
  EXPECT_EQ(t.save(19, 78, 20, 79), s.save(19, 78, 20, 79));

  // Fewer bytes than the rectangle holds: as many cells as they give, no more.
  Screen u;
  // Five bytes make two whole cells; the odd 'C' has no attribute and is dropped.
  u.restore(0, 0, 0, 79, "AxByC");
  EXPECT_EQ(u.at(0, 0), (Cell{'A', 'x'}));
  EXPECT_EQ(u.at(0, 1), (Cell{'B', 'y'}));
  EXPECT_EQ(u.at(0, 2), Cell{});
  // A rectangle whose bottom lies above its top saves as an empty string.
  EXPECT_EQ(s.save(5, 5, 4, 4), "");
}

TEST(ScreenVideo, ModeCursorAndCellAtTheCursor) {
  Screen s = patterned();
  EXPECT_EQ(s.video_mode(), 3);
  s.set_colour_display(false);
  EXPECT_EQ(s.video_mode(), 7);

  // Repainting a rectangle's attribute through the video calls keeps its characters.
  for (int r = 3; r <= 4; ++r)
    for (int c = 70; c <= 79; ++c) {
      s.move_to(r, c);
      // Neither call moves the cursor, so reading and writing meet the same cell and the loop must
      // place the cursor each time.
      s.video_write(s.video_read().ch, 0x08);
    }
  EXPECT_EQ(s.at(4, 79), (Cell{'e', 0x08}));
  EXPECT_EQ(s.at(4, 69), (Cell{'e', 69}));
  EXPECT_EQ(s.row(), 4);
  EXPECT_EQ(s.col(), 79);  // left on the last cell painted

  // The row is held to 24, but the column may reach 80, the place just past the edge where a full
  // line also leaves the cursor.
  s.move_to(30, 95);
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.col(), 80);
  EXPECT_EQ(s.video_read(), Cell{});  // past the last column: a blank, and writes go nowhere
  s.video_write('Z', 0x70);
  EXPECT_EQ(s.row_text(24), std::string(80, 'y'));
}

TEST(ScreenVideo, CursorShapes) {
  Screen s;
  EXPECT_EQ(s.cursor_shape(), kUnderlineCursor);
  // A start of 32 or 40 hides the cursor whatever the end is; the visible block runs from 0 to 7.
  s.set_cursor_shape({32, 0});
  EXPECT_TRUE(s.cursor_shape().hidden());
  s.set_cursor_shape({40, 7});
  EXPECT_TRUE(s.cursor_shape().hidden());
  s.set_cursor_shape(kBlockCursor);
  EXPECT_FALSE(s.cursor_shape().hidden());
  EXPECT_EQ(s.cursor_shape().start, 0);
  EXPECT_EQ(s.cursor_shape().end, 7);
}

}  // namespace
}  // namespace vortel::screen
