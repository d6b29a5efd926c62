#include "tests/e2e/tmux_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "tests/support/key_names.h"

extern char** environ;

namespace vortel::testing {
namespace {

std::atomic<int> g_sessions{0};

bool starts_with_text(std::string_view name) {
  return name.size() >= 5 && name.substr(0, 5) == "text:";
}

}  // namespace

std::string run_command(const std::vector<std::string>& argv, int* status,
                        const std::string& input) {
  // Close-on-exec, so that only the copies on 0 and 1 reach the program. A program that
  // leaves a daemon behind (tmux starting its server) would otherwise keep the write end
  // open and the read below would never see the end of the output.
  int out_pipe[2];
  int in_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  if (rc != 0) {
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  if (!input.empty()) {
    ssize_t ignored = ::write(in_pipe[1], input.data(), input.size());
    (void)ignored;
  }
  ::close(in_pipe[1]);
  // A command that hangs is killed, so that a broken run fails instead of waiting forever.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string out;
  char buf[4096];
  bool killed = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd pfd{out_pipe[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) == 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out_pipe[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  if (killed) throw std::runtime_error(argv[0] + " did not finish within 60 seconds");
  if (status != nullptr) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return out;
}

std::string build_dir() {
  const char* dir = std::getenv("VORTEL_BUILD_DIR");
  return dir != nullptr ? dir : ".";
}

std::string program_path(std::string_view name) {
  return build_dir() + "/" + std::string(name);
}

bool TmuxSession::available() {
  int status = -1;
  try {
    run_command({"tmux", "-V"}, &status);
  } catch (const std::exception&) {
    return false;
  }
  return status == 0;
}

TmuxSession::TmuxSession(std::vector<std::string> program, const std::string& dir, int columns,
                         int rows)
    : name_("vortel-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(g_sessions++)) {
  // Each session has a tmux server of its own, started without any configuration file, so
  // that runs side by side, or a server the user has open, never meet.
  std::vector<std::string> argv{"tmux", "-f", "/dev/null", "-L", name_, "new-session",
                                "-d",   "-s", name_,       "-x", std::to_string(columns),
                                "-y",   std::to_string(rows), "-c", dir};
  // The reminders of appointments coming up follow the real clock: off unless a run turns
  // them on itself (through env in front of the program), so that an appointment a run
  // makes never meets one by chance.
  argv.insert(argv.end(), {"-e", "VORTEL_REMIND_MINUTES=0"});
  // The program's words are handed to tmux one by one, so no shell reads them.
  for (std::string& word : program) argv.push_back(std::move(word));
  int status = -1;
  run_command(argv, &status);
  if (status != 0) throw std::runtime_error("tmux could not start the session");
  // Keep the pane after the program ends so that its last screen and exit can be read.
  tmux({"set-option", "-t", name_, "remain-on-exit", "on"});
  socket_ = tmux({"display-message", "-p", "-t", name_, "#{socket_path}"});
  while (!socket_.empty() && socket_.back() == '\n') socket_.pop_back();
}

TmuxSession::~TmuxSession() {
  try {
    tmux({"kill-server"});
    if (!socket_.empty()) ::unlink(socket_.c_str());  // a killed server leaves it behind
  } catch (const std::exception&) {
  }
}

std::string TmuxSession::tmux(std::vector<std::string> args) const {
  args.insert(args.begin(), {"tmux", "-L", name_});
  return run_command(args);
}

void TmuxSession::keys(std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (starts_with_text(name)) {
      tmux({"send-keys", "-t", name_, "-l", std::string(name.substr(5))});
    } else {
      tmux({"send-keys", "-t", name_, tmux_key(name)});
    }
  }
}

void TmuxSession::keys_at_once(std::initializer_list<std::string_view> names) {
  std::vector<std::string> args = {"send-keys", "-t", name_};
  for (std::string_view name : names) args.push_back(tmux_key(name));
  tmux(args);
}

std::vector<std::string> TmuxSession::pane() const {
  std::string text = pane_text();
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (end == text.size()) break;
  }
  return lines;
}

std::string TmuxSession::pane_text() const {
  return tmux({"capture-pane", "-p", "-t", name_});
}

std::string TmuxSession::pane_with_colours() const {
  return tmux({"capture-pane", "-p", "-e", "-t", name_});
}

bool TmuxSession::wait_for(std::string_view text, std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  do {
    if (pane_text().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

bool TmuxSession::wait_gone(std::string_view text, std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  do {
    if (pane_text().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

bool TmuxSession::running() const {
  std::string dead = tmux({"display-message", "-p", "-t", name_, "#{pane_dead}"});
  return dead.rfind("1", 0) != 0;
}

bool TmuxSession::alternate_on() const {
  std::string on = tmux({"display-message", "-p", "-t", name_, "#{alternate_on}"});
  return on.rfind("1", 0) == 0;
}

bool TmuxSession::wait_for_exit(std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  do {
    if (!running()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

bool python_module_available(const std::string& module) {
  int status = -1;
  try {
    run_command({"/usr/bin/python3", "-c", "import " + module}, &status);
  } catch (const std::exception&) {
    return false;
  }
  return status == 0;
}

}  // namespace vortel::testing
