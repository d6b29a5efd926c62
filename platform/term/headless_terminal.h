// The terminal of tests: keys come from a script and what would be painted is kept. It never
// blocks. A timed read with nothing scripted times out at once; an untimed read on an empty
// script throws ScriptEnded, which the test harness catches to hand the screen to the test.
//
// The script is fed in one of two ways. In a burst (the default) every scripted key has
// already arrived, as a paste or a slow link delivers them: a look for a waiting key finds
// the next one. One at a time, a key arrives only once the desk waits for it: a look
// (a read with no time at all) finds nothing typed yet, as when the user types each key
// after the screen has settled.
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>

#include "platform/screen/screen.h"
#include "platform/term/terminal.h"

namespace vortel::term {

// Thrown by an untimed read when the key script has run out.
class ScriptEnded : public std::runtime_error {
 public:
  ScriptEnded() : std::runtime_error("the key script has ended") {}
};

enum class Feed { kBurst, kOneAtATime };

class HeadlessTerminal : public Terminal {
 public:
  explicit HeadlessTerminal(bool colour = true, TerminalSize size = {25, 80})
      : colour_(colour), size_(size) {}

  // Appends keys to the script. key::kNone in a script is a pause: the next timed read
  // times out there (as if the user waited), while an untimed read passes over it.
  void add_keys(std::span<const int> keys);
  void add_keys(std::initializer_list<int> keys) {
    add_keys(std::span<const int>(keys.begin(), keys.size()));
  }
  std::size_t keys_left() const { return script_.size(); }
  void set_feed(Feed feed) { feed_ = feed; }
  Feed feed() const { return feed_; }

  void show(const screen::Screen& screen) override;
  int read_key(std::optional<double> timeout_seconds) override;
  // A scripted pause is a moment of waiting: `waiting` runs there. A timed read then ends
  // with its time-out; an untimed one reads on.
  int read_key_while(std::optional<double> timeout_seconds, double every_seconds,
                     const std::function<void()>& waiting) override;
  void bell() override { ++bells_; }
  TerminalSize size() const override { return size_; }
  bool has_colour() const override { return colour_; }
  void suspend() override { suspended_ = true; }
  void resume() override { suspended_ = false; }

  // What the tests look at.
  int bells() const { return bells_; }
  int shows() const { return shows_; }
  bool suspended() const { return suspended_; }
  // The screen as last shown, if it was shown at all.
  const std::optional<screen::Screen>& last_shown() const { return shown_; }
  // The screens shown lately, oldest first (what the user saw, also during waits that run
  // no hot key): at most kShownKept of them.
  static constexpr std::size_t kShownKept = 64;
  const std::deque<screen::Screen>& shown_lately() const { return lately_; }

 private:
  std::deque<int> script_;
  Feed feed_ = Feed::kBurst;
  std::optional<screen::Screen> shown_;
  std::deque<screen::Screen> lately_;
  bool colour_;
  TerminalSize size_;
  int bells_ = 0;
  int shows_ = 0;
  bool suspended_ = false;
};

}  // namespace vortel::term
