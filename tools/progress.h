// How far a long command has got, for a user who watches it on a terminal: one line on
// standard error, written over in place ("vortel-db: checking events.ics, row 45,000"),
// once the command has run for a second and at most ten times a second after that. Where
// standard error is not a terminal (a file, a pipe, a script's log) nothing is written.
// The line is cleared before the command says anything more, and when it ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "tools/output.h"

namespace vortel::tools {

class Progress {
 public:
  explicit Progress(Output& err);
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `what` has got to `done` (of `total`, when it is known: not 0).
  void at(std::string_view what, std::size_t done, std::size_t total = 0);
  // Takes the line away, before other text goes to standard error.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  void show(const std::string& line);

  Output& err_;
  bool shown_;
  Clock::time_point start_;
  Clock::time_point last_;
  std::size_t width_ = 0;  // of the line now shown
};

}  // namespace vortel::tools
