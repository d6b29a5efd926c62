// The scenario harness: a Runtime on the headless terminal with a fixed clock, a captured
// printer, fake serial ports and a fresh temporary data directory (the process works in
// it while the scenario lives). A test scripts keys, runs a real operation until it
// returns or the script ends, and then looks at the screen, the files and the printout.
// The script comes in a burst (every key there at once) unless the test asks for one key
// at a time: terminal().set_feed(term::Feed::kOneAtATime).
//
//     TEST_F(ScenarioTest, MenuShowsHeading) {
//       keys({"Esc"});
//       run([](Runtime& rt) { shell::VORTEL(rt); });
//       EXPECT_EQ(row(3), "...");
//     }
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/captured_print_device.h"
#include "platform/devices/clock.h"
#include "platform/devices/fake_serial_port.h"
#include "platform/runtime/runtime.h"
#include "platform/term/headless_terminal.h"
#include "tests/support/screen_snapshot.h"
#include "tests/support/temp_dir.h"

namespace vortel::testing {

struct ScenarioOptions {
  bool colour = true;
  int year = 2026, month = 12, day = 22;
  double seconds_since_midnight = 10 * 3600 + 30 * 60;  // 10:30:00
  // Installs named operations into the registry before the test runs (each module's
  // install function, or a test's own).
  std::function<void(runtime::Registry&)> install;
  // The file layer the run-time works through (default: the real file system), such as a
  // FaultyEnv that fails chosen writes.
  files::Env* env = nullptr;
};

class Scenario {
 public:
  explicit Scenario(ScenarioOptions options = {});
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  runtime::Runtime& rt() { return *rt_; }
  term::HeadlessTerminal& terminal() { return *terminal_; }
  devices::FixedClock& clock() { return *clock_; }
  devices::CapturedPrintDevice& printer() { return *printer_; }
  // Fake port n with a scripted modem (installed on first use).
  devices::FakeSerialPort& serial(int port);
  const TempDir& dir() const { return dir_; }

  // Appends keys to the script (names as tests/support/key_names.h reads them).
  void keys(std::initializer_list<std::string_view> names);
  void keys(const std::vector<int>& codes);
  // Runs `body` until it returns (true) or the key script runs out while it waits (false).
  // Whatever else it throws reaches the test.
  bool run(const std::function<void(runtime::Runtime&)>& body);

  ScreenSnapshot snapshot() const { return ScreenSnapshot::of(rt_->screen()); }
  // Row r as UTF-8 text without trailing blanks.
  std::string row(int r) const { return row_text(rt_->screen(), r); }
  // Part of row r: `width` characters from column `col`, as UTF-8, trailing blanks kept.
  std::string cells(int r, int col, int width) const;
  // The attribute of one cell.
  int attr(int r, int col) const { return rt_->screen().at(r, col).attr; }
  // Every row, joined with newlines (for messages).
  std::string screen_text() const;
  // True when `text` (UTF-8) stood at (r, col) on a screen shown on the terminal lately,
  // such as a message shown during a timed wait that no hot key can look into.
  bool was_shown(int r, int col, std::string_view text) const;

  // Binds `key` to a hot key that keeps a copy of the screen wherever the desk waits for
  // input, so a test can look at screens the run has left by the time it ends.
  void snap_on(int key);
  std::vector<screen::Screen>& snaps() { return rt_->module_state<std::vector<screen::Screen>>(); }

  // Binds `key` to a hot key that stands for an accessory opened over whatever waits: it
  // notes the waiting operation's name and the variable being read (covered_context()),
  // blanks the screen and writes on it, waits for a key, and puts the screen and the
  // cursor back.
  void cover_on(int key);
  std::vector<std::string>& covered_context() { return rt_->module_state<Covered>().context; }

  struct Covered {
    std::vector<std::string> context;
  };

 private:
  TempDir dir_;
  std::string old_cwd_;
  term::HeadlessTerminal* terminal_ = nullptr;
  devices::FixedClock* clock_ = nullptr;
  devices::CapturedPrintDevice* printer_ = nullptr;
  std::unique_ptr<runtime::Runtime> rt_;
};

class ScenarioTest : public ::testing::Test, public Scenario {
 protected:
  explicit ScenarioTest(ScenarioOptions options = {}) : Scenario(std::move(options)) {}
};

}  // namespace vortel::testing
