/*
 * Checks the order in which a KeyQueue serves keys: pushed ones first, then those from the
 * KeySource passed to next(). TypedKeys is that source and counts its reads, which shows when the
 * queue turned to it. take() looks at pushed keys alone.
 */
#include "platform/input/key_queue.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/input/keys.h"

namespace vortel::input {
namespace {

// Keys as typed; a read with a time-out on nothing typed times out.
class TypedKeys : public KeySource {
 public:
  std::deque<int> typed;
  int reads = 0;
  int read_key(std::optional<double>) override {
    ++reads;
    // Returns at once whatever the time-out, so a test can't hang on an empty list.
    if (typed.empty()) return key::kNone;
    int k = typed.front();
    typed.pop_front();
    return k;
  }
};

TEST(KeyQueue, PushedKeysComeFirstAndAPushReplacesTheWaitingOnes) {
  KeyQueue q;
  TypedKeys typed;
  typed.typed = {'t'};
  q.push({'a', 'b', 'c'});
  EXPECT_EQ(q.next(typed, 0.0), 'a');
  q.push({key::kEnter, key::kF10});  // 'b' and 'c' are dropped
  EXPECT_EQ(q.next(typed, std::nullopt), key::kEnter);
  EXPECT_EQ(q.next(typed, std::nullopt), key::kF10);
  EXPECT_EQ(typed.reads, 0);
  EXPECT_EQ(q.next(typed, std::nullopt), 't');
  EXPECT_EQ(typed.reads, 1);

  q.push_text("xy");
  // Replaces "xy" as any push does. The byte 0x82 is negative where char is signed, and must still
  // come out as 130.
  q.push_text("Z\x82");
  EXPECT_EQ(q.take(), 'Z');
  EXPECT_EQ(q.take(), 130);
  EXPECT_EQ(q.take(), std::nullopt);
}

TEST(KeyQueue, LastKeyFollowsKeysReadNotTimeOuts) {
  KeyQueue q;
  TypedKeys typed;
  EXPECT_EQ(q.last_key(), key::kNone);
  typed.typed = {key::kEsc};
  EXPECT_EQ(q.next(typed, 1.0), key::kEsc);
  EXPECT_EQ(q.last_key(), key::kEsc);
  EXPECT_EQ(q.next(typed, 0.0), key::kNone);
  EXPECT_EQ(q.last_key(), key::kEsc);

  q.push({key::kPgDn, 'q'});
  EXPECT_EQ(q.take(), key::kPgDn);
  EXPECT_EQ(q.last_key(), key::kPgDn);
  // Drops the waiting q but not the memory of the last key read.
  q.clear();
  EXPECT_FALSE(q.has_keys());
  EXPECT_EQ(q.last_key(), key::kPgDn);
}

}  // namespace
}  // namespace vortel::input
