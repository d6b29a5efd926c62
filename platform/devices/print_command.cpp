// The print command device: the job goes to a program started with its argument vector.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/devices/print_device.h"
#include "platform/files/env.h"

extern char** environ;

namespace vortel::devices {

namespace {

constexpr std::size_t kKeptErrorBytes = 512;
// The slice of a wait between two interruption tests, and how long a command asked to end
// has before it is killed.
constexpr int kSliceMs = 100;
constexpr int kGraceMs = 500;

// Ends a command the desk gives up on: asked first, then killed, and reaped either way.
void end_command(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int waited = 0; waited < kGraceMs; waited += 10) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) return;
    ::poll(nullptr, 0, 10);
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program a command names: the name itself when it holds a "/", else the first
// executable file of that name in a folder of PATH.
std::optional<std::string> find_program(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (is_executable_file(name)) return name;
    return std::nullopt;
  }
  const char* env_path = std::getenv("PATH");
  const std::string path = env_path != nullptr ? env_path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// Writing to a command that has stopped reading must give EPIPE, not end the desk:
// SIGPIPE is held back while the job is written, and one raised meanwhile is taken.
class HoldBrokenPipe {
 public:
  HoldBrokenPipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~HoldBrokenPipe() {
    if (!was_pending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec no_wait{};
        sigtimedwait(&pipe_, nullptr, &no_wait);
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  HoldBrokenPipe(const HoldBrokenPipe&) = delete;
  HoldBrokenPipe& operator=(const HoldBrokenPipe&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t old_{};
  bool was_pending_ = false;
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void keep_error_text(int fd, std::string& kept, bool& open) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    const std::size_t room = kKeptErrorBytes - std::min(kept.size(), kKeptErrorBytes);
    kept.append(buffer, std::min(static_cast<std::size_t>(n), room));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    open = false;
  }
}

}  // namespace

bool CommandPrintDevice::ready() {
  return !argv_.empty() && find_program(argv_[0]).has_value();
}

std::string CommandPrintDevice::name() const {
  std::string line = "|";
  for (std::size_t i = 0; i < argv_.size(); ++i) {
    if (i > 0) line += ' ';
    line += argv_[i];
  }
  return line;
}

Status CommandPrintDevice::deliver(std::string_view job) {
  // A whole job is a stream written at once: the same run of the command, the same
  // bounded waits, the same stop at Esc and the same messages.
  auto stream = open_stream();
  if (Status written = stream->write(job); !written.ok()) return written;
  return stream->finish();
}

}  // namespace vortel::devices

// --- One job streamed to one run of the command ---------------------------------------

namespace vortel::devices {

namespace {

class CommandPrintStream final : public PrintStream {
 public:
  // `bound`: how long the command may take no byte, and take to finish once the job is all
  // handed over; `interrupted` is asked between slices of every wait (Esc).
  CommandPrintStream(std::string name, const std::vector<std::string>& argv, double bound,
                     std::function<bool()> interrupted)
      : name_(std::move(name)), bound_ms_(static_cast<long long>(bound * 1000)),
        interrupted_(std::move(interrupted)) {
    started_ = start(argv);
  }
  ~CommandPrintStream() override {
    // Abandoned: the command is stopped, so that no half job prints as if whole.
    stop();
    close_fd(from_command_);
  }
  CommandPrintStream(const CommandPrintStream&) = delete;
  CommandPrintStream& operator=(const CommandPrintStream&) = delete;

  Status write(std::string_view part) override {
    if (!started_.ok()) return started_;
    if (to_command_ < 0) return ended();
    std::size_t done = 0;
    HoldBrokenPipe hold;
    long long idle_ms = 0;
    while (done < part.size() && to_command_ >= 0) {
      if (interrupted_ && interrupted_()) {
        stop();
        return Error{ErrorCode::kIoError, 0, name_, "printing stopped"};
      }
      if (idle_ms >= bound_ms_) {
        stop();
        return Error{ErrorCode::kIoError, 0, name_, "print command takes nothing (timed out)"};
      }
      pollfd watch[2] = {{to_command_, POLLOUT, 0}, {from_command_, POLLIN, 0}};
      const int count = ::poll(watch, error_open_ ? 2 : 1, kSliceMs);
      if (count < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (count == 0) {
        idle_ms += kSliceMs;
        continue;
      }
      if (error_open_ && (watch[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        keep_error_text(from_command_, error_text_, error_open_);
      if ((watch[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
        const ssize_t n = ::write(to_command_, part.data() + done, part.size() - done);
        if (n > 0) {
          done += static_cast<std::size_t>(n);
          idle_ms = 0;
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
          close_fd(to_command_);  // the command stopped reading
        }
      }
    }
    if (done < part.size()) {
      input_refused_ = true;
      close_fd(to_command_);
      return ended();
    }
    return {};
  }

  Status finish() override {
    if (!started_.ok()) return started_;
    close_fd(to_command_);
    return ended();
  }

 private:
  Status start(const std::vector<std::string>& argv) {
    if (argv.empty()) return Error::invalid(name_, "no print command named");
    const auto program = find_program(argv[0]);
    if (!program) return Error{ErrorCode::kNotFound, 2, name_, "print command not found: " + argv[0]};
    int to[2] = {-1, -1};
    int from[2] = {-1, -1};
    if (::pipe2(to, O_CLOEXEC) != 0)
      return files::error_from_errno(errno, name_, "cannot start the print command");
    if (::pipe2(from, O_CLOEXEC) != 0) {
      const int e = errno;
      close_fd(to[0]);
      close_fd(to[1]);
      return files::error_from_errno(e, name_, "cannot start the print command");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, from[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (auto& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program->c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close_fd(to[0]);
    close_fd(from[1]);
    if (spawned != 0) {
      close_fd(to[1]);
      close_fd(from[0]);
      return files::error_from_errno(spawned, name_, "cannot start the print command");
    }
    pid_ = pid;
    to_command_ = to[1];
    from_command_ = from[0];
    ::fcntl(to_command_, F_SETFL, ::fcntl(to_command_, F_GETFL) | O_NONBLOCK);
    return {};
  }

  // Waits for the command (its input closed) and says how the job went.
  Status ended() {
    if (pid_ <= 0) return result_;
    int wait_status = 0;
    bool waited = false;
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
      const pid_t gone = ::waitpid(pid_, &wait_status, WNOHANG);
      if (gone == pid_) {
        waited = true;
        break;
      }
      if (gone < 0 && errno != EINTR) break;
      const auto waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - began)
                                 .count();
      if ((interrupted_ && interrupted_()) || waited_ms >= bound_ms_) {
        // Stopped, or it does not finish: ended, and the job is not printed whole.
        stop();
        return result_ = Error{ErrorCode::kIoError, 0, name_,
                               waited_ms >= bound_ms_ ? "print command does not finish (timed out)"
                                                      : "printing stopped"};
      }
      if (error_open_) {
        pollfd watch{from_command_, POLLIN, 0};
        if (::poll(&watch, 1, 50) > 0) keep_error_text(from_command_, error_text_, error_open_);
      } else {
        ::poll(nullptr, 0, 20);
      }
    }
    pid_ = -1;
    if (error_open_) {
      ::fcntl(from_command_, F_SETFL, ::fcntl(from_command_, F_GETFL) | O_NONBLOCK);
      pollfd watch{from_command_, POLLIN, 0};
      while (error_open_ && ::poll(&watch, 1, 0) > 0 && (watch.revents & POLLIN) != 0)
        keep_error_text(from_command_, error_text_, error_open_);
    }
    close_fd(from_command_);
    if (waited && WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0 && !input_refused_) {
      result_ = {};
      return result_;
    }
    std::string what = "print command failed";
    if (waited && WIFEXITED(wait_status))
      what += " (exit status " + std::to_string(WEXITSTATUS(wait_status)) + ")";
    else if (waited && WIFSIGNALED(wait_status))
      what += " (signal " + std::to_string(WTERMSIG(wait_status)) + ")";
    if (input_refused_) what += ", job not taken whole";
    const std::string first_line = error_text_.substr(0, error_text_.find('\n'));
    if (!first_line.empty()) what += ": " + first_line;
    result_ = Error{ErrorCode::kIoError, 0, name_, what};
    return result_;
  }

  // Ends the command now (its input closed, SIGTERM, then SIGKILL), reaped.
  void stop() {
    close_fd(to_command_);
    if (pid_ > 0) end_command(pid_);
    pid_ = -1;
  }

  std::string name_;
  long long bound_ms_;
  std::function<bool()> interrupted_;
  Status started_;
  Status result_ = Error{ErrorCode::kIoError, 0, name_, "print command failed"};
  pid_t pid_ = -1;
  int to_command_ = -1;
  int from_command_ = -1;
  std::string error_text_;
  bool error_open_ = true;
  bool input_refused_ = false;
};

}  // namespace

std::unique_ptr<PrintStream> CommandPrintDevice::open_stream() {
  start_job();
  return std::make_unique<CommandPrintStream>(name(), argv_, wait_bound(),
                                              [this] { return interrupted(); });
}

}  // namespace vortel::devices
