// What the browser and the memo editor take from a callback's answer: a callback called by
// name may answer anything an expression gives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ui/browser.h"
#include "platform/ui/memo_editor.h"

namespace vortel::ui {
namespace {

TEST(CallbackResults, AnyAnswerStandsForAResult) {
  struct Case {
    const char* what;
    Value answer;
    int browse;  // the browser's result
    int memo;    // the memo editor's
  };
  const double huge = 1e300;
  const Case cases[] = {
      {"a result", Value::number(3), 3, 3},
      {"a fraction, cut", Value::number(2.9), 2, 2},
      {"below zero, cut toward it", Value::number(-0.5), 0, 0},
      {"a number no result stands for", Value::number(99), 99, 99},
      {"too large for any", Value::number(huge), code(BrowseResult::kGoOn),
       code(MemoResult::kIgnore)},
      {"too small for any", Value::number(-huge), code(BrowseResult::kGoOn),
       code(MemoResult::kIgnore)},
      {"not a number", Value::number(std::numeric_limits<double>::quiet_NaN()),
       code(BrowseResult::kGoOn), code(MemoResult::kIgnore)},
      {"no number at all", Value::character("0"), code(BrowseResult::kGoOn),
       code(MemoResult::kDefault)},
      {"nothing", Value::nil(), code(BrowseResult::kGoOn), code(MemoResult::kDefault)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code(browse_result(c.answer)), c.browse) << c.what;
    EXPECT_EQ(code(memo_result(c.answer)), c.memo) << c.what;
  }
}

}  // namespace
}  // namespace vortel::ui
