// Where keys come from: the terminal (real or scripted) behind one small interface, so that
// the key queue can wait on it without knowing which terminal it is.
#pragma once

#include <optional>

namespace vortel::input {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for one key and returns its code (platform/input/keys.h). With a time-out, waits
  // at most that many seconds (0: only looks) and returns key::kNone when no key came;
  // without one, waits until a key comes.
  virtual int read_key(std::optional<double> timeout_seconds) = 0;
};

}  // namespace vortel::input
