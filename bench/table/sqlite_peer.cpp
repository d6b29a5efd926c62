/*
 * Runs the sqlite3 program as a child process, feeds it a script and brings back its output,
 * timings and peak memory. spawn does the process work, run splits the output into timer figures
 * and the rest, and time_statement builds a script of repeated rounds and takes the median. A
 * child that cannot be started or does not exit with 0 makes run throw, while available turns both
 * cases into false.
 */
#include "bench/table/sqlite_peer.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "bench/table/step_runner.h"

extern char** environ;

namespace vortel::bench {

namespace {

struct Process {
  std::string out;
  int status = -1;
  double peak_mb = 0;
};

// Runs argv with `input` on standard input; standard error goes where ours goes.
Process spawn(const std::vector<std::string>& argv, const std::string& input) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Without this close the child would hold the write end of its own standard input and never see
  // it end.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent closes the child's ends next; while it held out[1], the read loop below would get
  // no end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  // The script is written while the output is read, so neither pipe can fill up.
  std::thread feeder([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
  });
  Process p;
  char buf[1 << 14];
  for (;;) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p.out.append(buf, static_cast<std::size_t>(n));
  }
  // The feeder uses in and input by reference, so it must finish before this function returns.
  feeder.join();
  ::close(out[0]);
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // ru_maxrss is in kilobytes on Linux: 51200 becomes 50.
  p.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return p;
}

}  // namespace

bool SqlitePeer::available() {
  try {
    return spawn({"sqlite3", "-version"}, {}).status == 0;
  } catch (const std::exception&) {
    return false;
  }
}

SqliteRun SqlitePeer::run(const std::string& script) const {
  // With -bail sqlite3 stops at the first error with a non-zero status, so a script that fails
  // part way throws here instead of giving figures.
  Process p = spawn({"sqlite3", "-bail", "-batch", db_}, script);
  if (p.status != 0) throw std::runtime_error("sqlite3 failed on " + db_);
  SqliteRun r;
  r.peak_mb = p.peak_mb;
  std::size_t start = 0;
  while (start < p.out.size()) {
    std::size_t end = p.out.find('\n', start);
    if (end == std::string::npos) end = p.out.size();
    const std::string line = p.out.substr(start, end - start);
    if (line.rfind("Run Time: real ", 0) == 0) {
      // The prefix is 15 characters long and strtod stops at the space after the number: 0.012
      // seconds become 12 ms.
      r.statement_ms.push_back(std::strtod(line.c_str() + 15, nullptr) * 1000.0);
    } else {
      r.out += line + "\n";
    }
    start = end + 1;
  }
  return r;
}

// Pass a single statement ending in a semicolon: each statement under the timer adds a figure, and
// .timer off counts as a command only once the SQL is complete. With reps 3, four rounds run in
// one process; of the figures 40, 12, 10 and 11 the first is dropped and the median is 11.
double SqlitePeer::time_statement(const std::string& statement, int reps, const std::string& before,
                                  const std::string& after, double* peak_mb) const {
  std::string script;
  for (int i = 0; i <= reps; ++i)
    script += before + "\n.timer on\n" + statement + "\n.timer off\n" + after + "\n";
  const SqliteRun r = run(script);
  if (peak_mb != nullptr) *peak_mb = r.peak_mb;
  std::vector<double> timed(r.statement_ms.begin() + (r.statement_ms.empty() ? 0 : 1),
                            r.statement_ms.end());
  return median(timed);
}

}  // namespace vortel::bench
