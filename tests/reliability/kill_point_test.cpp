// The crash point by a real kill counts only a child that died at its point: work that
// ends first (it returned or threw) is a failure, so a sweep never judges a point the work
// did not reach; the point is counted from the layer's changes when it is set.
#include "tests/support/kill_point.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {

TEST(KillPoint, OnlyADeathAtThePointCounts) {
  TempDir dir;
  FaultyEnv env(files::Env::posix());
  const auto three_changes = [&] {
    for (int i = 0; i < 3; ++i) (void)env.sync_dir(dir.path());
  };
  EXPECT_TRUE(killed_before_change(env, 1, three_changes));
  EXPECT_TRUE(killed_before_change(env, 3, three_changes));
  EXPECT_FALSE(killed_before_change(env, 4, three_changes));  // it finished first
  EXPECT_FALSE(killed_before_change(env, 1, [] { throw std::runtime_error("refused"); }));
  // Changes made before the point is set do not count towards it; the child's stay its own.
  (void)env.sync_dir(dir.path());
  (void)env.sync_dir(dir.path());
  EXPECT_TRUE(killed_before_change(env, 3, three_changes));
  EXPECT_FALSE(killed_before_change(env, 4, three_changes));
  EXPECT_EQ(env.changes(), 2);
}

}  // namespace
}  // namespace vortel::testing
