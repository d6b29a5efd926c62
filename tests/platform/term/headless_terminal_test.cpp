#include "platform/term/headless_terminal.h"

#include <gtest/gtest.h>

#include "platform/input/keys.h"

namespace vortel::term {
namespace {

TEST(HeadlessTerminal, PlaysTheScriptAndNeverBlocks) {
  HeadlessTerminal t;
  t.add_keys({'a', key::kNone, key::kF10});
  EXPECT_EQ(t.read_key(std::nullopt), 'a');
  EXPECT_EQ(t.read_key(5.0), key::kNone);  // the scripted pause: this wait times out
  EXPECT_EQ(t.read_key(5.0), key::kF10);
  EXPECT_EQ(t.read_key(5.0), key::kNone);  // nothing scripted: a timed wait ends at once
  EXPECT_EQ(t.read_key(0.0), key::kNone);
  EXPECT_THROW(t.read_key(std::nullopt), ScriptEnded);

  t.add_keys({key::kNone, key::kNone, key::kEsc});
  EXPECT_EQ(t.read_key(std::nullopt), key::kEsc);  // an untimed wait passes over pauses
  EXPECT_EQ(t.keys_left(), 0u);
  t.add_keys({key::kNone});
  EXPECT_THROW(t.read_key(std::nullopt), ScriptEnded);
}

TEST(HeadlessTerminal, OneAtATimeALookFindsNoKeyButAWaitGetsIt) {
  HeadlessTerminal t;
  t.add_keys({'a', 'b'});
  EXPECT_EQ(t.read_key(0.0), 'a');  // in a burst the keys are there already
  t.set_feed(Feed::kOneAtATime);
  EXPECT_EQ(t.read_key(0.0), key::kNone);
  EXPECT_EQ(t.keys_left(), 1u);
  EXPECT_EQ(t.read_key(0.5), 'b');  // a wait, timed or not, is where the user types
  t.add_keys({key::kNone, 'c'});
  EXPECT_EQ(t.read_key(0.0), key::kNone);  // the pause is taken
  EXPECT_EQ(t.read_key(0.0), key::kNone);
  EXPECT_EQ(t.read_key(std::nullopt), 'c');
}

TEST(HeadlessTerminal, KeepsTheScreenShownAndCountsBells) {
  HeadlessTerminal t(false);
  EXPECT_FALSE(t.has_colour());
  EXPECT_FALSE(t.last_shown().has_value());
  screen::Screen s;
  s.say(3, 4, "shown");
  t.show(s);
  s.say(3, 4, "later");  // drawing after the show is not on the terminal
  ASSERT_TRUE(t.last_shown().has_value());
  EXPECT_EQ(t.last_shown()->row_text(3).substr(4, 5), "shown");
  EXPECT_EQ(t.shows(), 1);
  t.bell();
  t.bell();
  EXPECT_EQ(t.bells(), 2);
  EXPECT_EQ(t.size(), (TerminalSize{25, 80}));
}

}  // namespace
}  // namespace vortel::term
