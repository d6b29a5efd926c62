// Text read from a file (a stored filter, an index key) compiles only to conditions that
// compute: every condition the query builder writes still works, while calls of named
// operations, text that compiles further text, deep nesting and huge texts are refused
// before anything runs.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/expr/expr_fixture.h"

namespace vortel::expr::testing {
namespace {

using FileText = ExprTest;

std::vector<int> select_from_file(TestContext& ctx, MemTable& people, std::string_view text) {
  ProgramPtr p = compile(text, ctx, TextFrom::kFile);
  std::vector<int> found;
  for (std::size_t i = 0; i < people.count(); ++i)
    if (p->test({&ctx, people.record(i)})) found.push_back(static_cast<int>(i + 1));
  return found;
}

std::string file_error(TestContext& ctx, std::string_view text) {
  try {
    compile(text, ctx, TextFrom::kFile);
  } catch (const EvalError& e) {
    return e.what();
  }
  return "(no error)";
}

// The forms the query builder writes: fields, comparisons, ctod(), AT(), SOUNDEX(),
// negated logicals, groups joined by .AND. and .OR.
TEST_F(FileText, BuilderFiltersStillWork) {
  const struct {
    std::string_view text;
    std::vector<int> records;
  } kCases[] = {
      {"NAME = 'SMITH'", {1}},
      {"AGE>30", {1, 3, 4, 6}},
      {"BORN<ctod('01/01/80')", {3, 4, 6}},
      {"AT(\"BOSTON\", CITY) > 0", {1, 3}},
      {"SOUNDEX(NAME) = SOUNDEX('SMITH')", {1, 2}},
      {"MEMBER", {1, 3, 5}},
      {"! MEMBER", {2, 4, 6}},
      {"MEMBER .AND. (AGE>40 .OR. (CITY = 'SALEM'))", {1, 5}},
      {"UPPER(CITY) = 'BOSTON' .AND. DTOS(BORN) > '1900' .AND. .NOT. DELETED()", {1, 3}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(select_from_file(ctx, people, c.text), c.records);
  }
  // A long chain of conditions is not nesting.
  std::string chain = "AGE > 0";
  for (int i = 0; i < 100; ++i) chain += " .AND. AGE > 0";
  EXPECT_EQ(select_from_file(ctx, people, chain), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(FileText, RefusedBeforeAnythingRuns) {
  int calls = 0;
  ctx.functions["OPENSCREEN"] = [&](std::span<const Value>) {
    ++calls;
    return Value::logical(true);
  };
  ctx.variables["CODE"] = Value::character("OPENSCREEN()");
  const std::string big(kFileMaxText + 1, 'x');
  constexpr int kTooDeep = kFileMaxNesting + 1;
  const struct {
    std::string text, message;
  } kCases[] = {
      {"OPENSCREEN()", "Function OPENSCREEN not allowed in stored text"},
      {"NAME = 'A' .OR. openscreen()", "Function OPENSCREEN not allowed in stored text"},
      {"IIF(MEMBER, OPENSCREEN(), .F.)", "Function OPENSCREEN not allowed in stored text"},
      {"TYPE(CODE) = 'L'", "Function TYPE not allowed in stored text"},
      {"NOFUNC(1)", "Function NOFUNC not allowed in stored text"},
      {std::string(kTooDeep, '(') + "AGE>1" + std::string(kTooDeep, ')'), "Expression too complex"},
      {[] {
         std::string s;
         for (int i = 0; i < kTooDeep; ++i) s += "UPPER(";
         return s + "NAME" + std::string(kTooDeep, ')') + " = 'A'";
       }(),
       "Expression too complex"},
      {std::string(kTooDeep, '-') + "AGE < 0", "Expression too complex"},
      {"NAME = '" + std::string(kFileMaxText - 20, 'x') + "'", "(no error)"},
      {"NAME = '" + big + "'", "Expression too long: more than 65536 characters"},
      {"NAME = '" + std::string(kFileMaxText - 9, 'x') + "'" + std::string(8, ' '),
       "Expression too long: more than 65536 characters"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(file_error(ctx, c.text), c.message);
  }
  EXPECT_EQ(calls, 0);
  // Within the bounds it compiles, and text from our own code keeps its freedom.
  EXPECT_EQ(file_error(ctx, std::string(kFileMaxNesting - 1, '(') + "AGE>1" +
                                std::string(kFileMaxNesting - 1, ')')),
            "(no error)");
  EXPECT_TRUE(compile("OPENSCREEN()", ctx)->evaluate(frame()).as_bool());
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vortel::expr::testing
