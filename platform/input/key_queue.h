// The keyboard queue: keys that a program pushes (they come before anything typed), the
// wait and poll for the next key, and the last key read, which screens compare with the
// key codes to see how a form or menu was left.
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "platform/input/key_source.h"

namespace vortel::input {

class KeyQueue {
 public:
  // Replaces the keys waiting in the queue by `keys` (the keys of KEYBOARD): what was pushed
  // before and not read yet is dropped.
  void push(std::span<const int> keys);
  void push(std::initializer_list<int> keys) {
    push(std::span<const int>(keys.begin(), keys.size()));
  }
  // The same for a text: each byte becomes the key of that character.
  void push_text(std::string_view text);

  bool has_keys() const { return !keys_.empty(); }
  std::size_t size() const { return keys_.size(); }

  // The next pushed key, or nothing when none waits. A key taken becomes the last key.
  std::optional<int> take();
  // The next pushed key without taking it.
  std::optional<int> peek() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
  }

  // The next key: a pushed one first, otherwise from `source`, waiting as read_key does
  // (at most `timeout_seconds`, or until a key comes). Returns key::kNone on a time-out,
  // which leaves the last key as it was.
  int next(KeySource& source, std::optional<double> timeout_seconds);

  // LASTKEY: the code of the last key read, key::kNone before any.
  int last_key() const { return last_key_; }
  void set_last_key(int key) { last_key_ = key; }

  // Drops every pushed key (the last key stays).
  void clear() { keys_.clear(); }

 private:
  std::deque<int> keys_;
  int last_key_ = 0;
};

}  // namespace vortel::input
