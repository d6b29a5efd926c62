// The real desk dialling a contact through a pseudo-terminal named by VORTEL_COM1, at the
// other end of which a small Hayes modem runs in the test: it takes the dial command,
// answers BUSY, and must then get the hang-up. A pseudo-terminal has no modem lines, which
// the serial layer reads as Clear To Send and Data Set Ready on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {


// The modem: reads what the desk sends on the master side of a pseudo-terminal and
// answers each dial command with BUSY.
class HayesModem {
 public:
  HayesModem() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name == nullptr) return;
    device_ = name;
    // The line end stays open while the desk opens and closes it, and is raw from the
    // start, so that nothing the modem says is echoed back to it.
    line_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (line_ >= 0 && ::tcgetattr(line_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(line_, TCSANOW, &t);
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~HayesModem() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (line_ >= 0) ::close(line_);
    if (master_ >= 0) ::close(master_);
  }
  HayesModem(const HayesModem&) = delete;
  HayesModem& operator=(const HayesModem&) = delete;

  bool ready() const { return line_ >= 0 && thread_.joinable(); }
  const std::string& device() const { return device_; }
  std::string heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_;
  }
  // Waits (bounded) until the desk has sent `text`.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (heard().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  void serve() {
    std::size_t answered = 0;  // commands answered so far
    while (!stop_) {
      pollfd watch{master_, POLLIN, 0};
      if (::poll(&watch, 1, 50) <= 0 || (watch.revents & POLLIN) == 0) continue;
      char buf[256];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      heard_.append(buf, static_cast<std::size_t>(n));
      // Each dial command that has come in whole is answered once.
      std::size_t commands = 0;
      for (std::size_t at = heard_.find("ATDT"); at != std::string::npos;
           at = heard_.find("ATDT", at + 4))
        if (heard_.find('\r', at) != std::string::npos) ++commands;
      for (; answered < commands; ++answered) {
        constexpr std::string_view kBusy = "\r\nBUSY\r\n";
        if (::write(master_, kBusy.data(), kBusy.size()) < 0) break;
      }
    }
  }

  int master_ = -1;
  int line_ = -1;
  std::string device_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string heard_;
};

TEST(PhoneDialEndToEnd, BusyLineThroughAPseudoTerminal) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  HayesModem modem;
  ASSERT_TRUE(modem.ready()) << "no pseudo-terminal";
  TempDir dir;
  TmuxSession desk({"env", "VORTEL_COM1=" + modem.device(), program_path("vortel")}, dir.path());
  WAIT_FOR(desk, "Select or use F4 at any time");

  desk.keys({"F7"});
  WAIT_FOR(desk, "PHONE NUMBERS");
  desk.keys({"A"});
  WAIT_FOR(desk, "(first)");
  desk.keys({"text:Ada", "Enter", "text:Lovelace", "Enter", "text:Engines", "Enter"});
  desk.keys({"text: 5555550147", "Ctrl-W"});
  WAIT_FOR(desk, "Ada Lovelace");
  desk.keys({"F5"});
  WAIT_FOR(desk, "Number 1-555-555-0147 busy");
  EXPECT_TRUE(modem.wait_for("ATDT15555550147\r", std::chrono::seconds(5))) << modem.heard();
  EXPECT_EQ(modem.heard().find("ATH0"), std::string::npos);  // only once the message is read

  desk.keys({"Enter"});
  EXPECT_TRUE(modem.wait_for("ATDT15555550147\rATH0\r", std::chrono::seconds(10))) << modem.heard();
  WAIT_FOR(desk, "address info");
  desk.keys({"Esc"});
  WAIT_FOR(desk, "Main Menu");
  desk.keys({"End", "Enter"});
  EXPECT_TRUE(desk.wait_for_exit()) << desk.pane_text();
}

}  // namespace
}  // namespace vortel::testing
