// A fixture with a small people table in the current work area and helpers that compile
// and evaluate text against it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/expr/test_context.h"

namespace vortel::expr::testing {

class ExprTest : public ::testing::Test {
 protected:
  ExprTest() {
    ctx.table = &people;
    people.add({"SMITH", "BOSTON", "42", "1200.50", "19800501", "T"});
    people.add({"SMYTH", "SALEM", "25", "800.00", "19991231", "F"});
    people.add({"JACKSON", "BOSTONIA", "31", "300.25", "19750115", "T"});
    people.add({"Bob", "boston", "35", "0", "", "F"});
    people.add({"O'BRIEN", "SALEM", "30", "99.99", "20270115", "T"});
    people.add({"JONES", "WORCESTER", "60", "12345.67", "19600704", "F"}, /*deleted=*/true);
    ctx.memos[people.find("NOTES")->offset] = "first line\r\nsecond";
  }

  Frame frame() { return {&ctx, people.count() > row ? people.record(row) : nullptr}; }
  Value eval(std::string_view text) { return compile(text, ctx)->evaluate(frame()); }
  std::string shown(std::string_view text) { return display(eval(text)); }

  // Record numbers (from 1) for which the text holds.
  std::vector<int> select(std::string_view text) {
    ProgramPtr p = compile(text, ctx);
    std::vector<int> found;
    for (std::size_t i = 0; i < people.count(); ++i)
      if (p->test({&ctx, people.record(i)})) found.push_back(static_cast<int>(i + 1));
    return found;
  }

  // The message of the EvalError that compiling and evaluating the text gives.
  std::string error_of(std::string_view text) {
    try {
      eval(text);
    } catch (const EvalError& e) {
      return e.what();
    }
    return "(no error)";
  }

  MemTable people{{{"NAME", 'C', 15},
                   {"CITY", 'C', 10},
                   {"AGE", 'N', 3},
                   {"SALARY", 'N', 8, 2},
                   {"BORN", 'D', 8},
                   {"MEMBER", 'L', 1},
                   {"NOTES", 'M', 10}}};
  TestContext ctx;
  std::size_t row = 0;
};

}  // namespace vortel::expr::testing
