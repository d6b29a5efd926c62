// The yes/no question and the error message: geometry, colours, keys, sound, and the
// screen left as found.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "platform/input/keys.h"
#include "tests/support/key_names.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/dialogs.h"

namespace vortel::toolkit {
namespace {

using devices::Tone;

// Where a dialog box stands: its corners, and whether the shadow is there.
struct BoxAt {
  int top, left, bottom, right;
};

class DialogTest : public ToolkitTest {
 protected:
  explicit DialogTest(bool colour = true) : ToolkitTest(colour) {}

  // Box number 3 (double top and bottom, single sides) from the corners, in `box_attr`.
  void expect_box(BoxAt b, int box_attr) {
    EXPECT_EQ(ch(b.top, b.left), 0xD5);
    EXPECT_EQ(ch(b.top, b.right), 0xB8);
    EXPECT_EQ(ch(b.bottom, b.left), 0xD4);
    EXPECT_EQ(ch(b.bottom, b.right), 0xBE);
    EXPECT_EQ(ch(b.top + 1, b.left), 0xB3);
    EXPECT_EQ(attr(b.bottom, b.right), box_attr);
    // The cells just outside are untouched, but for the shadow.
    EXPECT_EQ(attr(b.top - 1, b.left), kFilledAttr);
    EXPECT_EQ(attr(b.top, b.left - 1), kFilledAttr);
  }
  // The shadow right of and below the box, or none.
  void expect_shadow(BoxAt b, bool shadow) {
    const int dark = shadow ? 0x08 : kFilledAttr;
    EXPECT_EQ(attr(b.top, b.right + 1), kFilledAttr);
    EXPECT_EQ(attr(b.top + 1, b.right + 1), dark);
    EXPECT_EQ(attr(b.bottom + 1, b.right + 1), dark);
    EXPECT_EQ(attr(b.bottom + 1, b.left + 2), dark);
    EXPECT_EQ(attr(b.bottom + 1, b.left + 1), kFilledAttr);
  }
};

class MonochromeDialogTest : public DialogTest {
 protected:
  MonochromeDialogTest() : DialogTest(false) {}
};

// --- YES_NO -----------------------------------------------------------------------------

// The box for one line or two, centred on the longer, above row 23; other keys than Y and N
// are ignored while it waits.
TEST_F(DialogTest, YesNoBoxesForOneLineAndTwo) {
  struct Text {
    int row, col;
    std::string_view text;
  };
  struct Attr {
    int row, col, attr;
  };
  struct Case {
    const char* what;
    std::function<void(runtime::Runtime&)> ask;
    BoxAt box;
    std::vector<Text> texts;
    std::vector<Attr> attrs;
  };
  const Case cases[] = {
      // "Delete this record? Y/N " is 24 long: w = 25, box from column 25 to 54.
      {"one line on rows 20 to 22",
       [](runtime::Runtime& rt) { YES_NO(rt, "Delete this record"); },
       {20, 25, 22, 54},
       {{21, 26, "  Delete this record? Y/N   "}},
       {{21, 28, 0x5F}, {21, 27, 0x57}}},
      // The longer line is 41: w = 16.5, box from column 16 to 62 (79 - 16.5 = 62.5).
      {"two lines on rows 19 to 22",
       [](runtime::Runtime& rt) {
         YES_NO(rt, "This record will be deleted from the file", "Do you want to do this");
       },
       {19, 16, 22, 62},
       {{20, 19, "This record will be deleted from the file"},
        {21, 26, "Do you want to do this? Y/N "}},
       {}},
      // "Do you wish to Print? Y/N " is 26 long: w = 24. An empty text colour is set as it
      // is: white on black.
      {"an empty second line asks on one line",
       [](runtime::Runtime& rt) { YES_NO(rt, "Do you wish to Print", "", "", ""); },
       {20, 24, 22, 55},
       {{21, 27, "Do "}},
       {{21, 27, 0x07}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill_letters(scr());
    keys({"Esc", "Enter", "x"});  // ignored; the script ends while the question waits
    EXPECT_FALSE(run(c.ask));
    expect_box(c.box, 0x57);
    expect_shadow(c.box, true);
    EXPECT_EQ(ch(c.box.top - 1, c.box.left), 'A' + (c.box.top - 1 + c.box.left) % 26);
    for (const Text& t : c.texts)
      EXPECT_EQ(cells(t.row, t.col, static_cast<int>(t.text.size())), t.text);
    for (const Attr& at : c.attrs) EXPECT_EQ(attr(at.row, at.col), at.attr);
  }
}

TEST_F(DialogTest, YesNoAcceptsOnlyYAndNAndLeavesTheScreenAsFound) {
  struct Case {
    std::vector<std::string_view> keys;
    bool yes;
  };
  const Case cases[] = {
      {{"y"}, true},
      {{"Y"}, true},
      {{"n"}, false},
      {{"N"}, false},
      {{"Esc", "Enter", "Space", "q", "F2", "Y"}, true},
      {{"Esc", "1", "n"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keys.back() << " after " << c.keys.size() - 1);
    scr().set_colours("GR/B,W/R");
    const ScreenSnapshot before = snapshot();
    std::vector<std::string> names(c.keys.begin(), c.keys.end());
    keys(testing::key_script(names));
    bool yes = !c.yes;
    ASSERT_TRUE(run([&](runtime::Runtime& rt) {
      yes = YES_NO(rt, "This record will be deleted from the file", "Do you want to do this");
    }));
    EXPECT_EQ(yes, c.yes);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(terminal().keys_left(), 0u);
  }
}

TEST_F(DialogTest, YesNoColours) {
  struct Case {
    std::optional<std::string_view> box, text;
    int box_attr, text_attr;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 0x57, 0x5F},
      {"", std::nullopt, 0x57, 0x5F},
      {"W/B", "GR+/B", 0x17, 0x1E},
      {"W/B", "", 0x17, 0x07},
  };
  for (const Case& c : cases) {
    fill_letters(scr());
    run([&](runtime::Runtime& rt) { YES_NO(rt, "Delete this record", {}, c.box, c.text); });
    EXPECT_EQ(attr(20, 25), c.box_attr);
    EXPECT_EQ(attr(21, 28), c.text_attr);
  }
}

TEST_F(MonochromeDialogTest, YesNoOnMonochromeHasNoShadow) {
  run([](runtime::Runtime& rt) { YES_NO(rt, "Delete this record"); });
  const BoxAt box{20, 25, 22, 54};
  expect_box(box, 0x07);
  expect_shadow(box, false);
  EXPECT_EQ(attr(21, 28), 0x0F);
}

TEST_F(DialogTest, AQuestionTooLongForTheScreenIsRefusedAndTheScreenStillComesBack) {
  const ScreenSnapshot before = snapshot();
  const std::string question(90, 'Q');
  keys({"Enter", "n"});  // Enter closes CENTER's complaint
  bool yes = true;
  ASSERT_TRUE(run([&](runtime::Runtime& rt) { yes = YES_NO(rt, question, "Really"); }));
  EXPECT_FALSE(yes);
  EXPECT_EQ(snapshot(), before);
}

// A hot key pressed while the question waits runs, is told which operation waits, and
// the question goes on waiting.
Value record_hot_key(runtime::Runtime& rt, const runtime::Args& args) {
  rt.vars().set_public("HOTFROM", args[0]);
  return Value::nil();
}
constexpr runtime::OperationEntry kHotKey[] = {{"TESTHOT", 0, 3, record_hot_key}};

TEST_F(DialogTest, YesNoWaitsWithHotKeys) {
  rt().registry().add(kHotKey);
  rt().hot_keys().bind(key::kF2, runtime::OperationRef("TESTHOT"));
  keys({"F2", "y"});
  bool yes = false;
  ASSERT_TRUE(run([&](runtime::Runtime& rt) { yes = YES_NO(rt, "Delete this record"); }));
  EXPECT_TRUE(yes);
  ASSERT_TRUE(rt().vars().exists("HOTFROM"));
  EXPECT_EQ(rt().vars().find("HOTFROM")->text(), "YES_NO");
}

// --- ERR_MSG ----------------------------------------------------------------------------

TEST_F(DialogTest, ErrMsgShortMessageBox) {
  EXPECT_FALSE(run([](runtime::Runtime& rt) { ERR_MSG(rt, "Oops"); }));
  // A message shorter than the key prompt: w = 22.5, columns 22 to 56.
  const BoxAt box{19, 22, 22, 56};
  expect_box(box, 0x27);
  expect_shadow(box, true);
  EXPECT_EQ(cells(19, 34, 13), "═<< ERROR >>═");
  EXPECT_EQ(attr(19, 35), 0x27);
  EXPECT_EQ(cells(20, 37, 6), " Oops ");
  EXPECT_EQ(attr(20, 38), 0x2F);
  EXPECT_EQ(cells(21, 25, 29), "**Press Any Key To Continue**");
  EXPECT_EQ(attr(21, 25), 0x2F);
  EXPECT_EQ(tones(), (std::vector<Tone>{{60, 3}, {40, 3}}));
}

TEST_F(DialogTest, ErrMsgShadowStopsAtColumn78) {
  struct Case {
    std::size_t length;
    BoxAt box;
    bool shadow;
  };
  const Case cases[] = {
      {71, {19, 1, 22, 77}, true},   // w = 1.5
      {72, {19, 1, 22, 78}, false},  // w = 1: the box reaches column 78
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    fill_letters(scr());
    run([&](runtime::Runtime& rt) { ERR_MSG(rt, std::string(c.length, 'm')); });
    expect_box(c.box, 0x27);
    expect_shadow(c.box, c.shadow);
  }
}

TEST_F(DialogTest, ErrMsgEndsOnAnyKeyAndLeavesTheScreenAsFound) {
  for (std::string_view k : {"Esc", "x", "F10", "Enter"}) {
    SCOPED_TRACE(k);
    scr().set_colours("W/B,N/W");
    const ScreenSnapshot before = snapshot();
    keys({k});
    ASSERT_TRUE(run(
        [](runtime::Runtime& rt) { ERR_MSG(rt, "Unable to lock record, record not deleted"); }));
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(DialogTest, ErrMsgColoursAndSound) {
  struct Case {
    std::optional<std::string_view> box, text;
    std::optional<bool> sound;
    int box_attr, text_attr;
    std::size_t tones;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, 0x27, 0x2F, 2},
      // Given but empty, the box is magenta, not the green of the default.
      {"", std::nullopt, std::nullopt, 0x57, 0x2F, 2},
      {"", "", true, 0x57, 0x07, 2},
      {"W/B", "GR+/B", false, 0x17, 0x1E, 0},
  };
  for (const Case& c : cases) {
    fill_letters(scr());
    rt().speaker().clear_log();
    run([&](runtime::Runtime& rt) { ERR_MSG(rt, "Oops", c.box, c.text, c.sound); });
    EXPECT_EQ(attr(19, 35), c.box_attr);
    EXPECT_EQ(attr(21, 25), c.text_attr);
    EXPECT_EQ(tones().size(), c.tones);
  }
}

TEST_F(MonochromeDialogTest, ErrMsgOnMonochrome) {
  run([](runtime::Runtime& rt) { ERR_MSG(rt, "Oops", ""); });
  const BoxAt box{19, 22, 22, 56};
  expect_box(box, 0x07);
  expect_shadow(box, false);
  EXPECT_EQ(attr(21, 25), 0x0F);
}

}  // namespace
}  // namespace vortel::toolkit
