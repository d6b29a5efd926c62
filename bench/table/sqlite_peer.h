// sqlite3 as the benchmarks' peer: the sqlite3 command-line program doing the same work
// on the same rows, timed by its own .timer, in a process per script so that its peak
// memory is measured too. Used only where the program is installed.
#pragma once

#include <string>
#include <vector>

namespace vortel::bench {

struct SqliteRun {
  std::string out;                   // standard output with the timer lines taken out
  std::vector<double> statement_ms;  // "real" time of each statement run under .timer on
  double peak_mb = 0;
};

class SqlitePeer {
 public:
  // The program on the PATH, or nothing when it is missing.
  static bool available();

  explicit SqlitePeer(std::string db) : db_(std::move(db)) {}
  const std::string& db() const { return db_; }

  // Feeds `script` to sqlite3 on the database; throws std::runtime_error when it fails.
  SqliteRun run(const std::string& script) const;

  // Times `statement` `reps` times after one untimed run, each run between `before` and
  // `after` (not timed): the median in milliseconds, and the process's peak memory.
  double time_statement(const std::string& statement, int reps, const std::string& before = {},
                        const std::string& after = {}, double* peak_mb = nullptr) const;

 private:
  std::string db_;
};

}  // namespace vortel::bench
