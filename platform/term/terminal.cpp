/*
 * Cuts one key wait into short read_key() calls so that a callback can run between them, all under
 * a single deadline.
 */
#include "platform/term/terminal.h"

#include <algorithm>
#include <chrono>

#include "platform/input/keys.h"

namespace vortel::term {

int Terminal::read_key_while(std::optional<double> timeout_seconds, double every_seconds,
                             const std::function<void()>& waiting) {
  if (timeout_seconds && *timeout_seconds <= 0) return read_key(0.0);  // only a look
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  // A period of zero would turn each read into a mere look and spin the loop.
  const double every = std::max(every_seconds, 0.01);
  for (;;) {
    double slice = every;
    if (timeout_seconds) {
      const double left =
          *timeout_seconds - std::chrono::duration<double>(Clock::now() - start).count();
      if (left <= 0) return key::kNone;
      slice = std::min(slice, left);
    }
    const int k = read_key(slice);
    if (k != key::kNone) return k;
    // Time spent in waiting() counts too, since start stays fixed; once the time is up, waiting()
    // is not run again.
    if (timeout_seconds &&
        std::chrono::duration<double>(Clock::now() - start).count() >= *timeout_seconds)
      return key::kNone;
    waiting();
  }
}

}  // namespace vortel::term
