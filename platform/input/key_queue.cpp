/*
 * A key leaves either from the deque through take() or straight from the source, without being
 * queued; both paths record it in last_key_.
 */
#include "platform/input/key_queue.h"

#include "platform/input/keys.h"

namespace vortel::input {

void KeyQueue::push(std::span<const int> keys) {
  keys_.assign(keys.begin(), keys.end());
}

void KeyQueue::push_text(std::string_view text) {
  keys_.clear();
  // Where char is signed, byte 0xFF would without the cast become -1, the code of F2, instead of
  // 255.
  for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
}

std::optional<int> KeyQueue::take() {
  if (keys_.empty()) return std::nullopt;
  int key = keys_.front();
  keys_.pop_front();
  last_key_ = key;
  return key;
}

int KeyQueue::next(KeySource& source, std::optional<double> timeout_seconds) {
  if (std::optional<int> pushed = take()) return *pushed;
  int key = source.read_key(timeout_seconds);
  if (key != key::kNone) last_key_ = key;
  return key;
}

}  // namespace vortel::input
