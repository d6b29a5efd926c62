// The pop-up guard: whatever way an accessory ends, the screen it opened over, the colours,
// the cursor, insert mode, the work area and the hot keys it took come back exactly; a
// failure inside it, or inside one of its actions, ends only that.
#include "toolkit/pop_up.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/input/keys.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace vortel::toolkit {
namespace {

using runtime::OperationRef;
using runtime::PlatformFailure;

class PopUpTest : public ToolkitTest {
 protected:
  PopUpTest() {
    scr().set_colours("W/R,N/W");
    scr().set_cursor_shape(screen::kUnderlineCursor);
    rt().set().insert = false;
    rt().tables().select(3);
    rt().hot_keys().bind(key::kF7, OperationRef("ELSEWHERE"));
    rt().hot_keys().unbind(key::kF8);
  }

  // An accessory that takes F7 and F8, changes everything it can, then does `last`.
  void accessory(const std::function<void()>& last = [] {}) {
    PopUp kept(rt());
    kept.take_key(key::kF7);
    kept.take_key(key::kF8);
    EXPECT_EQ(rt().hot_keys().find(key::kF7), nullptr);
    rt().hot_keys().bind(key::kF8, OperationRef("INSIDE"));
    scr().set_colours("+W/B");
    scr().clear();
    scr().say(10, 10, "the accessory");
    scr().set_cursor_shape(screen::kHiddenCursor);
    rt().set().insert = true;
    rt().tables().select(5);
    last();
  }

  void expect_put_back(const ScreenSnapshot& before) {
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(rt().set().insert);
    EXPECT_EQ(rt().tables().selected(), 3);
    const OperationRef* f7 = rt().hot_keys().find(key::kF7);
    ASSERT_NE(f7, nullptr);
    EXPECT_EQ(f7->name(), "ELSEWHERE");
    EXPECT_EQ(rt().hot_keys().find(key::kF8), nullptr);  // it had none, it gets none
  }
};

TEST_F(PopUpTest, PutsBackWhatItFoundOnEveryWayOut) {
  enum class End { kReturn, kFailure, kTableError, kFailureByHotKey };
  const struct {
    const char* what;
    End end;
  } kCases[] = {
      {"a normal return", End::kReturn},
      {"a platform failure", End::kFailure},
      {"an error of the table engine", End::kTableError},
      {"a failure in an accessory opened by its hot key", End::kFailureByHotKey},
  };
  static constexpr runtime::OperationEntry kFailing[] = {
      {"FAILING", 0, 3, [](runtime::Runtime& r, const runtime::Args&) {
         PopUp kept(r);
         kept.take_key(key::kF9);
         r.screen().clear();
         r.screen().set_colours("+W/B");
         r.fail("Variable does not exist: LNAME");
         return Value::nil();
       }}};
  rt().registry().add(kFailing);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const ScreenSnapshot before = snapshot();
    switch (c.end) {
      case End::kReturn:
        accessory();
        break;
      case End::kFailure:
        keys({"Space"});  // puts the failure's message away
        EXPECT_FALSE(
            rt().contain([&] { accessory([&] { rt().fail("Variable does not exist: LNAME"); }); }));
        break;
      case End::kTableError:
        keys({"Space"});
        EXPECT_FALSE(rt().contain([&] {
          accessory([&] { rt().tables().select(-1); });  // refused by the engine
        }));
        break;
      case End::kFailureByHotKey: {
        rt().hot_keys().bind(key::kF9, OperationRef("FAILING"));
        keys({"F9", "Space", "x"});
        EXPECT_EQ(rt().wait_key(), 'x');
        const OperationRef* f9 = rt().hot_keys().find(key::kF9);
        ASSERT_NE(f9, nullptr);
        EXPECT_EQ(f9->name(), "FAILING");
        rt().hot_keys().unbind(key::kF9);
        break;
      }
    }
    expect_put_back(before);
  }
}

TEST_F(PopUpTest, AContainedFailureIsShownOverTheScreenPutBack) {
  const screen::Screen before = scr();
  EXPECT_FALSE(run([&](runtime::Runtime& r) {
    r.contain([&] { accessory([&] { r.fail("Printer error: out of paper"); }); });
  }));  // the script ends while the message waits for its key
  EXPECT_EQ(row(0).rfind("Proc VORTEL line ", 0), 0u) << row(0);
  EXPECT_NE(row(0).find(", Printer error: out of paper"), std::string::npos) << row(0);
  for (int r = 1; r < screen::kRows; ++r)
    EXPECT_EQ(row(r), testing::row_text(before, r)) << "row " << r;
}

TEST_F(PopUpTest, AFailureThatEndsTheDeskLeavesTheScreenUnderItsMessage) {
  EXPECT_THROW(accessory([&] { rt().fail("Variable does not exist: LNAME"); }), PlatformFailure);
  // Not contained: the keys are given back, the screen is left for the message.
  EXPECT_EQ(row(10), "          the accessory");
  EXPECT_EQ(rt().hot_keys().find(key::kF7)->name(), "ELSEWHERE");
}

TEST_F(PopUpTest, AFailedActionLeavesTheAccessoryOpenAsItWas) {
  PopUp kept(rt());
  scr().clear();
  scr().say(5, 5, "the list");
  const ScreenSnapshot open = snapshot();
  keys({"Space"});
  EXPECT_FALSE(run_action(rt(), [&] {
    scr().say(12, 0, "half an add");
    rt().route_to_printer(true);
    rt().say(1, 1, "half a page");
    rt().fail("phone.dbf.journal: write: No space left on device");
  }));
  EXPECT_EQ(snapshot(), open);
  // Output is the screen's again, and the half-made print job went nowhere.
  EXPECT_FALSE(rt().routed_to_printer());
  rt().route_to_printer(false);
  EXPECT_TRUE(printer().jobs().empty());
  bool ran = false;
  EXPECT_TRUE(run_action(rt(), [&] { ran = true; }));
  EXPECT_TRUE(ran);
}

// A choice of the main menu has no guard of its own: a failure puts back the screen and the
// work area it found and closes what it opened; a normal end leaves what it chose to leave.
TEST_F(PopUpTest, AFailedChoiceOfTheMenuPutsBackItsScreenAndAreas) {
  table::Workspace& ws = rt().tables();
  const table::FieldSpec fields[] = {{"NAME", 'C', 8, 0}};
  ASSERT_TRUE(ws.create("kept", fields));  // open in area 3 before the choice
  ws.close();
  ASSERT_TRUE(ws.create("opened", fields));
  ws.close();
  ASSERT_TRUE(ws.use("kept"));
  const ScreenSnapshot menu = snapshot();
  auto choice = [&](bool fails) {
    scr().clear();
    scr().set_colours("+W/B");
    scr().set_cursor_shape(screen::kHiddenCursor);
    ws.select(7);
    ASSERT_TRUE(ws.use("opened"));
    if (fails) rt().fail("setup.dbf.journal: create: Read-only file system");
  };
  keys({"Space"});
  EXPECT_FALSE(run_choice(rt(), [&] { choice(true); }));
  EXPECT_EQ(snapshot(), menu);
  EXPECT_EQ(ws.selected(), 3);
  EXPECT_EQ(ws.area_of("opened"), 0);
  EXPECT_EQ(ws.area_of("kept"), 3);
  EXPECT_TRUE(run_choice(rt(), [&] { choice(false); }));
  EXPECT_EQ(ws.selected(), 7);
  EXPECT_EQ(ws.area_of("opened"), 7);
  EXPECT_NE(snapshot(), menu);
}

}  // namespace
}  // namespace vortel::toolkit
