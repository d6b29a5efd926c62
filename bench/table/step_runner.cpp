/*
 * Measures a step in a forked child and passes its result to the parent as text through a pipe.
 * The child writes "ok", two numbers and a note, or "error" and a message; the parent reads it
 * all, collects the child with wait4 and parses the text. Ordinary variables that the step changes
 * keep their old values in the parent.
 */
#include "bench/table/step_runner.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

namespace vortel::bench {

namespace {

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

double median(std::vector<double> ms) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  // Sorted times 3, 5, 7, 9 give mid 2 and (5 + 7) / 2 = 6.
  const std::size_t mid = ms.size() / 2;
  return ms.size() % 2 == 1 ? ms[mid] : (ms[mid - 1] + ms[mid]) / 2;
}

Measured run_isolated(const std::function<StepResult()>& step) {
  Measured m;
  int fds[2];
  if (::pipe(fds) != 0) {
    m.error = "pipe failed";
    return m;
  }
  // fork copies text still waiting in the stdio buffers, and the child could then print it a
  // second time.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    m.error = "fork failed";
    return m;
  }
  if (pid == 0) {
    ::close(fds[0]);
    int status = 0;
    std::string out;
    try {
      const StepResult r = step();
      char head[96];
      std::snprintf(head, sizeof head, "ok %.6f %.1f\n", r.ms, r.items);
      out = head + r.note;
    } catch (const std::exception& e) {
      out = std::string("error ") + e.what();
      status = 1;
    }
    // _exit does not flush stdio, so a step that prints has to flush its own text.
    write_all(fds[1], out);
    ::close(fds[1]);
    ::_exit(status);
  }
  ::close(fds[1]);
  std::string got;
  char buf[4096];
  // Reading comes before wait4: a child with more text than the pipe holds would block in write
  // and never exit.
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  m.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // A child that crashed in the step has sent nothing, so got is empty and the last message below
  // applies.
  if (got.rfind("ok ", 0) == 0) {
    const std::size_t nl = got.find('\n');
    std::sscanf(got.c_str() + 3, "%lf %lf", &m.result.ms, &m.result.items);
    m.result.note = nl == std::string::npos ? std::string() : got.substr(nl + 1);
    m.ok = true;
  } else {
    m.error = got.rfind("error ", 0) == 0 ? got.substr(6) : "the step ended abnormally";
  }
  return m;
}

}  // namespace vortel::bench
