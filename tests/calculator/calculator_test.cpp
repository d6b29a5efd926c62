// The calculator: arithmetic strictly left to right with one pending operation, the limits
// of typed numbers, the memory, the paper tape, errors that never end the desk, the ten move
// keys at every edge, and the screen, colours and cursor left exactly as found.
#include "calculator/calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datafiles/query_files.h"
#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "platform/table/table.h"
#include "shell/main_menu.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/key_names.h"
#include "tests/support/scenario.h"

namespace vortel::calculator {
namespace {

using testing::key_script;
using testing::ScenarioTest;
using testing::ScreenSnapshot;
using testing::start_desk;
using testing::whole_desk;

constexpr screen::Attribute kLettersAttr = 0x17;

// A calculator over a screen of lettered cells (so that a cell left changed shows), with
// a colour setting and a cursor of the caller's own.
class Calc : public testing::Scenario {
 public:
  Calc() : Scenario(whole_desk()) {
    start_desk(rt());
    for (int r = 0; r < screen::kRows; ++r)
      for (int c = 0; c < screen::kColumns; ++c)
        rt().screen().put(r, c, static_cast<std::uint8_t>('A' + (r + c) % 26), kLettersAttr);
    rt().screen().set_colours("GR/B,W/R");
    rt().screen().move_to(3, 7);
    rt().screen().set_cursor_shape(screen::kUnderlineCursor);
  }

  // Types `script` (one key per character, then the named keys) into a calculator opened
  // from the menu. True when it was left; false when the script ended while it waited, so
  // that its window is still on the screen.
  bool type(std::string_view script, std::initializer_list<std::string_view> then = {}) {
    keys(std::vector<int>(script.begin(), script.end()));
    keys(then);
    return run([](Runtime& r) { POPCALC(r, false); });
  }

  std::string display() const { return cells(8, 32, 16); }
  std::string pending() const { return cells(6, 32, 18); }
  std::string memory() const { return cells(8, 49, 1); }
  std::string tape() { return printer().bytes(); }
};

TEST(Calculator, KeyScriptsComputeLeftToRight) {
  struct Case {
    std::string_view script;
    std::string_view display;
    std::string_view pending = "                  ";
  };
  const Case cases[] = {
      {"", "          0.0000"},
      {"12+30=", "         42.0000"},
      {"12+30\r", "         42.0000"},
      {"2+3*4=", "         20.0000"},
      {"2+3*", "          5.0000", "          5.0000 *"},
      {"10-4=", "          6.0000"},
      {"7/2=", "          3.5000"},
      {"2^3=", "          8.0000"},
      {"2^0=", "          1.0000"},
      {"2^2.7=", "          4.0000"},
      // Typed numbers: 11 whole digits, 4 decimals, one point.
      {"123456789012", "12345678901.0000"},
      {"1.23456", "          1.2345"},
      {"1.2.3", "          1.2300"},
      {"007", "          7.0000"},
      // After a result a digit or a point starts a new number; an operation goes on.
      {"12+30=5", "          5.0000"},
      {"12+30=.5", "          0.5000"},
      {"12+30=+8=", "         50.0000"},
      {"0-5=*", "          0.0000", "         -5.0000 *"},
      {"=5=", "          5.0000"},
      // Clearing: C drops the pending operation, E only the entry.
      {"5+3C", "          0.0000"},
      {"5+3C2=", "          2.0000"},
      {"5+3E2=", "          7.0000"},
      // Letters in either case; keys without a meaning change nothing.
      {"5+3e2=", "          7.0000"},
      {"5xq#+2=", "          7.0000"},
      // A result that does not fit the picture shows as asterisks.
      {"99999999999*10=", "***********.****"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "keys " << c.script);
    Calc t;
    t.type(c.script);
    EXPECT_EQ(t.display(), c.display);
    EXPECT_EQ(t.pending(), c.pending);
  }
}

TEST(Calculator, MemoryKeepsItsValueAndShowsTheIndicator) {
  struct Case {
    std::string_view script;
    std::string_view display;
    std::string_view indicator;
  };
  const Case cases[] = {
      {"5M+", "          5.0000", "M"},
      {"5M+7", "         57.0000", "M"},  // the display still holds 5
      {"5M+E3M-MR", "          2.0000", "M"},
      {"5M+E3M-E10M-MR", "         -8.0000", "M"},
      {"5M+E3M-E10M-MC", "         10.0000", " "},
      {"5M+E3M-E10M-MCMR", "          0.0000", " "},
      {"4M+E2M*MR", "          8.0000", "M"},
      {"8M+E2M/MR", "          4.0000", "M"},
      {"5m+em\x1B", "          0.0000", "M"},  // Esc while a memory key is awaited
      // A recalled negative value takes further digits on its own side of zero.
      {"0-8=M+1MR3", "        -83.0000", "M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "keys " << c.script);
    Calc t;
    t.type(c.script);
    EXPECT_EQ(t.display(), c.display);
    EXPECT_EQ(t.memory(), c.indicator);
  }
}

TEST(Calculator, MemoryKeysBlinkWhileAMemoryKeyIsAwaited) {
  Calc c;
  c.type("5M");
  const int steady = screen::parse_pair("+W/RB", 0);
  const int blinking = screen::parse_pair("+W*/RB", 0);
  for (const auto& [r, col] : std::vector<std::pair<int, int>>{{11, 32}, {12, 34}, {13, 32}})
    EXPECT_EQ(c.attr(r, col), blinking) << r << "," << col;
  EXPECT_EQ(c.attr(12, 30), screen::parse_pair("+W/N", 0));  // the M label stays
  Calc after;
  after.type("5M+");
  EXPECT_EQ(after.attr(11, 32), steady);
  EXPECT_EQ(after.attr(13, 34), steady);
}

TEST(Calculator, PaperTapeLinesInTheDefaultNumberForm) {
  struct Case {
    std::string_view script;
    std::string_view printed;
  };
  const Case cases[] = {
      {"P12+30=", "\r\n\r\n         12 +\r\n         30 +\r\n         42 =\r\n"},
      {"P7+8=", "\r\n\r\n 7 +\r\n 8 +\r\n         15 =\r\n"},
      {"P7/2=", "\r\n\r\n 7 /\r\n 2 /\r\n          3.5000 =\r\n"},
      {"P1.5*2=", "\r\n\r\n          1.5000 *\r\n 2 *\r\n          3.0000 =\r\n"},
      {"P2+3*4=", "\r\n\r\n 2 +\r\n 3 +\r\n 4 *\r\n         20 =\r\n"},
      {"P0-5=*", "\r\n\r\n 0 -\r\n 5 -\r\n         -5 =\r\n\r\n         -5 *"},
      {"P2^3=", "\r\n\r\n 2 ^\r\n 3 ^\r\n          8 =\r\n"},
      {"P5+P3=", "\r\n\r\n 5 +"},  // the tape switched off again
      {"5+3=", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "keys " << c.script);
    Calc t;
    // The tape is one print job, handed over when the calculator closes.
    EXPECT_TRUE(t.type(c.script, {"Esc"}));
    EXPECT_EQ(t.tape(), c.printed);
    EXPECT_LE(t.printer().jobs().size(), 1u);
  }
}

TEST(Calculator, TheTapeStaysOneOpenJobWhileTheCalculatorIsOpen) {
  Calc t;
  EXPECT_FALSE(t.type("P12+30="));
  EXPECT_TRUE(t.printer().jobs().empty());
  EXPECT_NE(t.rt().printer().job().find("42 ="), std::string::npos);
}

TEST(Calculator, TapeLinesAreDroppedWhileThePrinterIsNotReady) {
  Calc c;
  c.printer().set_ready(false);
  c.type("P12+30=");
  EXPECT_TRUE(c.printer().jobs().empty());
  EXPECT_EQ(c.cells(8, 51, 1), "P");
  EXPECT_EQ(c.attr(8, 51), screen::parse_pair("W/RB", 0));
  EXPECT_EQ(c.display(), "         42.0000");
}

TEST(Calculator, ImpossibleResultsShowAnErrorUntilC) {
  struct Case {
    std::string_view script;
    std::string_view display;
    std::string_view indicator = " ";
  };
  const Case cases[] = {
      {"7/0=", "           Error"},
      {"7/0+", "           Error"},
      {"9^99999=", "           Error"},
      {"9^99999=5+2=", "           Error"},  // everything but C is ignored
      {"7/0=C", "          0.0000"},
      {"7/0=C5+2=", "          7.0000"},
      {"5M+EM/", "           Error", "M"},  // the memory divided by zero keeps its value
      {"5M+EM/CMR", "          5.0000", "M"},
      {"99999999999^99=M+", "           Error"},
      {"0.5^99999999999=", "          0.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "keys " << c.script);
    Calc t;
    t.type(c.script);
    EXPECT_EQ(t.display(), c.display);
    EXPECT_EQ(t.memory(), c.indicator);
    EXPECT_EQ(t.pending(), "                  ");
  }
}

TEST(Calculator, PowerCountsTheWholeTimesOfTheExponent) {
  Calc c;
  struct Case {
    double mant, exponent, value;
  };
  const Case cases[] = {
      {2, 3, 8},     {2, 0, 1},     {2, 2.7, 4},    {2, -3, 1},           {-2, 3, -8},
      {1, 1e300, 1}, {-1, 1e15, 1}, {0.5, 1e18, 0}, {9, 99999, HUGE_VAL}, {-9, 99999, -HUGE_VAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mant << " ^ " << c.exponent);
    const Number n = POWER(Number::computed(c.mant), Number::computed(c.exponent));
    EXPECT_EQ(n.value, c.value);
  }
  // The shape of the repeated product: decimals add up, to nine at most.
  EXPECT_EQ(POWER(Number::computed(1.5, 4), Number::computed(2)).decimals, 8);
  EXPECT_EQ(POWER(Number::computed(1.5, 4), Number::computed(3)).decimals, 9);
  EXPECT_EQ(c.rt().invoke("POWER", std::vector<Value>{Value::number(3), Value::number(4)}),
            Value::number(81));
}

// The window's place after the keys, from the frame's corners and the shadow.
struct Place {
  int top, left;
};

TEST(Calculator, MoveKeysKeepTheWindowAndShadowOnTheScreen) {
  struct Case {
    std::initializer_list<std::string_view> keys;
    Place place;
  };
  const Case cases[] = {
      {{"Up"}, {4, 28}},
      {{"Down", "Right"}, {6, 29}},
      {{"Home"}, {0, 0}},
      {{"Home", "Up", "Left"}, {0, 0}},
      {{"End"}, {8, 53}},
      {{"End", "Down", "Right"}, {8, 53}},
      {{"End", "Up", "Left"}, {7, 52}},
      {{"PgUp"}, {0, 28}},
      {{"PgDn"}, {8, 28}},
      {{"Ctrl-Left"}, {5, 0}},
      {{"Ctrl-Right"}, {5, 53}},
      {{"Home", "Right", "Down", "PgDn", "Ctrl-Right"}, {8, 53}},
  };
  for (const Case& c : cases) {
    Calc t;
    const Place p = c.place;
    SCOPED_TRACE(::testing::Message() << "window at " << p.top << "," << p.left);
    t.type("12+3", c.keys);
    const int bottom = p.top + 15, right = p.left + 24;
    EXPECT_EQ(t.cells(p.top, p.left, 1), "╓");
    EXPECT_EQ(t.cells(bottom, right, 1), "╜");
    EXPECT_EQ(t.cells(p.top + 3, p.left + 4, 16), "          3.0000");
    EXPECT_EQ(t.cells(p.top + 1, p.left + 4, 18), "         12.0000 +");
    // Everything outside the window is the screen found, but for the shadow's attribute.
    for (int r = 0; r < screen::kRows; ++r)
      for (int col = 0; col < screen::kColumns; ++col) {
        if (r >= p.top && r <= bottom && col >= p.left && col <= right) continue;
        const bool shadow = (r > p.top && r <= bottom && col > right && col <= right + 2) ||
                            (r == bottom + 1 && r < 24 && col >= p.left + 2 && col <= right + 2);
        const screen::Cell cell = t.rt().screen().at(r, col);
        ASSERT_EQ(cell.ch, 'A' + (r + col) % 26) << r << "," << col;
        ASSERT_EQ(cell.attr, shadow ? 8 : kLettersAttr) << r << "," << col;
      }
  }
}

TEST(Calculator, WindowAtItsStartingPlace) {
  Calc c;
  c.type("");
  const std::vector<std::string> rows = {
      "╓───────────────────────╖", "║                       ║", "║ ╔═══════════════════╗ ║",
      "║ ║           0.0000  ║ ║", "║ ╚═══════════════════╝ ║", "║─ Mem ─┬─── Numeric ───║",
      "║   R C │ =  7  8  9  - ║", "║ M + - │               ║", "║   * / │ /  4  5  6  + ║",
      "║───────│               ║", "║ C     │ *  1  2  3    ║", "║ CE    │               ║",
      "║ Print │    ^  0  .    ║", "║ Esc   │───────────────║", "║       │ ←↑↓→ to move  ║",
      "╙───────────────────────╜",
  };
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c.cells(5 + i, 28, 25), rows[i]) << "row " << 5 + i;
  const int frame = screen::parse_pair("+W/RB", 0), window = screen::parse_pair("+W/N", 0);
  EXPECT_EQ(c.attr(5, 28), frame);
  EXPECT_EQ(c.attr(11, 38), window);  // a key label
  EXPECT_EQ(c.attr(15, 30), window);  // C, and E after the C of CE
  EXPECT_EQ(c.attr(16, 30), frame);
  EXPECT_EQ(c.attr(16, 31), window);
  EXPECT_EQ(c.attr(16, 32), frame);
  EXPECT_EQ(c.attr(8, 40), window);  // the display
  EXPECT_EQ(c.attr(6, 40), screen::parse_pair("W/RB", 0));
  EXPECT_EQ(c.attr(6, 53), 8);
  EXPECT_EQ(c.attr(21, 30), 8);
  EXPECT_EQ(c.attr(21, 29), kLettersAttr);
  EXPECT_EQ(c.attr(5, 53), kLettersAttr);
  EXPECT_TRUE(c.rt().screen().cursor_shape().hidden());
}

TEST(Calculator, MonochromeDisplayShowsTheWindowColourInverse) {
  Calc c;
  c.rt().screen().set_colour_display(false);
  c.type("5");
  EXPECT_EQ(c.attr(8, 40), screen::parse_pair("I", 0));
  EXPECT_EQ(c.attr(11, 41), screen::parse_pair("I", 0));
}

TEST(Calculator, EscLeavesTheScreenColoursAndCursorAsFound) {
  Calc c;
  const ScreenSnapshot before = c.snapshot();
  for (std::string_view script : {"\x1B", "P12+30=M+\x1B", "5M\x1B\x1B"}) {
    SCOPED_TRACE(::testing::Message() << "keys " << script);
    Calc t;
    t.keys(std::vector<int>(script.begin(), script.end()));
    EXPECT_TRUE(t.run([](Runtime& r) { POPCALC(r, false); }));
    EXPECT_EQ(t.snapshot(), before);
  }
  Calc moved;
  moved.keys({"Home", "5", "End", "Left", "Up", "Esc"});
  EXPECT_TRUE(moved.run([](Runtime& r) { POPCALC(r, false); }));
  EXPECT_EQ(moved.snapshot(), before);
}

// The hot-key arguments as the keyboard service passes them.
const std::vector<Value> kHotKeyArgs = {Value::character("MENU"), Value::number(1),
                                        Value::character("SEL")};

TEST(Calculator, HotKeyIsGivenBackAndNoOtherHotKeyOpensOnTop) {
  Calc c;
  c.rt().hot_keys().bind(key::kF6, runtime::OperationRef("POPCALC"));
  c.rt().registry().add(
      std::vector<runtime::OperationEntry>{{"CALLME", 0, 3, [](Runtime& r, const runtime::Args&) {
                                              ++r.module_state<int>();
                                              return Value::nil();
                                            }}});
  c.rt().hot_keys().bind(key::kF7, runtime::OperationRef("CALLME"));
  c.keys({"5", "F6", "F7", "F1", "+", "1", "=", "Esc"});
  EXPECT_TRUE(c.run([](Runtime& r) { r.invoke("POPCALC", kHotKeyArgs); }));
  EXPECT_EQ(c.rt().module_state<int>(), 0);  // F7 was never run
  ASSERT_NE(c.rt().hot_keys().find(key::kF6), nullptr);
  EXPECT_EQ(c.rt().hot_keys().find(key::kF6)->name(), "POPCALC");
}

TEST(Calculator, DisplayStartsFromAndLeavesItsValueInAHostsPasteNumber) {
  Calc c;
  c.rt().vars().set_public(PASTE_NO.name, Value::number(12));
  c.keys(key_script({"+", "1", "=", "Esc"}));
  EXPECT_TRUE(c.run([](Runtime& r) { POPCALC(r, false); }));
  EXPECT_EQ(c.rt().vars().get(PASTE_NO).as_double(), 13);

  // PASTE: into a numeric variable by name, else typed into the field.
  c.rt().vars().set_public("AMOUNT", Value::number(0));
  PASTE(c.rt(), "AMOUNT");
  EXPECT_EQ(c.rt().vars().find("AMOUNT")->as_double(), 13);
  PASTE(c.rt(), "");
  std::string typed;
  while (c.rt().key_waiting()) typed += static_cast<char>(c.rt().inkey(0));
  EXPECT_EQ(typed, "        13");
  c.rt().vars().release(PASTE_NO.name);
  PASTE(c.rt(), "");
  EXPECT_FALSE(c.rt().key_waiting());
}

// The whole desk: F6 and menu choice 2 over the main menu, F6 over an entry field of the
// query builder; the screen each was opened over continues unchanged.
class CalculatorOverTheDeskTest : public ScenarioTest {
 protected:
  CalculatorOverTheDeskTest() : ScenarioTest(whole_desk()) { snap_on(key::kF2); }
  ScreenSnapshot shot(std::size_t i) {
    EXPECT_LT(i, snaps().size());
    return i < snaps().size() ? ScreenSnapshot::of(snaps()[i]) : ScreenSnapshot{};
  }
};

TEST_F(CalculatorOverTheDeskTest, OpensOverTheMainMenuByHotKeyAndByChoice) {
  keys({"F2", "F6", "1", "2", "+", "3", "0", "=", "Esc", "F2"});
  keys({"Down", "Enter", "text:7*6="});  // the script ends in the calculator
  EXPECT_FALSE(run([](Runtime& r) { shell::VORTEL(r); }));
  ASSERT_EQ(snaps().size(), 2u);
  EXPECT_EQ(shot(1), shot(0));
  EXPECT_EQ(cells(8, 32, 16), "         42.0000");
  EXPECT_EQ(cells(11, 32, 19), "R C │ =  7  8  9  -");
}

TEST_F(CalculatorOverTheDeskTest, OpensOverTheNotepadAndTheTextGoesOnWhereItWas) {
  keys({"F4", "text:Total", "Enter", "text:due", "F2", "F6", "P", "5", "*", "4", "=", "PgDn", "Esc",
        "F2", "text:!"});
  EXPECT_FALSE(run([](Runtime& r) { shell::VORTEL(r); }));  // the script ends in the notepad
  ASSERT_EQ(snaps().size(), 2u);
  EXPECT_EQ(shot(1), shot(0));
  EXPECT_FALSE(rt().screen().cursor_shape().hidden());
  EXPECT_EQ(cells(2, 1, 4), "due!");
  EXPECT_NE(printer().bytes().find("20 ="), std::string::npos);  // the calculator was open
}

TEST_F(CalculatorOverTheDeskTest, OpensOverAnEntryFieldOfTheQueryBuilder) {
  start_desk(rt());
  rt().hot_keys().bind(key::kF6, runtime::OperationRef("POPCALC"));
  table::Workspace& ws = rt().tables();
  const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 20, 0}, {"AGE", 'N', 3, 0}};
  ASSERT_TRUE(ws.create("people", fields));
  ws.close();
  keys({"Enter", "F10", "Enter", "Down", "Down", "Enter"});  // AGE Greater than
  keys({"text:3", "F2", "F6", "Home", "7", "*", "6", "=", "End", "Esc", "F2", "text:0", "F2"});
  run([](Runtime& r) { datafiles::QUERYFILES(r); });
  ASSERT_EQ(snaps().size(), 3u);
  EXPECT_EQ(shot(1), shot(0));
  EXPECT_NE(shot(2).rows, shot(0).rows);  // the field goes on taking keys
}

}  // namespace
}  // namespace vortel::calculator
