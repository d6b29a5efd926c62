// The run-time's own behaviour: variables and their frames, named operations and their
// failures, the hot-key-aware wait against the direct poll, output routing and the
// expression bridge.
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/input/keys.h"
#include "tests/support/scenario.h"

namespace vortel::runtime {
namespace {

using testing::ScenarioTest;

// The type is part of the key, so get returns a std::string for HEADING and a double for COUNT
// without a cast at the call.
inline constexpr Var<std::string> kHeading{"HEADING"};
inline constexpr Var<double> kCount{"COUNT"};

// HEADING is public, then hidden by a private of OUTER, which INNER sees as well. As each
// Operation goes out of scope its frame goes too, and the value below shows again.
TEST_F(ScenarioTest, PrivatesAreSeenByCalleesAndGoWithTheirFrame) {
  Vars& vars = rt().vars();
  vars.set_public(kHeading, std::string("public"));
  {
    Operation outer(rt(), "OUTER");
    vars.set_private(kHeading, std::string("outer"));
    // Taken while OUTER is the innermost operation, so this is the number of OUTER's own frame;
    // INNER's is one more.
    const std::size_t outer_frame = vars.depth();
    {
      Operation inner(rt(), "INNER");
      EXPECT_EQ(vars.get(kHeading), "outer");  // dynamic scope
      vars.assign(kCount, 3.0);                // creates a private of INNER
      EXPECT_TRUE(vars.exists(kCount));
      // Which frame a visible variable belongs to.
      EXPECT_EQ(vars.frame_of(kHeading.name), outer_frame);
      EXPECT_EQ(vars.frame_of(kCount.name), outer_frame + 1);
    }
    EXPECT_FALSE(vars.exists(kCount));
    EXPECT_FALSE(vars.frame_of(kCount.name).has_value());
    EXPECT_EQ(vars.get(kHeading), "outer");
  }
  EXPECT_EQ(vars.get(kHeading), "public");
  // Publics live in frame 0, below the frames of all operations.
  EXPECT_EQ(vars.frame_of(kHeading.name), 0u);
  EXPECT_EQ(vars.get_or(kCount, 7.0), 7.0);
}

// Unwinding destroys op before the handler is entered, so the frame and the operation's name are
// both gone by the checks. With no operation open the name is VORTEL.
TEST_F(ScenarioTest, FramesArePoppedWhenAnOperationThrows) {
  try {
    Operation op(rt(), "THROWS");
    rt().vars().set_private(kCount, 1.0);
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(rt().vars().exists(kCount));
  EXPECT_EQ(rt().current_operation(), "VORTEL");
}

TEST_F(ScenarioTest, MissingOrMistypedVariableIsAPlatformFailure) {
  Operation op(rt(), "SHOWIT");
  try {
    (void)rt().vars().get(kHeading);
    // Without this the test would pass when nothing is thrown, since the checks stand only in the
    // handler.
    FAIL() << "no failure";
  } catch (const PlatformFailure& f) {
    EXPECT_EQ(f.operation(), "SHOWIT");
    EXPECT_EQ(f.description(), "Variable does not exist: HEADING");
  }
  rt().vars().set_public(kHeading, std::string("x"));
  // HEADING exists now but holds text, so asking for it as a double must fail and not convert.
  EXPECT_THROW((void)rt().vars().get(Var<double>{"HEADING"}), PlatformFailure);
}

Value echo_args(Runtime&, const Args& args) {
  return Value::number(static_cast<double>(args.count()));
}

TEST_F(ScenarioTest, OperationsAreFoundWithoutRegardToCaseAndMissingOnesFail) {
  // An entry gives the name, the fewest and the most arguments, and the function. With 0 and 3
  // here, calls with two arguments and with none go through, and the call with four further down
  // is refused.
  static constexpr OperationEntry kOps[] = {{"COUNTARGS", 0, 3, echo_args}};
  rt().registry().add(kOps);
  // A name already registered is refused with a logic_error, not silently replaced.
  EXPECT_THROW(rt().registry().add(kOps), std::logic_error);

  const std::vector<Value> two{Value::number(1), Value::character("a")};
  EXPECT_EQ(rt().invoke("countargs", two).as_double(), 2);
  EXPECT_EQ(rt().invoke("CountArgs").as_double(), 0);

  Operation op(rt(), "MENU");
  try {
    rt().invoke("popnote");
    FAIL() << "no failure";
  } catch (const PlatformFailure& f) {
    // rfind from position 0 tests that the text starts this way. The line number after it is left
    // out of the check, so edits that move the call don't break the test.
    EXPECT_EQ(f.text().rfind("Proc MENU line ", 0), 0u) << f.text();
    EXPECT_NE(f.text().find(", POPNOTE does not exist"), std::string::npos) << f.text();
  }
  const std::vector<Value> four(4, Value::number(0));
  EXPECT_THROW(rt().invoke("COUNTARGS", four), PlatformFailure);
}

Value whole_arg(Runtime&, const Args& args) {
  return Value::number(args.integer(0));
}

// The range is the same on both sides of zero: 10^30 is held at 2147483647 and its negative at
// -2147483647, one short of the lowest int.
TEST_F(ScenarioTest, IntegerArgumentsAreTheirWholePartWithinRange) {
  static constexpr OperationEntry kOps[] = {{"WHOLE", 1, 1, whole_arg}};
  rt().registry().add(kOps);
  const struct {
    const char* text;
    double whole;
  } kCases[] = {{"2.9", 2}, {"-2.9", -2}, {"10^30", 2147483647}, {"-(10^30)", -2147483647}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rt().eval(std::string("whole(") + c.text + ")").as_double(), c.whole);
  }
}

// A whole-number variable read back from whatever number it holds: cut toward zero, held
// within int's range, NaN as 0 (never a conversion beyond the range).
TEST_F(ScenarioTest, WholeNumberVariablesAreTheirWholePartWithinRange) {
  constexpr Var<int> kPage{"PAGE"};
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr int kMax = std::numeric_limits<int>::max();
  const struct {
    double held;
    int read;
  } kCases[] = {
      {2.9, 2},          {-2.9, -2},          {-7, -7},    {1e20, kMax}, {-1e20, -kMax},
      {kInf, kMax},      {-kInf, -kMax},      {std::nan(""), 0},
      {2147483647.5, kMax},
  };
  Vars& vars = rt().vars();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.held);
    // Stored under the bare name as a double, so the number goes in whole and it is the typed
    // reads below that cut and limit it.
    vars.set_public(kPage.name, Value::number(c.held));
    EXPECT_EQ(vars.get(kPage), c.read);
    // The variable exists, so the default of 1 must not appear even where the number held is NaN
    // or out of range.
    EXPECT_EQ(vars.get_or(kPage, 1), c.read);
  }
}

// The recording operation is a plain function with no object to keep its results in, hence the
// static list. It outlives a test, so each test using it clears it first.
struct HotKeyLog {
  static inline std::vector<std::vector<Value>> calls;
};

Value record_hot_key(Runtime& rt, const Args& args) {
  HotKeyLog::calls.emplace_back(args.all().begin(), args.all().end());
  // A hot key's own waits may run other hot keys; this one reads one key directly.
  (void)rt.inkey(std::nullopt);
  return Value::nil();
}

// F4 runs HOTONE, whose own read takes the x, and the wait then goes on to return Enter. The
// operation is told who was waiting and for what, both in upper case: "vortel" arrives as VORTEL
// and "sel" as SEL.
TEST_F(ScenarioTest, WaitRunsHotKeysWithTheWaitingContextAndGoesOnWaiting) {
  static constexpr OperationEntry kOps[] = {{"HOTONE", 0, 3, record_hot_key}};
  rt().registry().add(kOps);
  rt().hot_keys().bind(key::kF4, OperationRef("hotone"));
  HotKeyLog::calls.clear();

  keys({"F4", "x", "Enter"});
  Operation op(rt(), "vortel");
  EXPECT_EQ(rt().wait_key("sel"), key::kEnter);
  ASSERT_EQ(HotKeyLog::calls.size(), 1u);
  EXPECT_EQ(HotKeyLog::calls[0][0].text(), "VORTEL");
  EXPECT_GT(HotKeyLog::calls[0][1].as_double(), 0);
  EXPECT_EQ(HotKeyLog::calls[0][2].text(), "SEL");

  // The direct poll sees the bound key as an ordinary key.
  keys({"F4"});
  EXPECT_EQ(rt().inkey(std::nullopt), key::kF4);
  EXPECT_EQ(HotKeyLog::calls.size(), 1u);
}

// The first F4 comes while BROWSER waits on behalf of POPLIST, the second while LISTFORM waits for
// itself. Each x is eaten by the hot key's own read, leaving a and b for the two waits.
TEST_F(ScenarioTest, AServiceWaitingForItsCallerGivesHotKeysTheCallersName) {
  static constexpr OperationEntry kOps[] = {{"HOTTWO", 0, 3, record_hot_key}};
  rt().registry().add(kOps);
  rt().hot_keys().bind(key::kF4, OperationRef("hottwo"));
  HotKeyLog::calls.clear();

  keys({"F4", "x", "a", "F4", "x", "b"});
  Operation list(rt(), "POPLIST");
  {
    Operation browser(rt(), "BROWSER", runtime::Place::kCaller);
    EXPECT_EQ(rt().wait_key(), 'a');
    EXPECT_EQ(rt().current_operation(), "BROWSER");  // failures still name it
    Operation form(rt(), "LISTFORM");  // an operation it calls has its own place again
    EXPECT_EQ(rt().wait_key("name"), 'b');
  }
  ASSERT_EQ(HotKeyLog::calls.size(), 2u);
  EXPECT_EQ(HotKeyLog::calls[0][0].text(), "POPLIST");
  EXPECT_EQ(HotKeyLog::calls[1][0].text(), "LISTFORM");
}

// A push discards keys pushed earlier but not typed ones: 3 replaces 1 and 2, while the typed a is
// still there after it. A look that finds nothing leaves last_key as it was.
TEST_F(ScenarioTest, PushedKeysReplaceWaitingOnesAndComeFirst) {
  keys({"a"});
  rt().push_keys({'1', '2'});
  rt().push_keys({'3'});
  EXPECT_EQ(rt().inkey(std::nullopt), '3');
  EXPECT_EQ(rt().inkey(std::nullopt), 'a');
  EXPECT_EQ(rt().last_key(), 'a');
  EXPECT_EQ(rt().inkey(0.0), key::kNone);
  EXPECT_EQ(rt().last_key(), 'a');

  // A key typed ahead stays after a push, seen by a look or not.
  keys({"b", "c"});
  EXPECT_TRUE(rt().key_waiting());
  rt().push_keys({'4'});
  EXPECT_EQ(rt().inkey(std::nullopt), '4');
  EXPECT_EQ(rt().inkey(std::nullopt), 'b');
  EXPECT_EQ(rt().inkey(std::nullopt), 'c');
}

TEST_F(ScenarioTest, TheStopPollTakesOnlyItsKeyAndLeavesTypedAheadKeysInOrder) {
  keys({"x", "Esc", "y"});
  // A marker value: if a poll that finds no stop key recorded anything, the Alt-P would be gone.
  rt().keys().set_last_key(key::kAltP);
  EXPECT_FALSE(rt().stop_key_waiting(key::kEsc));
  EXPECT_FALSE(rt().stop_key_waiting(key::kEsc));  // the x is looked at, never taken
  EXPECT_EQ(rt().last_key(), key::kAltP);
  EXPECT_EQ(rt().inkey(std::nullopt), 'x');
  // With the x read, Esc is now first in line. The poll takes it and records it as the last key.
  EXPECT_TRUE(rt().stop_key_waiting(key::kEsc));
  EXPECT_EQ(rt().last_key(), key::kEsc);
  rt().push_keys({key::kEsc});  // a pushed key comes first
  EXPECT_TRUE(rt().stop_key_waiting(key::kEsc));
  EXPECT_EQ(rt().inkey(std::nullopt), 'y');
  EXPECT_FALSE(rt().stop_key_waiting(key::kEsc));  // nothing waits
}

// The printer job stays open while either the routing or the echo is on, and ends when the second
// of them is switched off.
TEST_F(ScenarioTest, PositionedOutputGoesToThePrinterAndTheJobEndsWhenRoutedBack) {
  rt().say(3, 5, "screen");
  rt().route_to_printer(true);
  rt().say(2, 4, "paper");
  rt().echo_to_printer(true);
  rt().line_out("line");
  rt().route_to_printer(false);
  EXPECT_TRUE(printer().jobs().empty());  // still echoing
  rt().eject();
  rt().echo_to_printer(false);
  ASSERT_EQ(printer().jobs().size(), 1u);
  // Rows and columns count from 0, so say(2, 4) becomes two line ends, four spaces and the text.
  EXPECT_EQ(printer().jobs()[0], "\r\n\r\n    paper\r\nline\r\n\f");
  EXPECT_EQ(cells(3, 5, 6), "screen");
}

Value twice(Runtime&, const Args& args) {
  return Value::character(args.text(0) + args.text(0));
}

// Names in expressions ignore case, and the parts nest: heading holds ab, UPPER gives AB, twice
// gives ABAB and the join ABAB!.
TEST_F(ScenarioTest, ExpressionTextSeesVariablesAndRegisteredOperations) {
  static constexpr OperationEntry kOps[] = {{"TWICE", 1, 1, twice}};
  rt().registry().add(kOps);
  rt().vars().set_public(kHeading, std::string("ab"));
  EXPECT_EQ(rt().eval("twice(UPPER(heading)) + '!'").text(), "ABAB!");
  EXPECT_TRUE(rt().eval_logical("LEN(heading) = 2"));

  Operation op(rt(), "CHECKIT");
  try {
    (void)rt().eval("nosuchvar + 1");
    FAIL() << "no failure";
  } catch (const PlatformFailure& f) {
    EXPECT_EQ(f.operation(), "CHECKIT");
  }
  EXPECT_THROW((void)rt().eval("nosuchfunc(1)"), PlatformFailure);
  // The sum evaluates well enough but is a number, and eval_logical doesn't turn numbers into true
  // or false.
  EXPECT_THROW((void)rt().eval_logical("1 + 1"), PlatformFailure);
}

// The file is tried twice, at first and after the y, and fails both times; only the N lets the
// failure out to the caller.
TEST_F(ScenarioTest, AFileThatCannotBeOpenedOffersRetry) {
  dir().write("broken.dbf", "not a table");
  keys({"x", "y", "N"});  // x ignored, Y retries, N gives up
  try {
    rt().use("broken");
    FAIL() << "no failure";
  } catch (const PlatformFailure& f) {
    EXPECT_EQ(f.kind(), FailureKind::kFileOpen);
  }
  EXPECT_EQ(row(0), "");  // the prompt row is put back
}

TEST_F(ScenarioTest, ExpressionsSeeTheTextOfATableInAnotherCodePageIn437) {
  {
    const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 10, 0}};
    ASSERT_TRUE(rt().tables().create("people", fields));
    ASSERT_TRUE(rt().tables().current()->append_blank());
    rt().tables().close_all();
  }
  // Written before the table is opened again, so that use finds the code page 1252 for it.
  dir().write("people.cpg", "1252");
  rt().use("people");
  // put_stored takes bytes in the table's own code page: FC is ü in 1252, and the expression must
  // see it as 81, its code in 437. TRIM removes the blanks that pad the ten-wide field.
  ASSERT_TRUE(rt().tables().current()->put_stored(0, "M\xFCller").ok());
  EXPECT_EQ(rt().eval("TRIM(NAME) + '!'").text(), "M\x81ller!");
  rt().tables().close_all();
}

}  // namespace
}  // namespace vortel::runtime
