// The hook that runs while the desk waits for a key: when it runs (each pause of a wait,
// hot-key-aware or direct, timed or not; never on a mere look), that it is not run from
// inside itself, and how the real terminal's wait slices its time for it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "platform/term/terminal.h"
#include "tests/support/scenario.h"

namespace vortel::runtime {
namespace {

using testing::ScenarioTest;

TEST_F(ScenarioTest, TheWhileWaitingHookRunsAtEachPauseOfAWait) {
  int runs = 0;
  rt().set_while_waiting([&](Runtime&) { ++runs; }, 5);
  terminal().add_keys({key::kNone, 'a', key::kNone, key::kNone, 'b', key::kNone, key::kNone});
  EXPECT_EQ(rt().wait_key(), 'a');
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(rt().inkey(std::nullopt), 'b');
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(rt().inkey(0.0), key::kNone);  // a look does not wait
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(rt().inkey(2.0), key::kNone);  // the pause is the time-out
  EXPECT_EQ(runs, 4);
  rt().set_while_waiting({}, 0);
  terminal().add_keys({key::kNone, 'c'});
  EXPECT_EQ(rt().wait_key(), 'c');
  EXPECT_EQ(runs, 4);
}

TEST_F(ScenarioTest, TheWhileWaitingHookIsNotRunFromInsideItself) {
  int runs = 0;
  std::vector<int> read_inside;
  rt().set_while_waiting(
      [&](Runtime& r) {
        ++runs;
        r.screen().say(0, 0, "inside");
        read_inside.push_back(r.inkey(std::nullopt));
        r.screen().say(0, 0, "      ");
      },
      5);
  terminal().add_keys({key::kNone, key::kNone, 'x', 'y'});
  EXPECT_EQ(rt().wait_key(), 'y');
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(read_inside, std::vector<int>{'x'});
  // The screen is shown again once the hook is done.
  ASSERT_TRUE(terminal().last_shown().has_value());
  EXPECT_EQ(terminal().last_shown()->row_text(0).substr(0, 6), "      ");
}

// A terminal whose reads time out a few times before a key comes.
class SlowTerminal : public term::HeadlessTerminal {
 public:
  int read_key(std::optional<double> timeout) override {
    slices.push_back(timeout);
    return --quiet < 0 ? 'k' : key::kNone;
  }
  int quiet = 3;
  std::vector<std::optional<double>> slices;
};

TEST(RealTerminalWait, WaitsInSlicesAndRunsTheHookAfterEach) {
  SlowTerminal t;
  int runs = 0;
  EXPECT_EQ(t.term::Terminal::read_key_while(std::nullopt, 0.5, [&] { ++runs; }), 'k');
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(t.slices, (std::vector<std::optional<double>>(4, 0.5)));
  t.slices.clear();
  t.quiet = 3;
  EXPECT_EQ(t.term::Terminal::read_key_while(0.0, 0.5, [&] { ++runs; }), key::kNone);
  EXPECT_EQ(runs, 3);  // a look runs nothing
  EXPECT_EQ(t.slices, (std::vector<std::optional<double>>{0.0}));
}

}  // namespace
}  // namespace vortel::runtime
