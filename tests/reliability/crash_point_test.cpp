// Crash points: each operation runs in a child process that is killed (SIGKILL) right
// before its k-th change to the file system, for every k. After each kill the table is
// reopened and must hold every step the child had seen acknowledged, and at most the one
// step in flight besides, whole: no record lost, changed or counted half, every rewrite
// old or new, the engine's check and vortel-db check clean, no work file left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/core/text.h"
#include "platform/table/table_error.h"
#include "tests/e2e/tmux_driver.h"
#include "tests/reliability/fixture.h"
#include "tests/support/faulty_env.h"
#include "tests/support/kill_point.h"
#include "tests/support/temp_dir.h"

namespace vortel::reliability {
namespace {

using table::Table;
using table::Workspace;
using testing::FaultyEnv;
using testing::TempDir;

std::string vortel_db_check(const std::string& dir, bool indexed) {
  std::vector<std::string> argv{testing::program_path("vortel-db"), "check", dir + "/t"};
  if (indexed) argv.push_back(dir + "/t");
  int status = -1;
  std::string out = testing::run_command(argv, &status);
  if (status != 0 && out.empty()) out = "exit status " + std::to_string(status);
  return out;
}

// Kills a child before each change of the trace in turn and checks what it left.
void sweep(const Trace& trace) {
  SCOPED_TRACE(trace.name);
  TempDir dir;
  files::Env& posix = files::Env::posix();
  make_table(posix, dir.path(), trace.memo, trace.indexed, trace.rows);
  const Files before = read_dir(dir.path());

  // The states a reader may find: after 0, 1, ... steps.
  std::vector<Contents> states;
  states.push_back(reopen(posix, dir.path(), trace.indexed).rows);
  int changes = 0;
  for (std::size_t n = 1; n <= trace.steps.size(); ++n) {
    write_dir(dir.path(), before);
    Trace part = trace;
    part.steps.resize(n);
    FaultyEnv counting(posix);
    run_steps(counting, dir.path(), part, [](int) {});
    changes = counting.changes();
    const Reopened r = reopen(posix, dir.path(), trace.indexed);
    ASSERT_TRUE(r.opened) << r.error;
    states.push_back(r.rows);
  }
  ASSERT_GT(changes, 0);

  int violations = 0;
  for (int k = 1; k <= changes; ++k) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes));
    write_dir(dir.path(), before);
    int ack_pipe[2];
    ASSERT_EQ(::pipe(ack_pipe), 0);
    // The child tells each step it has seen acknowledged, one byte a step; a few steps fit
    // the pipe, read once the child is gone.
    FaultyEnv env(posix);
    const ::testing::AssertionResult killed = testing::killed_before_change(env, k, [&] {
      ::close(ack_pipe[0]);
      run_steps(env, dir.path(), trace, [&](int step) {
        const char b = static_cast<char>(step);
        if (::write(ack_pipe[1], &b, 1) != 1) ::_exit(3);
      });
    });
    ::close(ack_pipe[1]);
    int acknowledged = 0;
    char b = 0;
    while (::read(ack_pipe[0], &b, 1) == 1) acknowledged = b;
    ::close(ack_pipe[0]);
    ASSERT_TRUE(killed);

    bool bad = false;
    const Reopened r = reopen(posix, dir.path(), trace.indexed);
    if (!r.opened) {
      ADD_FAILURE() << "cannot reopen: " << r.error;
      bad = true;
    } else {
      const bool as_acknowledged = r.rows == states[acknowledged];
      const bool with_next = static_cast<std::size_t>(acknowledged) + 1 < states.size() &&
                             r.rows == states[acknowledged + 1];
      if (!as_acknowledged && !with_next) {
        ADD_FAILURE() << acknowledged << " steps acknowledged, found "
                      << ::testing::PrintToString(r.rows);
        bad = true;
      }
      for (const std::string& p : r.problems) {
        ADD_FAILURE() << p;
        bad = true;
      }
      for (const std::string& w : r.warnings)
        if (w.find("was rebuilt") == std::string::npos) {
          ADD_FAILURE() << "note on opening: " << w;
          bad = true;
        }
    }
    for (const std::string& w : work_files(posix, dir.path())) {
      ADD_FAILURE() << "work file left after the next open: " << w;
      bad = true;
    }
    const std::string found = vortel_db_check(dir.path(), trace.indexed);
    if (!found.empty()) {
      ADD_FAILURE() << "vortel-db check: " << found;
      bad = true;
    }
    if (bad) ++violations;
  }
  tally("crash points tried", changes);
  tally("crash point violations", violations);
}

// One test per operation, so that ctest runs them side by side.
class CrashPoints : public ::testing::TestWithParam<int> {};

TEST_P(CrashPoints, EveryChangeOfTheOperation) {
  sweep(engine_traces().at(static_cast<std::size_t>(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Engine, CrashPoints,
                         ::testing::Range(0, static_cast<int>(engine_traces().size())));

class LongCrashPoints : public ::testing::TestWithParam<int> {};

// The first steps of each long run: a child per point costs a process start and syncs.
TEST_P(LongCrashPoints, EveryChangeOfTheRun) {
  Trace trace = long_traces().at(static_cast<std::size_t>(GetParam()));
  if (trace.steps.size() > 12) trace.steps.resize(12);
  sweep(trace);
}

INSTANTIATE_TEST_SUITE_P(Long, LongCrashPoints,
                         ::testing::Range(0, static_cast<int>(long_traces().size())));

}  // namespace
}  // namespace vortel::reliability
