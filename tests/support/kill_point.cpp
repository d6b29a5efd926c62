/*
 * Forks a child that kills itself from the FaultyEnv change hook, then turns the child's wait
 * status into a test result. Only death by SIGKILL counts as success.
 */
#include "tests/support/kill_point.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vortel::testing {

::testing::AssertionResult killed_before_change(FaultyEnv& env, int k,
                                                const std::function<void()>& work) {
  // Change numbers run on from the layer's creation: after 7 changes, k = 1 aims at number 8.
  const int at = env.changes() + k;
  const pid_t child = ::fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork failed: errno " << errno;
  if (child == 0) {
    // Set after the fork, so only the child's copy of `env` gets the hook.
    env.on_change([at](FaultOp, const std::string&, int n) {
      if (n == at) ::raise(SIGKILL);
    });
    // The child leaves by _exit() on both paths, so it never returns into the test runner or
    // flushes output buffers copied from the parent.
    try {
      work();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated.
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return ::testing::AssertionFailure() << "waitpid failed: errno " << errno;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ::testing::AssertionSuccess();
  if (WIFSIGNALED(status))
    return ::testing::AssertionFailure() << "the child died of signal " << WTERMSIG(status);
  return ::testing::AssertionFailure()
         << "the child was not killed: it "
         << (WEXITSTATUS(status) == 2 ? "threw"
                                      : "exited with " + std::to_string(WEXITSTATUS(status)));
}

}  // namespace vortel::testing
