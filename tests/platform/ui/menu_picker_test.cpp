/*
 * Drives the light bar menu, the pick list and the one-key read with scripted keys, checking what
 * they return and how the screen looks. MenuTest fills a menu of four prompts for its tests; the
 * others use the scenario fixture directly. Keys are queued before run: a script that chooses or
 * leaves by Esc makes run return true, and one that runs out gives false with the highlight still
 * on the screen to be inspected.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/keys.h"
#include "platform/ui/menu.h"
#include "platform/ui/one_key.h"
#include "platform/ui/picker.h"
#include "tests/support/key_names.h"
#include "tests/support/scenario.h"

namespace vortel::ui {
namespace {

using runtime::Args;
using runtime::Operation;
using runtime::OperationEntry;
using runtime::OperationRef;
using runtime::Runtime;
using testing::ScenarioTest;

class MenuTest : public ScenarioTest {
 protected:
  void SetUp() override {
    menu_.add(10, 26, "   Notepad   ", "Select or use F4 at any time");
    menu_.add(11, 26, "   Calculator", "Select or use F6 at any time");
    menu_.add(12, 26, "   Create    ", "Used to design");
    menu_.add(13, 26, "   Exit      ", "Returns control to DOS");
  }
  int run_menu() {
    int choice = -1;
    EXPECT_TRUE(run([&](Runtime& r) { choice = menu_.run(r, "SEL"); }));
    return choice;
  }
  LightBarMenu menu_;
};

TEST_F(MenuTest, StartsOnTheMenuVariableAndStoresTheChoice) {
  // Moves wrap at both ends, and a letter chooses at once, without Enter. Its search begins after
  // the prompt the bar is on and wraps: from Create, C passes Exit and Notepad and ends on
  // Calculator, 2.
  const struct {
    const char* name;
    std::optional<double> sel;  // nothing: SEL does not exist
    std::vector<std::string> keys;
    int expected;
  } kCases[] = {
      {"missing variable starts on 1", std::nullopt, {"Enter"}, 1},
      {"0 starts on 1", 0, {"Down", "Enter"}, 2},
      {"starts on the variable's prompt", 3, {"Enter"}, 3},
      {"Up wraps to the last", 1, {"Up", "Enter"}, 4},
      {"Down wraps to the first", 4, {"Right", "Enter"}, 1},
      {"Home and End", 2, {"End", "Left", "Home", "Down", "Enter"}, 2},
      {"first letter chooses, leading blanks passed over", 1, {"e"}, 4},
      {"the next prompt with that letter", 3, {"C"}, 2},
      {"Esc chooses nothing", 2, {"Esc"}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The menu stores its choice in SEL, so without this a case meant to have no variable could
    // find one left from an earlier run.
    rt().vars().release("SEL");
    if (c.sel) rt().vars().set_public("SEL", Value::number(*c.sel));
    keys(testing::key_script(c.keys));
    EXPECT_EQ(run_menu(), c.expected);
    // Esc stores its 0 too, and a missing SEL is created by the run.
    EXPECT_EQ(rt().vars().find("SEL")->as_double(), c.expected);
  }
}

TEST_F(MenuTest, HighlightAndMessageFollowTheBar) {
  menu_.set_message_row(24);
  rt().vars().set_public("SEL", Value::number(2));
  keys({"Down"});
  EXPECT_FALSE(run([&](Runtime& r) { menu_.run(r, "SEL"); }));
  const int enhanced = rt().screen().attribute(screen::Slot::kEnhanced);
  const int standard = rt().screen().attribute(screen::Slot::kStandard);
  EXPECT_EQ(attr(12, 26), enhanced);
  EXPECT_EQ(attr(11, 26), standard);
  // Fourteen characters centred on 80 columns: (80 - 14) / 2 = 33 blanks before them.
  EXPECT_EQ(row(24), std::string(33, ' ') + "Used to design");
}

TEST_F(MenuTest, HotKeyIsToldTheMenuVariableAndTheScreenComesBack) {
  cover_on(key::kF1);
  Operation op(rt(), "vortel");
  keys({"Down"});
  EXPECT_FALSE(run([&](Runtime& r) { menu_.run(r, "sel"); }));
  const testing::ScreenSnapshot before = snapshot();
  keys({"Down", "F1", "x"});
  EXPECT_FALSE(run([&](Runtime& r) { menu_.run(r, "sel"); }));
  // The menu was given "sel" and the operation "vortel"; the hot key is told both in capitals.
  EXPECT_EQ(covered_context(), (std::vector<std::string>{"VORTEL", "SEL"}));
  EXPECT_EQ(snapshot(), before);
}

TEST_F(ScenarioTest, PickerScrollsSkipsWhatCannotBeChosenAndReturnsThePosition) {
  // The empty string ends the list, so ECHO.DBF, entry 5, is the last and NEVER.DBF is not
  // reached.
  const std::vector<std::string> names{"ALPHA.DBF", "BRAVO.DBF", "CHARLIE.DBF", "DELTA.DBF",
                                       "ECHO.DBF",  "",          "NEVER.DBF"};
  const bool choosable[] = {true, false, true, true, true};
  const Rect box{7, 34, 9, 46};  // three rows for five entries
  // PgDn goes from 1 to 1 + 3 = 4, while End goes only to the bottom row in view, 3. The letter b
  // finds just BRAVO.DBF, which cannot be chosen, so the highlight stays on 1.
  const struct {
    const char* name;
    std::vector<std::string> keys;
    int expected;
  } kCases[] = {
      {"Enter on the first", {"Enter"}, 1},
      {"Down passes over the one that cannot be chosen", {"Down", "Enter"}, 3},
      {"Down stops at the last", {"Down", "Down", "Down", "Down", "Down", "Enter"}, 5},
      {"Ctrl-PgDn to the last, Up", {"Ctrl-PgDn", "Up", "Enter"}, 4},
      {"PgDn a rectangle's height", {"PgDn", "Enter"}, 4},
      {"End to the bottom row in view", {"End", "Enter"}, 3},
      {"a letter", {"e", "Enter"}, 5},
      {"a letter of one that cannot be chosen", {"b", "Enter"}, 1},
      {"Esc", {"Down", "Esc"}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    keys(testing::key_script(c.keys));
    int chosen = -1;
    ASSERT_TRUE(run(
        [&](Runtime& r) { chosen = pick(r, box, names, {.selectable = choosable, .start = 1}); }));
    EXPECT_EQ(chosen, c.expected);
  }
  // The list scrolled: the last entries are in view, the highlight on the last row.
  keys({"Ctrl-PgDn"});
  EXPECT_FALSE(run([&](Runtime& r) { pick(r, box, names, {.selectable = choosable}); }));
  EXPECT_EQ(cells(7, 34, 13), "CHARLIE.DBF  ");
  EXPECT_EQ(cells(9, 34, 13), "ECHO.DBF     ");
  EXPECT_EQ(attr(9, 34), rt().screen().attribute(screen::Slot::kEnhanced));
  EXPECT_EQ(attr(8, 34), rt().screen().attribute(screen::Slot::kStandard));
  keys({"Ctrl-PgUp"});
  EXPECT_FALSE(run([&](Runtime& r) { pick(r, box, names, {.selectable = choosable}); }));
  // At the top of the list, row 8 holds BRAVO.DBF, the entry that cannot be chosen.
  EXPECT_EQ(attr(8, 34), rt().screen().attribute(screen::Slot::kUnselected));
}

TEST_F(ScenarioTest, HotKeysRunInThePickerAndTheOneKeyReadWithNoVariable) {
  cover_on(key::kF8);
  Operation op(rt(), "getfile");
  const std::vector<std::string> names{"A.TXT", "B.TXT"};
  keys({"Down"});
  EXPECT_FALSE(run([&](Runtime& r) { pick(r, {3, 34, 16, 45}, names); }));
  const testing::ScreenSnapshot before = snapshot();
  keys({"Down", "F8", "x"});
  EXPECT_FALSE(run([&](Runtime& r) { pick(r, {3, 34, 16, 45}, names); }));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(covered_context(), (std::vector<std::string>{"GETFILE", ""}));

  // The picker's call is still in the list and would spoil the comparison for the one-key read.
  covered_context().clear();
  // The x goes to what F8 put up, so n is the first key left for an answer.
  keys({"F8", "x", "n"});
  std::string answer;
  ASSERT_TRUE(run([&](Runtime& r) { answer = read_one_key(r); }));
  EXPECT_EQ(answer, "n");
  EXPECT_EQ(covered_context(), (std::vector<std::string>{"GETFILE", ""}));
}

// The first entry already ends the list. No key is queued, so run is true only if pick reads none;
// the 0 is the same as after Esc.
TEST_F(ScenarioTest, PickerWithNothingToChooseReturnsAtOnce) {
  const std::vector<std::string> none{""};
  int chosen = -1;
  ASSERT_TRUE(run([&](Runtime& r) { chosen = pick(r, {3, 34, 16, 45}, none); }));
  EXPECT_EQ(chosen, 0);
}

TEST_F(ScenarioTest, OneKeyReadGivesTheCharacterOrNothing) {
  keys({"y", "F10", "Enter"});
  std::vector<std::string> got;
  ASSERT_TRUE(run([&](Runtime& r) {
    for (int i = 0; i < 3; ++i) got.push_back(read_one_key(r));
  }));
  // F10 has no character and gives an empty string, but still uses up one read.
  EXPECT_EQ(got, (std::vector<std::string>{"y", "", "\r"}));
}

}  // namespace
}  // namespace vortel::ui
