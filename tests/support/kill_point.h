// Crash points by a real kill: the work runs in a child process that the file system
// layer stops with SIGKILL right before a chosen change, so nothing after that moment
// runs (no destructor, no flush, no handler), as when the machine's process is killed.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/faulty_env.h"

namespace vortel::testing {

// Forks; the child runs `work` on `env`, killed right before the k-th change `env` counts
// from now (1 is the next one). Success when the child died of that kill; otherwise a
// failure saying how it ended instead (it returned, exited, threw or died of another
// signal), so that a sweep never judges a point the work did not reach. The parent waits
// for the child and leaves `env` as it was.
::testing::AssertionResult killed_before_change(FaultyEnv& env, int k,
                                                const std::function<void()>& work);

}  // namespace vortel::testing
