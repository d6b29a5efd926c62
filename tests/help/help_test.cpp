// Context help: the pair F1 looks up at a form field, a menu, a plain wait and the main
// menu, the help shown in its box and colours, the "No help" screen and writing a new
// help, the designer's steps and limits, and the desk put back as help found it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/screen/colour.h"
#include "tests/help/help_fixture.h"

namespace vortel::help::testing {
namespace {

// The seven steps with nothing moved: corners, move, box number, title, three colours.
const std::vector<std::vector<std::string>> kDefaults = {{}, {}, {}, {}, {}, {}, {}, {}};

TEST_F(HelpTest, EachPlaceLooksUpItsOwnPairAndNoOther) {
  add_helps({{"HOSTOP", "CHOICE", "menu help"},
             {"HOSTOP", "NAME", "field help"},
             {"HOSTOP", "", "plain help"},
             {"HOSTOP", "NAMES", "longer name"},
             {"VORTEL", "SEL", "main menu help"}});
  const struct {
    Wait wait;
    std::string shown;
  } kCases[] = {
      {Wait::kMenu, "menu help"}, {Wait::kField, "field help"}, {Wait::kPlain, "plain help"}};
  for (const auto& c : kCases) {
    snaps().clear();
    keys({"F1", "F10", "Esc"});
    run([&](Runtime& rt) { host(rt, c.wait); });
    ASSERT_EQ(snaps().size(), 1u);
    EXPECT_EQ(at_cells(snaps()[0], 1, 0, 12), "│" + pad_right(c.shown, 11)) << c.shown;
  }

  // The main menu: the shell's operation and its menu variable.
  snaps().clear();
  keys({"F1", "F10", "Esc"});
  run([](Runtime& rt) { shell::VORTEL(rt); });
  ASSERT_EQ(snaps().size(), 1u);
  EXPECT_NE(row_text(snaps()[0], 1).find("main menu help"), std::string::npos);
}

TEST_F(HelpTest, OnlyTheExactPairIsLookedUp) {
  add_helps({{"HOSTOP", "", "plain help"}, {"HOST", "NAME", "other operation"}});
  keys({"F1", "F10", "Esc"});
  run([](Runtime& rt) { host(rt, Wait::kField); });
  ASSERT_EQ(snaps().size(), 1u);
  EXPECT_EQ(at_cells(snaps()[0], 10, 28, 23), "No help text defined...");
}

TEST_F(HelpTest, HelpShowsInItsBoxAndColoursAndLeavesTheDeskAsItWas) {
  Help h{"HOSTOP", "", "First line\r\nSecond line of the text", {}};
  h.layout = {3, 10, 12, 50, pad_right("My Title", 30), 1, 30, 79, 112};
  add_helps({h});
  rt().set().insert = true;
  keys({"F10", "F1", "F10", "F1", "Esc", "F10"});
  run([](Runtime& rt) { host(rt, Wait::kPlain); });
  ASSERT_EQ(snaps().size(), 3u);
  const screen::Screen& s = snaps()[1];
  // Border in colour 30 (yellow on blue) with its shadow, the key line on the bottom
  // border from mid - 17, the title centred by its trimmed length in colour 79.
  EXPECT_EQ(s.at(3, 10).ch, 0xC9);
  EXPECT_EQ(s.at(3, 10).attr, 30);
  EXPECT_EQ(s.at(13, 12).attr, 0x08);
  EXPECT_EQ(at_cells(s, 12, 13, 34), "PgDn  PgUp   Alt-P print  Esc exit");
  EXPECT_EQ(s.at(12, 13).attr, 30);
  EXPECT_EQ(at_cells(s, 3, 26, 8), "My Title");
  EXPECT_EQ(s.at(3, 26).attr, 79);
  EXPECT_EQ(at_cells(s, 4, 11, 12), "First line  ");
  EXPECT_EQ(s.at(4, 11).attr, 112);
  EXPECT_TRUE(s.cursor_shape().hidden());
  // F1 inside help does nothing: help is not called again.
  EXPECT_EQ(snaps()[0], snaps()[2]);
  EXPECT_EQ(rt().hot_keys().find(key::kF1)->name(), "HELPDEV");
  EXPECT_TRUE(rt().set().insert);
  EXPECT_EQ(rt().tables().area_of("help.dbf"), 0);
}

TEST_F(HelpTest, TheFirstHelpMakesTheTableAndAnyKeyButF2ReturnsAtOnce) {
  keys({"F10", "F1", "F10", "x", "F10"});
  run([](Runtime& rt) { host(rt, Wait::kPlain); });
  ASSERT_EQ(snaps().size(), 3u);
  const screen::Screen& no_help = snaps()[1];
  EXPECT_EQ(at_cells(no_help, 0, 0, 1), "┌");
  EXPECT_EQ(at_cells(no_help, 0, 31, 17), "<< HELP SCREEN >>");
  EXPECT_EQ(at_cells(no_help, 10, 28, 23), "No help text defined...");
  EXPECT_EQ(at_cells(no_help, 12, 18, 43), "Press F2 to create, any other key to return");
  EXPECT_EQ(no_help.at(10, 28).attr, 0x0F);
  EXPECT_EQ(row_text(no_help, 21), "host row 21");
  EXPECT_EQ(snaps()[0], snaps()[2]);

  EXPECT_TRUE(dir().exists("help.dbf"));
  EXPECT_TRUE(dir().exists("help.dbt"));
  EXPECT_TRUE(dir().exists("help.ntx"));
  // Nothing else is left in the directory: the definitions table is gone.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir().path()))
    files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"help.dbf", "help.dbt", "help.ntx"}));
  const std::vector<table::FieldSpec> fields = help_fields();
  const std::vector<std::string> names = {"PROC",     "VAR",      "TEXT",   "TOPROW",
                                          "BOTROW",   "LT_COL",   "RT_COL", "BOXCOLOR",
                                          "TITCOLOR", "TXTCOLOR", "BOXNO",  "TITLE"};
  ASSERT_EQ(fields.size(), names.size());
  table::Workspace& ws = rt().tables();
  ws.select(ws.first_free());
  ASSERT_TRUE(ws.use("help"));
  const table::Table& t = *ws.current();
  ASSERT_EQ(t.field_count(), 12);
  const std::string types = "CCMNNNNNNNNC";
  const int lengths[] = {10, 10, 10, 2, 2, 2, 2, 3, 3, 3, 1, 30};
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(t.fields()[i].name, names[i]);
    EXPECT_EQ(t.fields()[i].type, types[i]);
    EXPECT_EQ(t.fields()[i].length, lengths[i]);
    EXPECT_EQ(t.fields()[i].decimals, 0);
  }
  EXPECT_EQ(t.reccount(), 0u);
  ws.close();

  // A missing index is built again.
  ASSERT_TRUE(std::remove(dir().file("help.ntx").c_str()) == 0);
  keys({"x"});
  EXPECT_TRUE(help_at("HOSTOP", ""));
  EXPECT_TRUE(dir().exists("help.ntx"));
}

TEST_F(HelpTest, F2ThenEscOrABlankTextStoresNothingAndKeepsTheInsertMode) {
  for (const bool insert : {false, true}) {
    for (const std::string ending : {"Esc", "Ctrl-W"}) {
      rt().set().insert = insert;
      script({"F2", "text:   ", "Enter", ending});
      EXPECT_TRUE(help_at("HOSTOP", "NAME"));
      EXPECT_EQ(rt().set().insert, insert);
    }
  }
  script({"F2", "text:typed then dropped", "Esc"});
  EXPECT_TRUE(help_at("HOSTOP", "NAME"));
  EXPECT_TRUE(stored().empty());
}

TEST_F(HelpTest, ANewHelpStartsWithTheDefaultLayoutAndShowsNextTime) {
  snaps().clear();
  std::vector<std::string> k = write_help("Hello help", kDefaults);
  k.push_back("Y");
  script(k);
  EXPECT_TRUE(help_at("HOSTOP", "NAME"));
  const std::vector<Help> helps = stored();
  ASSERT_EQ(helps.size(), 1u);
  EXPECT_EQ(helps[0].proc, "HOSTOP");
  EXPECT_EQ(helps[0].var, "NAME");
  EXPECT_EQ(helps[0].text, "Hello help");
  EXPECT_EQ(helps[0].layout, HelpLayout::fresh());
  EXPECT_EQ(helps[0].layout.title, pad_right("Help Screen", 30));

  keys({"F1", "F10", "Esc"});
  run([](Runtime& rt) { host(rt, Wait::kField); });
  ASSERT_EQ(snaps().size(), 1u);
  EXPECT_EQ(at_cells(snaps()[0], 0, 34, 11), "Help Screen");
  EXPECT_EQ(at_cells(snaps()[0], 1, 0, 11), "│Hello help");
  EXPECT_EQ(snaps()[0].at(1, 1).attr, 0x0F);
  EXPECT_EQ(snaps()[0].at(0, 34).attr, 0x70);
}

TEST_F(HelpTest, TheDraggingAndMovingStepsKeepTheBoxWithinItsLimits) {
  const struct {
    std::vector<std::string> top_left, bottom_right, move;
    int top, left, bottom, right;
  } kCases[] = {
      // Step 1: at least five rows and twelve columns; Home leaves the other corner.
      {times(30, "Down") + times(80, "Right"), {}, {}, 16, 68, 20, 79},
      {times(3, "Down") + times(5, "Right") + times(9, "Up") + times(9, "Left"),
       {},
       {},
       0,
       0,
       20,
       79},
      {times(4, "Down") + times(4, "Right") + std::vector<std::string>{"Home"},
       {},
       {},
       0,
       0,
       20,
       79},
      // Step 2: never above row 6 or left of column 11, nor closer to the other corner.
      {{}, times(30, "Up") + times(80, "Left"), {}, 0, 0, 6, 11},
      {times(3, "Down") + times(20, "Right"),
       times(30, "Up") + times(80, "Left"),
       {},
       3,
       20,
       7,
       31},
      {{}, times(9, "Down") + times(9, "Right"), {}, 0, 0, 24, 79},
      {{}, times(9, "Up") + times(9, "Left") + std::vector<std::string>{"End"}, {}, 0, 0, 24, 79},
      // Step 3: the size is kept; Home and End to the corners, PgUp and PgDn up and down.
      {{}, times(10, "Up") + times(40, "Left"), {"End"}, 14, 40, 24, 79},
      {{}, times(10, "Up") + times(40, "Left"), {"End", "PgUp"}, 0, 40, 10, 79},
      {{}, times(10, "Up") + times(40, "Left"), {"PgDn"}, 14, 0, 24, 39},
      {{}, times(10, "Up") + times(40, "Left"), {"End", "Home"}, 0, 0, 10, 39},
      {{},
       times(10, "Up") + times(40, "Left"),
       times(30, "Down") + times(50, "Right"),
       14,
       40,
       24,
       79},
      {{}, times(10, "Up") + times(40, "Left"), {"End", "Up", "Up", "Left", "x"}, 12, 39, 22, 78},
      {{}, {}, {"Down", "Right", "Up", "Left"}, 0, 0, 20, 79},
  };
  for (const auto& c : kCases) {
    std::remove(dir().file("help.dbf").c_str());
    std::vector<std::string> k =
        write_help("text", {c.top_left, c.bottom_right, c.move, {}, {}, {}, {}, {}});
    k.push_back("Y");
    script(k);
    ASSERT_TRUE(help_at("HOSTOP", ""));
    const std::vector<Help> helps = stored();
    ASSERT_EQ(helps.size(), 1u);
    const HelpLayout& l = helps[0].layout;
    EXPECT_EQ((std::vector<int>{l.top, l.left, l.bottom, l.right}),
              (std::vector<int>{c.top, c.left, c.bottom, c.right}))
        << ::testing::PrintToString(c.top_left) << ::testing::PrintToString(c.bottom_right)
        << ::testing::PrintToString(c.move);
  }
}

TEST_F(HelpTest, BoxNumberTitleAndTheLastAndFirstColours) {
  // The marker from w/n to the last row and column gives 127, from n/w to the first 0.
  // A typed digit fills the box number's one position, which ends its entry.
  std::vector<std::string> k = write_help("text", {{}, {}, {}});
  k = k + std::vector<std::string>{"6", "Ctrl-Y", "text:Own title", "Enter"};
  for (const auto& colour : {times(10, "Down") + times(20, "Right"),
                             times(10, "Up") + times(20, "Left"), std::vector<std::string>{"Down"}})
    k = k + colour + std::vector<std::string>{"Enter"};
  k.push_back("Y");
  script(k);
  ASSERT_TRUE(help_at("HOSTOP", ""));
  const std::vector<Help> helps = stored();
  ASSERT_EQ(helps.size(), 1u);
  EXPECT_EQ(helps[0].layout.box_no, 6);
  EXPECT_EQ(helps[0].layout.title, pad_right("Own title", 30));
  EXPECT_EQ(helps[0].layout.box_colour, 127);
  EXPECT_EQ(helps[0].layout.title_colour, 0);
  EXPECT_EQ(helps[0].layout.text_colour, 31);  // w+/n one background down: w+/b
}

TEST(GetColor, EveryColourNumberNamesItsAttribute) {
  Scenario s;
  const struct {
    int colour;
    std::string_view text;
  } kCases[] = {{0, "n/n"}, {7, "w/n"}, {15, "w+/n"}, {112, "n/w"}, {127, "w+/w"}, {30, "gr+/b"}};
  for (const auto& c : kCases) EXPECT_EQ(GETCOLOR(s.rt(), c.colour), c.text);
  for (int k = 0; k < 128; ++k) EXPECT_EQ(screen::parse_pair(GETCOLOR(s.rt(), k), 0x55), k) << k;
}

}  // namespace
}  // namespace vortel::help::testing
