// The cores this process may run on, and the first of them alone: a test that runs a scan
// on all cores and on one sets either with sched_setaffinity (and all again at its end).
#pragma once

#include <sched.h>

namespace vortel::testing {

struct Cores {
  cpu_set_t all;
  cpu_set_t one;
};

// False when the process's cores cannot be read.
inline bool process_cores(Cores& c) {
  if (sched_getaffinity(0, sizeof c.all, &c.all) != 0) return false;
  CPU_ZERO(&c.one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &c.all)) {
      CPU_SET(cpu, &c.one);
      break;
    }
  return true;
}

}  // namespace vortel::testing
