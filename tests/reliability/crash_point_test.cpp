// Crash points: each operation runs in a child process that is killed (SIGKILL) right
// before its k-th change to the file system, for every k. After each kill the table is
// reopened and must hold every step the child had seen acknowledged, and at most the one
// step in flight besides, whole: no record lost, changed or counted half, every rewrite
// old or new, the engine's check and vortel-db check clean, no work file left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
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
#include "tests/support/temp_dir.h"

namespace vortel::reliability {
namespace {

using table::Table;
using table::Workspace;
using testing::FaultOp;
using testing::FaultyEnv;
using testing::TempDir;

using Files = std::map<std::string, std::string>;
using StepFn = std::function<void(Workspace&)>;

struct Trace {
  std::string name;
  bool memo = false;
  bool indexed = false;
  std::vector<std::string> rows;  // the table before ("name" or "name=memo")
  std::vector<StepFn> steps;      // each acknowledged by a commit
};

Files snapshot(const std::string& dir) {
  Files files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

void restore(const std::string& dir, const Files& files) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << bytes;
  }
}

// Runs the trace's steps on `env`, each committed; `acknowledged` is told after each.
void run_steps(files::Env& env, const std::string& dir, const Trace& trace,
               const std::function<void(int)>& acknowledged) {
  table::TableSettings settings;
  Workspace ws(env, settings);
  ws.set_directory(dir);
  std::vector<std::string> idx;
  if (trace.indexed) idx.push_back("t");
  if (!ws.use("t", idx)) throw std::runtime_error("refused");
  for (std::size_t i = 0; i < trace.steps.size(); ++i) {
    trace.steps[i](ws);
    if (i + 1 == trace.steps.size())
      ws.close_all();
    else if (Table* t = ws.current())
      t->commit();
    acknowledged(static_cast<int>(i + 1));
  }
}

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
  const Files before = snapshot(dir.path());

  // The states a reader may find: after 0, 1, ... steps.
  std::vector<Contents> states;
  states.push_back(reopen(posix, dir.path(), trace.indexed).rows);
  int changes = 0;
  for (std::size_t n = 1; n <= trace.steps.size(); ++n) {
    restore(dir.path(), before);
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
    restore(dir.path(), before);
    int ack_pipe[2];
    ASSERT_EQ(::pipe(ack_pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ack_pipe[0]);
      FaultyEnv env(posix);
      env.on_change([k](FaultOp, const std::string&, int n) {
        if (n == k) ::raise(SIGKILL);
      });
      try {
        run_steps(env, dir.path(), trace, [&](int step) {
          const char b = static_cast<char>(step);
          if (::write(ack_pipe[1], &b, 1) != 1) ::_exit(3);
        });
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(ack_pipe[1]);
    int acknowledged = 0;
    char b = 0;
    while (::read(ack_pipe[0], &b, 1) == 1) acknowledged = b;
    ::close(ack_pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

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

std::vector<std::string> names(int n, bool memo) {
  std::vector<std::string> rows;
  for (int i = 0; i < n; ++i) {
    std::string name = "n" + std::to_string(100 + (i * 37) % 100);
    rows.push_back(memo ? name + "=memo of " + name : name);
  }
  return rows;
}

StepFn append(std::string name, std::string memo = {}) {
  return [name, memo](Workspace& ws) {
    Table& t = *ws.current();
    if (!t.append_blank()) throw std::runtime_error("append refused");
    if (!t.put("NAME", Value::character(name))) throw std::runtime_error("put");
    if (!memo.empty() && !t.put("NOTE", Value::character(memo))) throw std::runtime_error("put");
  };
}

StepFn on_record(std::uint32_t recno, std::function<void(Table&)> change) {
  return [recno, change](Workspace& ws) {
    Table& t = *ws.current();
    t.go_to(recno);
    change(t);
  };
}

StepFn put(std::uint32_t recno, std::string field, std::string text) {
  return on_record(recno, [field, text](Table& t) {
    if (!t.put(field, Value::character(text))) throw std::runtime_error("put");
  });
}

TEST(CrashPoints, EveryChangeOfTheEngineOperations) {
  const std::string long_memo(1500, 'm');
  const std::vector<Trace> traces = {
      {"append, plain", false, false, names(3, false), {append("a1"), append("a2"), append("a3")}},
      {"append with memo",
       true,
       false,
       names(3, true),
       {append("m1", "first memo"), append("m2", long_memo)}},
      // Enough keys that the appends split a page of the index.
      {"append with an index kept",
       true,
       true,
       names(60, true),
       {append("k1", "k"), append("a0"), append("zz", "z"), append("n150")}},
      {"field replace",
       false,
       true,
       names(60, false),
       {put(2, "NAME", "zzz"), put(5, "NAME", "a"), put(7, "NAME", "n107")}},
      {"memo replace",
       true,
       false,
       names(4, true),
       {put(1, "NOTE", long_memo), put(2, "NOTE", "short"), put(1, "NOTE", "")}},
      {"delete mark",
       false,
       true,
       names(5, false),
       {on_record(2, [](Table& t) { t.delete_record(); }),
        on_record(4, [](Table& t) { t.delete_record(); }),
        on_record(2, [](Table& t) { t.recall(); })}},
      {"pack with memo and index",
       true,
       true,
       names(12, true),
       {on_record(2, [](Table& t) { t.delete_record(); }),
        on_record(7, [](Table& t) { t.delete_record(); }),
        [](Workspace& ws) { ws.current()->pack(); }}},
      {"reindex", false, true, names(60, false), {[](Workspace& ws) { ws.current()->reindex(); }}},
  };
  for (const Trace& t : traces) sweep(t);
}

}  // namespace
}  // namespace vortel::reliability
