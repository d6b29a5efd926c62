#include "platform/term/headless_terminal.h"

#include "platform/input/keys.h"

namespace vortel::term {

void HeadlessTerminal::add_keys(std::span<const int> keys) {
  script_.insert(script_.end(), keys.begin(), keys.end());
}

void HeadlessTerminal::show(const screen::Screen& screen) {
  shown_ = screen;
  lately_.push_back(screen);
  if (lately_.size() > kShownKept) lately_.pop_front();
  ++shows_;
}

int HeadlessTerminal::read_key(std::optional<double> timeout_seconds) {
  if (timeout_seconds) {
    if (script_.empty()) return key::kNone;
    // One at a time, a look finds no key: the next one is typed only once the desk waits.
    if (feed_ == Feed::kOneAtATime && *timeout_seconds <= 0 && script_.front() != key::kNone)
      return key::kNone;
    int key = script_.front();
    script_.pop_front();
    return key;  // a scripted pause (kNone) is this read's time-out
  }
  while (!script_.empty() && script_.front() == key::kNone) script_.pop_front();
  if (script_.empty()) throw ScriptEnded();
  int key = script_.front();
  script_.pop_front();
  return key;
}

int HeadlessTerminal::read_key_while(std::optional<double> timeout_seconds, double,
                                     const std::function<void()>& waiting) {
  if (timeout_seconds && *timeout_seconds <= 0) return read_key(timeout_seconds);  // a look
  for (;;) {
    if (script_.empty() || script_.front() != key::kNone) return read_key(timeout_seconds);
    script_.pop_front();
    waiting();
    if (timeout_seconds) return key::kNone;
  }
}

}  // namespace vortel::term
