// The toolkit's operations called by name: argument counts, the conversion of the
// arguments, and what each gives back.
#include <gtest/gtest.h>

#include "tests/toolkit/toolkit_fixture.h"

namespace vortel::toolkit {
namespace {

TEST_F(ToolkitTest, EveryOperationIsRegistered) {
  for (std::string_view name :
       {"SETATTR", "SWAPCURS", "CURS_TOP", "CURS_BOT", "NEWCURS", "EXBOX", "BOXTYPE", "YES_NO",
        "ERR_MSG", "WAITON", "WAITOFF", "CENTER", "STRPAD", "CLRSCR", "CLEARIT", "DATEST",
        "DATEWORD", "ADD_REC", "PRINTOK"})
    EXPECT_TRUE(rt().registry().contains(name)) << name;
}

TEST_F(ToolkitTest, ArgumentCountsAreHonoured) {
  struct Case {
    std::string_view name;
    std::size_t count;
  };
  // Counts on either side of what is accepted: EXBOX takes six and nine arguments elsewhere in
  // these tests, so five and ten are refused.
  const Case refused[] = {{"SETATTR", 4}, {"NEWCURS", 1}, {"SWAPCURS", 1}, {"EXBOX", 5},
                          {"EXBOX", 10},  {"STRPAD", 1},  {"CENTER", 1},   {"BOXTYPE", 0}};
  for (const Case& c : refused) {
    SCOPED_TRACE(::testing::Message() << c.name << " with " << c.count);
    const std::vector<Value> args(c.count, Value::number(1));
    EXPECT_THROW(call(c.name, args), runtime::PlatformFailure);
  }
}

// Takes doubles, so that fractions and values beyond the integer range reach the conversion
// unchanged.
std::vector<Value> numbers(std::initializer_list<double> values) {
  std::vector<Value> args;
  for (double v : values) args.push_back(Value::number(v));
  return args;
}

TEST_F(ToolkitTest, NativeArgumentsAreIntegersOfWhichTheLowEightBitsCount) {
  call("SETATTR", numbers({0, 0, 0, 1, 264}));  // 264 is 8
  EXPECT_EQ(attr(0, 0), 0x08);
  // Top 1.9 and bottom 1.2 both become 1. Rounding would give top 2 above bottom 1, which SETATTR
  // refuses, and nothing would be painted.
  call("SETATTR", numbers({1.9, 0, 1.2, 0, 0x4E}));  // fractions dropped: row 1 only
  EXPECT_EQ(attr(1, 0), 0x4E);
  EXPECT_EQ(attr(2, 0), kFilledAttr);
  const ScreenSnapshot before = snapshot();
  call("SETATTR", numbers({-1, 0, 3, 3, 0x4E}));  // -1 is 255: refused
  EXPECT_EQ(snapshot(), before);
  // Such a value fits no C++ integer type, and casting it directly would be undefined behaviour.
  // It is a multiple of 256, so every argument becomes 0 and cell (0, 0) is painted with attribute
  // 0.
  call("SETATTR", numbers({1e300, 1e300, 1e300, 1e300, 1e300}));  // low bits all 0
  EXPECT_EQ(attr(0, 0), 0x00);

  call("NEWCURS", numbers({288, 7}));
  EXPECT_EQ(call("CURS_TOP", {}), Value::number(32));
  EXPECT_EQ(call("CURS_BOT", {}), Value::number(7));
  call("SWAPCURS", {});
  EXPECT_EQ(call("CURS_TOP", {}), Value::number(0));
}

TEST_F(ToolkitTest, BoxesByName) {
  EXPECT_EQ(call("BOXTYPE", numbers({2})).text(), "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ");
  // The fraction is not dropped here: 1.5 matches no box number and gives the blank string, not
  // that of box 1.
  EXPECT_EQ(call("BOXTYPE", numbers({1.5})).text(), std::string(9, ' '));

  std::vector<Value> args = numbers({5, 10, 9, 30, 2, 0});
  EXPECT_EQ(call("EXBOX", args), Value::logical(true));
  // Cell (6, 31) is the topmost cell a shadow would darken, one row below the top and just right
  // of the box.
  EXPECT_EQ(attr(6, 31), kFilledAttr);  // six arguments: no shadow
  args.push_back(Value::character(""));
  args.push_back(Value::logical(true));
  args.push_back(Value::character("Fields"));
  call("EXBOX", args);
  EXPECT_EQ(attr(6, 31), 0x08);
  // Column 10 + 20/2 - 6/2 = 17.
  EXPECT_EQ(cells(5, 17, 6), "Fields");
  EXPECT_THROW(call("EXBOX", numbers({5, 10, 9, 30, 2, 0, 1})), runtime::PlatformFailure);
}

TEST_F(ToolkitTest, TextAndDatesByName) {
  EXPECT_EQ(call("STRPAD", {Value::character("ab"), Value::number(4)}).text(), "ab  ");
  // Row 2.7 becomes row 2, and three letters centred on 80 columns start at 38.5, cut to 38.
  EXPECT_EQ(call("CENTER", {Value::number(2.7), Value::character("abc")}).text(), "");
  EXPECT_EQ(cells(2, 38, 3), "abc");
  EXPECT_EQ(call("DATEST", {Value::date(Date::empty())}).text(), "        ");
  EXPECT_EQ(call("DATEWORD", {}).text(), "December 22, 2026");
  // A character argument is read as month, day and two-digit year, here in the 1900s.
  EXPECT_EQ(call("DATEWORD", {Value::character("04/05/89")}).text(), "April 5, 1989");
  EXPECT_EQ(call("DATEWORD", {Value::date(*Date::from_ymd(1990, 3, 3))}).text(), "March 3, 1990");
  EXPECT_THROW(call("DATEWORD", numbers({3})), runtime::PlatformFailure);

  const ScreenSnapshot before = snapshot();
  EXPECT_EQ(call("CLRSCR", numbers({1.5})).text(), "");  // no pattern of that number
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(call("CLEARIT", numbers({0, 0, 0, 79})).text(), "");
  EXPECT_EQ(row(0), "");
}

TEST_F(ToolkitTest, DialogsByName) {
  // The keys are scripted before each call because the dialog waits for one before it returns.
  keys({"n"});
  EXPECT_EQ(call("YES_NO", {Value::character("Delete this record")}), Value::logical(false));
  keys({"x"});
  EXPECT_EQ(call("ERR_MSG", {Value::character("Oops"), Value::character(""), Value::character(""),
                             Value::logical(false)}),
            Value::logical(true));
  // The fourth argument, .F., turned the sound off.
  EXPECT_TRUE(tones().empty());
  EXPECT_EQ(call("WAITON", {Value::character("Searching")}), Value::logical(true));
  EXPECT_EQ(call("WAITOFF", {}), Value::logical(true));
  EXPECT_EQ(call("ADD_REC", {}), Value::logical(false));  // no table open

  // Any argument, even .F., asks PRINTOK for line output.
  EXPECT_EQ(call("PRINTOK", {Value::logical(false)}), Value::logical(true));
  EXPECT_TRUE(rt().echoing_to_printer());
  EXPECT_FALSE(rt().routed_to_printer());
  // Echo is switched off first, so that the two ways of printing are checked apart; the last line
  // likewise undoes the routing.
  rt().echo_to_printer(false);
  EXPECT_EQ(call("PRINTOK", {}), Value::logical(true));
  EXPECT_TRUE(rt().routed_to_printer());
  rt().route_to_printer(false);
}

}  // namespace
}  // namespace vortel::toolkit
