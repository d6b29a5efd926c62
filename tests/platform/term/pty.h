// A pseudo-terminal for the curses backend's tests and benchmark, in this one header: the
// backend drives the slave side; the test types on the master side and collects what the
// backend painted. A reader thread keeps the master drained, so that a large paint never
// blocks on a full buffer.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace vortel::testing {

class Pty {
 public:
  // `reader`: drain the master in a thread (not for tests that fork).
  Pty(int rows, int cols, bool reader = true) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
      throw std::runtime_error("openpty failed");
    if (reader) thread_ = std::thread([this] { drain(); });
  }
  ~Pty() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(slave_);
    close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int slave() const { return slave_; }

  void resize(int rows, int cols) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Bytes as if typed on the keyboard.
  void type(std::string_view bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("cannot type on the pseudo-terminal");
  }

  // Everything written to the terminal since the last call. A mark written after it shows
  // where it ends, so nothing depends on timing; the deadline only guards against a hang.
  std::string output() {
    if (write(slave_, kMark.data(), kMark.size()) != static_cast<ssize_t>(kMark.size()))
      throw std::runtime_error("cannot write the mark");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::unique_lock lock(mutex_);
    for (;;) {
      std::size_t at = received_.find(kMark);
      if (at != std::string::npos) {
        std::string out = received_.substr(0, at);
        received_.erase(0, at + kMark.size());
        return out;
      }
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("the terminal output did not arrive");
      if (thread_.joinable()) {
        arrived_.wait_until(lock, deadline);
      } else {
        lock.unlock();
        read_some(100);
        lock.lock();
      }
    }
  }

 private:
  static constexpr std::string_view kMark = "{{end of output}}";

  void read_some(int wait_ms) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, wait_ms) <= 0) return;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    std::lock_guard lock(mutex_);
    received_.append(buffer, static_cast<std::size_t>(n));
    arrived_.notify_all();
  }
  void drain() {
    while (!stop_) read_some(20);
  }

  int master_ = -1;
  int slave_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string received_;
};

}  // namespace vortel::testing
