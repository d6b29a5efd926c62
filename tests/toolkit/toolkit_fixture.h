// What the toolkit's tests share: a scenario with the toolkit's operations installed and a
// screen full of lettered cells (so a dialog that leaves a cell changed shows it), and a
// run-time whose terminal keeps every screen it is shown, for the frames of a box
// explosion and the steps of a screen wipe.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/devices/captured_print_device.h"
#include "platform/devices/clock.h"
#include "platform/runtime/runtime.h"
#include "platform/term/headless_terminal.h"
#include "tests/support/scenario.h"
#include "toolkit/install.h"

namespace vortel::toolkit {

using testing::ScenarioOptions;
using testing::ScreenSnapshot;

inline ScenarioOptions toolkit_options(bool colour = true) {
  ScenarioOptions options;
  options.colour = colour;
  options.install = [](runtime::Registry& registry) { install(registry); };
  return options;
}

// Letters A-Z running across the rows in attribute 0x17 (white on blue).
inline void fill_letters(screen::Screen& s) {
  for (int r = 0; r < screen::kRows; ++r)
    for (int c = 0; c < screen::kColumns; ++c)
      s.put(r, c, static_cast<std::uint8_t>('A' + (r + c) % 26), 0x17);
}
inline constexpr screen::Attribute kFilledAttr = 0x17;

class ToolkitTest : public testing::ScenarioTest {
 protected:
  explicit ToolkitTest(bool colour = true) : ScenarioTest(toolkit_options(colour)) {
    fill_letters(rt().screen());
    rt().screen().move_to(3, 7);
  }
  screen::Screen& scr() { return rt().screen(); }
  std::uint8_t ch(int r, int c) { return scr().at(r, c).ch; }
  const std::vector<devices::Tone>& tones() { return rt().speaker().log(); }
  Value call(std::string_view name, std::vector<Value> args) { return rt().invoke(name, args); }
};

class MonochromeTest : public ToolkitTest {
 protected:
  MonochromeTest() : ToolkitTest(false) {}
};

// A terminal that keeps a copy of every screen shown.
class RecordingTerminal : public term::HeadlessTerminal {
 public:
  void show(const screen::Screen& screen) override {
    shown.push_back(screen);
    HeadlessTerminal::show(screen);
  }
  std::vector<screen::Screen> shown;
};

// A run-time on the recording terminal with a fixed clock.
struct Recorded {
  Recorded() {
    auto terminal = std::make_unique<RecordingTerminal>();
    auto clock = std::make_unique<devices::FixedClock>(2026, 12, 22, 36000.0);
    terminal_ = terminal.get();
    clock_ = clock.get();
    runtime::Platform platform;
    platform.terminal = std::move(terminal);
    platform.clock = std::move(clock);
    platform.print_device = std::make_unique<devices::CapturedPrintDevice>();
    rt = std::make_unique<runtime::Runtime>(std::move(platform));
  }
  const std::vector<screen::Screen>& shown() const { return terminal_->shown; }
  devices::FixedClock& clock() { return *clock_; }

  std::unique_ptr<runtime::Runtime> rt;

 private:
  RecordingTerminal* terminal_;
  devices::FixedClock* clock_;
};

}  // namespace vortel::toolkit
