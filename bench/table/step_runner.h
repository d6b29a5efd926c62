// Runs one benchmark step in a child process of its own, so that the step's peak memory
// (the child's maximum resident set) is its own and not that of the steps before it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vortel::bench {

struct StepResult {
  double ms = 0;     // the time measured (median of the repetitions)
  double items = 0;  // records, keys or rows handled in that time
  std::string note;  // a remark for the report (what was found, and so on)
};

struct Measured {
  bool ok = false;
  StepResult result;
  double peak_mb = 0;  // maximum resident set of the step's process
  std::string error;
};

// Forks, runs `step` in the child and hands its result back through a pipe.
Measured run_isolated(const std::function<StepResult()>& step);

// The median of the times.
double median(std::vector<double> ms);

}  // namespace vortel::bench
