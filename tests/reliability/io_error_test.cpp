// I/O errors: every change of each operation fails in turn, once with EIO and from then on
// with ENOSPC (a disk that errs, then is full). The operation must never report success
// for a step that did not reach the files, the steps acknowledged before must stay, and no
// descriptor or lock may be left behind.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/files/mem_env.h"
#include "tests/reliability/fixture.h"
#include "tests/support/faulty_env.h"
#include "tests/support/temp_dir.h"

namespace vortel::reliability {
namespace {

using testing::FaultyEnv;
using testing::TempDir;

int open_descriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// On the real file system (descriptors counted) or, for the long runs, in memory, where
// a lock left behind shows as a refused reopen.
void sweep(const Trace& trace, bool in_memory) {
  SCOPED_TRACE(trace.name);
  TempDir dir;
  files::MemEnv mem;
  files::Env& posix = in_memory ? static_cast<files::Env&>(mem) : files::Env::posix();
  make_table(posix, dir.path(), trace.memo, trace.indexed, trace.rows);
  const Files before = in_memory ? Files{} : read_dir(dir.path());
  std::map<std::string, std::string> mem_before;
  auto names = [&] {
    std::vector<std::string> out;
    for (const files::DirEntry& e : std::vector<files::DirEntry>(mem.list(dir.path()).value()))
      out.push_back(e.name);
    return out;
  };
  if (in_memory)
    for (const std::string& name : names()) mem_before[name] = mem.file(dir.path() + "/" + name);
  auto reset = [&] {
    if (!in_memory) return write_dir(dir.path(), before);
    for (const std::string& name : names()) mem.remove(dir.path() + "/" + name).ignore();
    for (const auto& [name, bytes] : mem_before) mem.set_file(dir.path() + "/" + name, bytes);
  };
  std::vector<Contents> states{reopen(posix, dir.path(), trace.indexed).rows};
  int changes = 0;
  for (std::size_t n = 1; n <= trace.steps.size(); ++n) {
    reset();
    Trace part = trace;
    part.steps.resize(n);
    FaultyEnv counting(posix);
    run_steps(counting, dir.path(), part, [](int) {});
    changes = counting.changes();
    states.push_back(reopen(posix, dir.path(), trace.indexed).rows);
  }

  int cases = 0, violations = 0;
  for (int k = 1; k <= changes; ++k) {
    SCOPED_TRACE("change " + std::to_string(k) + " of " + std::to_string(changes) + " fails");
    reset();
    const int descriptors = open_descriptors();
    int acknowledged = 0;
    bool finished = false;
    {
      FaultyEnv env(posix);
      env.fail_from(k, EIO, ENOSPC);
      try {
        run_steps(env, dir.path(), trace, [&](int n) { acknowledged = n; });
        finished = true;
      } catch (const std::exception&) {
        // The failure reached the caller: what the desk shows.
      }
    }
    ++cases;
    std::string wrong;
    if (!in_memory && open_descriptors() != descriptors)
      wrong = "descriptors left open: " + std::to_string(open_descriptors() - descriptors);
    const Reopened r = reopen(posix, dir.path(), trace.indexed);
    if (wrong.empty() && !r.opened) wrong = "cannot reopen (a lock left?): " + r.error;
    if (wrong.empty()) {
      // Success is reported only for what is in the files.
      if (finished && r.rows != states.back())
        wrong = "reported done, found " + ::testing::PrintToString(r.rows);
      const bool as_acknowledged = r.rows == states[acknowledged];
      const bool with_next = static_cast<std::size_t>(acknowledged) + 1 < states.size() &&
                             r.rows == states[acknowledged + 1];
      if (wrong.empty() && !as_acknowledged && !with_next)
        wrong = std::to_string(acknowledged) + " steps acknowledged, found " +
                ::testing::PrintToString(r.rows);
      if (wrong.empty() && !r.problems.empty()) wrong = r.problems.front();
    }
    if (!wrong.empty()) {
      ++violations;
      ADD_FAILURE() << wrong;
    }
  }
  tally("I/O error cases", cases);
  tally("I/O error violations", violations);
}

TEST(IoErrors, EveryChangeFailingOnceThenTheDiskFull) {
  for (const Trace& t : engine_traces()) sweep(t, false);
  for (const Trace& t : long_traces()) sweep(t, true);
}

}  // namespace
}  // namespace vortel::reliability
