// Work split over the cores inside the table engine: how many cores this process may
// use, and running one piece of work per thread.
#pragma once

#include <sched.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace vortel::table {

// Cores this process may run on (a narrower affinity, as taskset sets, counts).
inline unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return std::max(1u, static_cast<unsigned>(CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs work(i) for i in 0..n-1, each on a thread of its own, and passes on the first
// failure once all have ended.
template <class Work>
void on_threads(unsigned n, Work work) {
  std::vector<std::exception_ptr> failed(n);
  std::vector<std::thread> threads;
  threads.reserve(n);
  for (unsigned i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      try {
        work(i);
      } catch (...) {
        failed[i] = std::current_exception();
      }
    });
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace vortel::table
