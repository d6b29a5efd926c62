// `&name` substitution: outside string literals only, never scanned again, and never
// with text that came from table data or an entry field.
#include <gtest/gtest.h>

#include "tests/platform/expr/expr_fixture.h"

namespace vortel::expr::testing {
namespace {

using Macros = ExprTest;

TEST_F(Macros, Substitution) {
  ctx.variables["FLD"] = Value::character("CITY");
  ctx.variables["INNER"] = Value::character("&FLD");
  constexpr struct {
    std::string_view text, expanded;
  } kCases[] = {
      {"&FLD = 'BOSTON'", "CITY = 'BOSTON'"},
      {"&fld. + 'x'", "CITY + 'x'"},
      {"'&FLD' + &FLD", "'&FLD' + CITY"},
      {"[&FLD] + \"&FLD\"", "[&FLD] + \"&FLD\""},
      {"&INNER", "&FLD"},  // not scanned again
      {"a & b", "a & b"},
      {"AT('&', &FLD)", "AT('&', CITY)"},
      {"'unterminated &FLD", "'unterminated &FLD"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(expand_macros(c.text, ctx), c.expanded);
  }
  EXPECT_EQ(select(expand_macros("&FLD = 'SALEM'", ctx)), (std::vector<int>{2, 5}));
}

TEST_F(Macros, Refusals) {
  ctx.variables["NUM"] = Value::number(1);
  ctx.variables["TYPED"] = Value::character("AGE > 0", Origin::kData);
  // A value taken from the table keeps its origin through evaluation and variables.
  ctx.variables["FROMROW"] = eval("TRIM(CITY) + ' = CITY'");
  constexpr struct {
    std::string_view text, message;
  } kCases[] = {
      {"&NOPE", "Variable does not exist: NOPE"},
      {"&NUM", "Type mismatch: &NUM"},
      {"&TYPED", "Macro refused: TYPED holds data, not expression text"},
      {"1 + &FromRow", "Macro refused: FROMROW holds data, not expression text"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    try {
      expand_macros(c.text, ctx);
      ADD_FAILURE() << "no error";
    } catch (const EvalError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// TYPE() compiles its argument; text from a table is never compiled.
TEST_F(Macros, TypeRefusesData) {
  row = 0;
  ctx.variables["CODE"] = Value::character("AGE");
  EXPECT_EQ(shown("TYPE(CODE)"), "N");
  MemTable t{{{"TXT", 'C', 3}, {"AGE", 'N', 2}}};
  t.add({"AGE", "5"});
  ctx.table = &t;
  EXPECT_EQ(display(compile("TYPE('AGE')", ctx)->evaluate({&ctx, t.record(0)})), "N");
  EXPECT_EQ(display(compile("TYPE(TXT)", ctx)->evaluate({&ctx, t.record(0)})), "U");
}

}  // namespace
}  // namespace vortel::expr::testing
