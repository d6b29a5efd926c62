// The terminal the desk runs on: it shows a Screen and delivers decoded keys. The curses
// backend drives a real terminal; the headless one plays a key script for tests. Screens are
// shown only when the program waits for a key or pauses, so a screen full of drawing costs
// one terminal update.
#pragma once

#include <functional>
#include <optional>

#include "platform/input/key_source.h"
#include "platform/screen/screen.h"

namespace vortel::term {

struct TerminalSize {
  int rows = 0;
  int columns = 0;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

class Terminal : public input::KeySource {
 public:
  // Paints `screen` (cells, cursor position and shape) in the top-left corner.
  virtual void show(const screen::Screen& screen) = 0;
  // One decoded key (platform/input/keys.h). With a time-out, waits at most that many
  // seconds (0: only looks) and returns key::kNone when no key came; without one, waits for
  // a key.
  int read_key(std::optional<double> timeout_seconds) override = 0;
  // Reads a key as read_key() does, and each time `every_seconds` pass without one runs
  // `waiting` (which may draw and read keys of its own), then waits on. The real terminal
  // waits in slices of that length; the headless one runs `waiting` at its scripted pauses.
  virtual int read_key_while(std::optional<double> timeout_seconds, double every_seconds,
                             const std::function<void()>& waiting);
  // The error buzz.
  virtual void bell() = 0;
  virtual TerminalSize size() const = 0;
  // True when the terminal shows colours; the run-time hands it to
  // Screen::set_colour_display so that screens pick their colour or monochrome variant.
  virtual bool has_colour() const = 0;
  // Gives the terminal back to the shell (before the program stops or runs another program)
  // and takes it again, painting the last screen shown anew.
  virtual void suspend() = 0;
  virtual void resume() = 0;
};

}  // namespace vortel::term
