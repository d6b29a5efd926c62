// Bad text gives an EvalError with a message for the user, never a crash: unbalanced
// text, unknown names and functions, type mismatches, nesting without end, any bytes.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/platform/expr/expr_fixture.h"

namespace vortel::expr::testing {
namespace {

using Errors = ExprTest;

TEST_F(Errors, MessagesForTheUser) {
  // The type of a variable is known only at evaluation, so the TEXTVAR cases fail there and not in
  // compile(); error_of() does both steps and gives the message either way.
  ctx.variables["TEXTVAR"] = Value::character("a");
  // Where a text has two faults, the table fixes which one is told: F(1,) reports the stray ")"
  // and not the unknown function F. 1 < 2 < 3 fails because the first comparison leaves a logical
  // to compare with a number.
  constexpr struct {
    std::string_view text, message;
  } kCases[] = {
      {"(1 + 2", "Unbalanced parentheses"},
      {"1 + 2)", "Unbalanced parentheses"},
      {"SUBSTR('abc', 1", "Unbalanced parentheses"},
      {"'abc", "Unterminated string"},
      {"[abc", "Unterminated string"},
      {"NOFUNC(1)", "Function NOFUNC does not exist"},
      {"1 + 'a'", "Type mismatch"},
      {"NAME + AGE", "Type mismatch"},
      {"AGE .AND. .T.", "Type mismatch"},
      {"! AGE", "Type mismatch"},
      {"-NAME", "Type mismatch"},
      {"BORN + BORN", "Type mismatch"},
      {"AGE = '30'", "Type mismatch"},
      {"1 < 2 < 3", "Type mismatch"},
      {"SUBSTR(1, 2)", "Argument error: SUBSTR()"},
      {"SUBSTR('a')", "Wrong number of arguments: SUBSTR()"},
      {"DATE(1)", "Wrong number of arguments: DATE()"},
      {"MAX(1, 'a')", "Argument error: MAX()"},
      {"1 +", "Syntax error: incomplete expression"},
      {"1 2", "Syntax error at \"2\""},
      {"F(1,)", "Syntax error at \")\""},
      {"@", "Syntax error at \"@\""},
      {"&fld", "Syntax error at \"&\""},
      {".X.", "Syntax error at \".\""},
      {"NOBODY->NAME", "Field does not exist: NOBODY->NAME"},
      {"NOSUCHVAR", "Variable does not exist: NOSUCHVAR"},
      {"TEXTVAR + 1", "Type mismatch"},
      {"TEXTVAR .AND. .T.", "Type mismatch"},
      {"1 / 0", "Division by zero"},
      {"MOD(1, 0)", "Division by zero"},
      {"AGE % 0", "Division by zero"},
      {"REPLICATE('ab', 1000000)", "String too long"},
      {"SPACE(2000000)", "String too long"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of(c.text), c.message);
  }
}

TEST_F(Errors, NestingHasABound) {
  // Each text goes deep by another route: parentheses, prefix operators, a long chain of additions
  // and nested calls. The chain has no brackets and is refused all the same, so the bound is not
  // just a count of open parentheses.
  const std::string deep[] = {
      std::string(10000, '(') + "1" + std::string(10000, ')'),
      std::string(10000, '-') + "1",
      std::string(10000, '!') + ".T.",
      [] {
        std::string s = "AGE";
        for (int i = 0; i < 10000; ++i) s += "+AGE";
        return s;
      }(),
      [] {
        std::string s;
        for (int i = 0; i < 10000; ++i) s += "UPPER(";
        return s + "'a'" + std::string(10000, ')');
      }(),
  };
  for (const auto& text : deep) {
    // The texts have over ten thousand characters, so only the start goes into the trace.
    SCOPED_TRACE(text.substr(0, 12));
    EXPECT_EQ(error_of(text), "Expression too complex");
  }
  // Nesting within the bound is fine.
  EXPECT_EQ(shown(std::string(100, '(') + "1" + std::string(100, ')')), "         1");
}

// TYPE() of text naming itself cannot recurse without end.
TEST_F(Errors, TypeOfItself) {
  ctx.variables["SELF"] = Value::character("TYPE(SELF)");
  // TYPE() compiles the value of SELF, which is again TYPE(SELF), and answers with the type of
  // that expression. TYPE() itself gives text, hence C.
  EXPECT_EQ(shown("TYPE(SELF)"), "C");
}

// Any bytes at all: compiling and evaluating either works or gives an EvalError.
TEST_F(Errors, GarbageNeverCrashes) {
  constexpr std::string_view kPieces[] = {
      "(",     ")",          "'",       "\"",    "[",     "]",    ",",        ".",
      ".T.",   ".AND.",      ".OR.",    ".NOT.", "!",     "-",    "+",        "*",
      "/",     "^",          "%",       "$",     "=",     "==",   "<",        ">=",
      "->",    "1",          "0",       ".5",    "NAME",  "AGE",  "BORN",     "MEMBER",
      "NOTES", "X",          "SUBSTR(", "IIF(",  "TYPE(", "STR(", "CTOD(",    "SOUNDEX(",
      "AT(",   "REPLICATE(", "&",       "\x01",  "\xFF",  " ",    "PEOPLE->", "M->",
  };
  // A fixed seed gives the same texts in each run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  int compiled = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // The low bits of such a generator repeat after short cycles, so the upper 16 are used. They
    // are at most 65535, so the cast cannot go negative and the length is 1 to 12.
    const int length = 1 + static_cast<int>(next() >> 16) % 12;
    for (int k = 0; k < length; ++k) text += kPieces[(next() >> 16) % std::size(kPieces)];
    try {
      ProgramPtr p = compile(text, ctx);
      ++compiled;
      p->evaluate(frame());
      std::string out;
      p->append_text(frame(), out);
    } catch (const EvalError&) {
    }
  }
  // Guards the test itself: if compile() refused each text, the loop would pass without evaluating
  // anything.
  EXPECT_GT(compiled, 0);
  // The string is built with a length of one, so byte 0 is a real one-character text and not an
  // empty one.
  for (int b = 0; b < 256; ++b) {
    try {
      compile(std::string(1, static_cast<char>(b)), ctx)->evaluate(frame());
    } catch (const EvalError&) {
    }
  }
}

}  // namespace
}  // namespace vortel::expr::testing
