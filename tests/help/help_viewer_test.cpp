// The help viewer's own keys: Alt-P prints the text at the box's outer width with a page
// heading, Esc stopping between lines and the form feed always sent; Alt-E edits the text
// under the record lock and reopens the designer on the record's layout. Also the
// designer's palette, a second pass after "no", and help text that holds control bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/text_layout.h"
#include "tests/help/help_fixture.h"

namespace vortel::help::testing {
namespace {

// Splits printed bytes into their lines (CR LF ends a line).
std::vector<std::string> printed_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(bytes.substr(from, at - from));
  lines.push_back(bytes.substr(from));
  return lines;
}

class ViewerTest : public HelpTest {
 protected:
  // A help on rows 2-12 whose box is 40 columns wide from column 10.
  void add_wide_help(const std::string& text) {
    Help h{"HOSTOP", "", text, {}};
    h.layout = {2, 10, 12, 49, pad_right("Printing", 30), 1, 7, 112, 15};
    add_helps({h});
  }
};

TEST_F(ViewerTest, PrintingWrapsAtTheOuterWidthAndIndentsByTheLeftColumn) {
  // A word of 39 letters fits the 40 printed columns but not the 38 of the window.
  const std::string text = std::string(39, 'a') + " bbb\r\nsecond line   ";
  add_wide_help(text);
  keys({"Alt-P"});
  EXPECT_FALSE(help_at("HOSTOP", ""));  // back in the viewer
  const std::vector<std::string> lines = printed_lines(printer().bytes());
  ASSERT_EQ(lines.size(), 8u) << printer().bytes();
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1].substr(0, 31), " " + pad_right("PRINTING", 30));
  EXPECT_NE(lines[1].find("December 22, 2026"), std::string::npos);
  EXPECT_EQ(lines[1].substr(72), "Page 1");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], std::string(10, ' ') + std::string(39, 'a'));
  EXPECT_EQ(lines[5], std::string(10, ' ') + "bbb");
  EXPECT_EQ(lines[6], std::string(10, ' ') + "second line");
  EXPECT_EQ(lines[7], "\x0c");
  // The viewer goes on: its key line is still on the screen.
  EXPECT_NE(row_text(shown(), 12).find("Alt-P print"), std::string::npos);
}

TEST_F(ViewerTest, EscStopsPrintingBetweenLinesAndLongTextsTakeMorePages) {
  std::string text;
  for (int i = 1; i <= 70; ++i) text += "line " + std::to_string(i) + "\r\n";
  add_wide_help(text);
  // The Esc comes while the second line is due.
  keys({"Alt-P"});
  keys(std::vector<int>{key::kNone});
  keys({"Esc"});
  EXPECT_FALSE(help_at("HOSTOP", ""));
  std::vector<std::string> lines = printed_lines(printer().bytes());
  ASSERT_EQ(lines.size(), 6u) << printer().bytes();
  EXPECT_EQ(lines[4], std::string(10, ' ') + "line 1");
  EXPECT_EQ(lines[5], "\x0c");

  // Uninterrupted: the heading again on a new page once the printer reaches row 60.
  printer().clear();
  keys({"Alt-P"});
  EXPECT_FALSE(help_at("HOSTOP", ""));
  const std::string bytes = printer().bytes();
  const std::size_t page2 = bytes.find("Page 2");
  ASSERT_NE(page2, std::string::npos);
  EXPECT_EQ(bytes.find("Page 3"), std::string::npos);
  const std::string first_page = bytes.substr(0, page2);
  EXPECT_NE(first_page.find("line 57\r\n"), std::string::npos);  // on row 60
  EXPECT_EQ(first_page.find("line 58"), std::string::npos);
  EXPECT_EQ(std::count(first_page.begin(), first_page.end(), '\x0c'), 1);
  EXPECT_NE(bytes.find("line 70\r\n\x0c"), std::string::npos);
}

TEST_F(ViewerTest, PrinterNotReadyIsToldAndTheViewerGoesOn) {
  add_wide_help("text");
  printer().set_ready(false);
  keys({"Alt-P", "F10", " "});
  EXPECT_FALSE(help_at("HOSTOP", ""));
  ASSERT_EQ(snaps().size(), 1u);
  std::string shown;
  for (int r = 0; r < 25; ++r) shown += row_text(snaps()[0], r) + "\n";
  EXPECT_NE(shown.find("Printer not ready"), std::string::npos) << shown;
  EXPECT_TRUE(printer().jobs().empty());
}

TEST_F(ViewerTest, AltEEditsTheTextAndReopensTheDesignerOnTheRecordsLayout) {
  Help h{"HOSTOP", "", "old text", {}};
  h.layout = {3, 5, 13, 45, pad_right("Kept", 30), 3, 30, 79, 112};
  add_helps({h});
  // The edit, then the designer with every step as it stands, then Esc out of the viewer.
  keys(key_script({"Alt-E", "Ctrl-PgDn", "End", "text: and more", "Ctrl-W"}));
  for (int step = 0; step < 8; ++step) keys({"Enter"});
  keys({"Y", "Esc"});
  EXPECT_TRUE(help_at("HOSTOP", ""));
  const std::vector<Help> helps = stored();
  ASSERT_EQ(helps.size(), 1u);
  EXPECT_EQ(helps[0].text, "old text and more");
  EXPECT_EQ(helps[0].layout, h.layout);
}

TEST_F(ViewerTest, AltEWithTheRecordLockedByAnotherStationChangesNothing) {
  add_helps({{"HOSTOP", "", "old text", {}}});
  Station other(dir().file("help.dbf"));
  ASSERT_TRUE(other.lock_record(1));
  keys({"Alt-E", "F10", " ", "F10", "Esc"});
  EXPECT_TRUE(help_at("HOSTOP", ""));
  ASSERT_EQ(snaps().size(), 2u);
  std::string shown;
  for (int r = 0; r < 25; ++r) shown += row_text(snaps()[0], r) + "\n";
  EXPECT_NE(shown.find("Unable to lock record, text not changed at this time"), std::string::npos)
      << shown;
  EXPECT_EQ(at_cells(snaps()[1], 1, 1, 8), "old text");  // the viewer goes on
  EXPECT_TRUE(snaps()[1].cursor_shape().hidden());
  EXPECT_EQ(stored()[0].text, "old text");
}

TEST_F(HelpTest, ThePaletteStandsAwayFromTheBoxAndComesBackOnTheNextPass) {
  const struct {
    int downs;  // top row of the box
    int palette_top;
  } kCases[] = {{9, 0}, {8, 14}};
  for (const auto& c : kCases) {
    std::remove(dir().file("help.dbf").c_str());
    // Up to the border colour's choice, where the script ends.
    script(write_help("text", {times(c.downs, "Down"), {}, {}, {}, {}}));
    EXPECT_FALSE(help_at("HOSTOP", ""));
    const screen::Screen& s = shown();
    for (int b = 0; b < 8; ++b)
      for (int f = 0; f < 16; ++f) {
        const int row = c.palette_top + b, col = 17 + 3 * f;
        EXPECT_EQ(s.at(row, col).ch, 4) << row << "," << col;
        // The marker blinks on the box colour, w/n.
        EXPECT_EQ(s.at(row, col).attr, f + 16 * b == 7 ? 0x87 : f + 16 * b) << row << "," << col;
      }
    EXPECT_NE(
        row_text(s, 23).find("Use arrow keys to change box color - press Enter when finished"),
        std::string::npos);
  }

  // No at the preview: the next pass begins with the top-left corner from the values
  // reached, and the palette shows again with the marker on the colour chosen.
  const std::vector<std::string> first_pass =
      write_help("text", {times(9, "Down"), {}, {}, {}, {}, {"Down"}, {}, {}}) +
      std::vector<std::string>{"N"};
  const std::vector<std::string> second_pass = times(5, "Enter");
  std::remove(dir().file("help.dbf").c_str());
  script(first_pass + second_pass);
  EXPECT_FALSE(help_at("HOSTOP", ""));
  EXPECT_EQ(shown().at(1, 38).attr, 0x80 | 23);  // w/b, chosen on the first pass
  EXPECT_EQ(shown().at(0, 38).attr, 7);
  EXPECT_EQ(shown().at(0, 17).ch, 4);

  std::remove(dir().file("help.dbf").c_str());
  script(first_pass + second_pass + times(3, "Enter") + std::vector<std::string>{"Y"});
  EXPECT_TRUE(help_at("HOSTOP", ""));
  const std::vector<Help> helps = stored();
  ASSERT_EQ(helps.size(), 1u);
  EXPECT_EQ(helps[0].layout.top, 9);
  EXPECT_EQ(helps[0].layout.box_colour, 23);
}

TEST_F(HelpTest, StyleSixDrawsNoBorderButTheTitleAndKeyLineStillShow) {
  Help h{"HOSTOP", "", "text", {}};
  h.layout = {2, 10, 9, 60, pad_right("Plain", 30), 6, 7, 112, 15};
  add_helps({h});
  keys({"F10", "Esc"});
  EXPECT_TRUE(help_at("HOSTOP", ""));
  ASSERT_EQ(snaps().size(), 1u);
  const screen::Screen& s = snaps()[0];
  EXPECT_EQ(at_cells(s, 2, 10, 8), "        ");
  EXPECT_EQ(at_cells(s, 2, 33, 5), "Plain");
  EXPECT_EQ(at_cells(s, 9, 18, 34), "PgDn  PgUp   Alt-P print  Esc exit");
  EXPECT_EQ(at_cells(s, 5, 10, 1), " ");
}

TEST_F(HelpTest, ControlBytesInAHelpArePaintedAsTheirGlyphs) {
  Help h{"HOSTOP", "", "A\x1b[2J\x07\x08Z", {}};
  h.layout.title = pad_right("T\x1b]0;x\x07", 30);
  add_helps({h});
  keys({"F10", "Esc"});
  EXPECT_TRUE(help_at("HOSTOP", ""));
  ASSERT_EQ(snaps().size(), 1u);
  const screen::Screen& s = snaps()[0];
  // Every byte one cell: the escape, the bell and the backspace are glyphs on the screen.
  EXPECT_EQ(s.row_text(1).substr(1, 8), "A\x1b[2J\x07\x08Z");
  EXPECT_EQ(at_cells(s, 1, 1, 8), "A←[2J•◘Z");
  EXPECT_EQ(at_cells(s, 0, 36, 7), "T←]0;x•");
}

TEST_F(HelpTest, HelpHeldByAnotherStationIsToldAndTheDeskGoesOn) {
  add_helps({{"HOSTOP", "", "text", {}}});
  Station other(dir().file("help.dbf"));
  ASSERT_TRUE(other.open_exclusively());
  keys({"F10", "F1", "F10", " ", "F10"});
  run([](Runtime& rt) { host(rt, Wait::kPlain); });
  ASSERT_EQ(snaps().size(), 3u);
  std::string shown;
  for (int r = 0; r < 25; ++r) shown += row_text(snaps()[1], r) + "\n";
  EXPECT_NE(shown.find("in use by another station"), std::string::npos) << shown;
  EXPECT_EQ(snaps()[0], snaps()[2]);
  EXPECT_EQ(rt().hot_keys().find(key::kF1)->name(), "HELPDEV");
}

TEST_F(HelpTest, HelpOpenOnThisDeskIsNotBlamedOnAnotherStation) {
  // The query files have help.dbf open in an area of their own when F1 is pressed.
  add_helps({{"HOSTOP", "", "text", {}}});
  table::Workspace& ws = rt().tables();
  ws.select(3);
  ASSERT_TRUE(ws.use("help"));
  keys({"F10", "F1", "F10", " ", "F10"});
  run([](Runtime& rt) { host(rt, Wait::kPlain); });
  ASSERT_EQ(snaps().size(), 3u);
  std::string shown;
  for (int r = 0; r < 25; ++r) shown += row_text(snaps()[1], r) + "\n";
  EXPECT_EQ(shown.find("another station"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Help file is open on this desk"), std::string::npos) << shown;
  EXPECT_EQ(snaps()[0], snaps()[2]);
  // The desk's own table is left open where it was, and still selected.
  EXPECT_EQ(ws.selected(), 3);
  EXPECT_EQ(ws.area_of("help"), 3);
  EXPECT_EQ(rt().hot_keys().find(key::kF1)->name(), "HELPDEV");
}

TEST_F(HelpTest, ALayoutStoredOutsideTheScreenStillShowsAndEnds) {
  // Written by some other program: corners off the screen and crossed, colours and a box
  // number out of range.
  Help h{"HOSTOP", "", "text", {}};
  h.layout = {30, 90, -5, 3, pad_right("Far", 30), 9, 999, -7, 300};
  add_helps({h});
  keys({"F10", "F1", "Esc", "F10"});
  run([](Runtime& rt) { host(rt, Wait::kPlain); });
  ASSERT_EQ(snaps().size(), 2u);
  EXPECT_EQ(snaps()[0], snaps()[1]);
}

TEST_F(HelpTest, ALayoutBeyondAnyNumberTheScreenTakesStillShowsAndEnds) {
  // A help table another program made with wider numbers: corners and colours far beyond
  // what a whole number holds on this machine.
  std::vector<table::FieldSpec> fields = help_fields();
  for (table::FieldSpec& f : fields)
    if (f.type == 'N') f.length = 19;
  table::Workspace& ws = rt().tables();
  ws.select(ws.first_free());
  ASSERT_TRUE(ws.create("help", fields));
  table::Table& t = *ws.current();
  ASSERT_TRUE(t.append_blank());
  ASSERT_TRUE(t.put("PROC", Value::character("HOSTOP")).ok());
  ASSERT_TRUE(t.put("TEXT", Value::character("text")).ok());
  const std::pair<std::string_view, double> numbers[] = {
      {"TOPROW", 1e18},   {"BOTROW", -1e17},   {"LT_COL", 1e18}, {"RT_COL", 1e18},
      {"BOXCOLOR", 1e18}, {"TITCOLOR", -1e17}, {"TXTCOLOR", 1e18}, {"BOXNO", -1e17},
  };
  for (const auto& [field, value] : numbers)
    ASSERT_TRUE(t.put(field, Value::number(value)).ok()) << field;
  ws.close();
  keys({"F10", "F1", "Esc", "F10"});
  run([](Runtime& rt) { host(rt, Wait::kPlain); });
  ASSERT_EQ(snaps().size(), 2u);
  EXPECT_EQ(snaps()[0], snaps()[1]);
}

TEST_F(HelpTest, WithoutArgumentsHelpDoesNothing) {
  keys({"x"});
  EXPECT_TRUE(run([](Runtime& rt) { rt.invoke("HELPDEV"); }));
  EXPECT_FALSE(dir().exists("help.dbf"));
  EXPECT_EQ(rt().screen(), screen::Screen());
}

}  // namespace
}  // namespace vortel::help::testing
