/*
 * Drives edit_memo with scripted keys and checks the text it returns, the cells it draws and the
 * calls it makes to its callback. The fixture registers memo_hook as an operation; it logs its
 * arguments in MemoHook::calls and answers through MemoHook::answer, which a test replaces to
 * steer the editor. Both are static, so SetUp resets them before each test. Keys are queued before
 * run: a script that closes the editor makes run return true, while one that runs out inside it
 * gives false and leaves the screen as drawn, for the cell checks.
 */
#include "platform/ui/memo_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/input/keys.h"
#include "tests/support/key_names.h"
#include "tests/support/scenario.h"

namespace vortel::ui {
namespace {

using runtime::Args;
using runtime::OperationEntry;
using runtime::OperationRef;
using runtime::Runtime;
using testing::ScenarioTest;

// Joins two lines with the soft return of word wrap, bytes 8D 0A; the hard returns in these tests
// are 0D 0A.
std::string soft(std::string_view a, std::string_view b) {
  return std::string(a) + "\x8D\n" + std::string(b);
}

struct MemoHook {
  struct Call {
    int mode, line, col, key;
  };
  static inline std::vector<Call> calls;
  static inline std::function<int(Runtime&, int mode)> answer;
};

Value memo_hook(Runtime& rt, const Args& args) {
  const int mode = args.integer(0);
  // Logged before the answer is asked for, so a call whose answer fails is still in the list. The
  // key comes from the runtime, not from the arguments.
  MemoHook::calls.push_back({mode, args.integer(1), args.integer(2), rt.last_key()});
  return Value::number(MemoHook::answer(rt, mode));
}

class MemoTest : public ScenarioTest {
 protected:
  void SetUp() override {
    static constexpr OperationEntry kOps[] = {{"MEMOHOOK", 3, 3, memo_hook}};
    rt().registry().add(kOps);
    MemoHook::calls.clear();
    MemoHook::answer = [](Runtime&, int) { return 0; };
    rt().set().insert = true;
  }
  MemoSpec desc(int line_length = 10) {
    MemoSpec s;
    s.window = {2, 5, 6, 24};  // five rows of twenty columns
    s.line_length = line_length;
    return s;
  }
  MemoOutcome edit(std::string_view text, const MemoSpec& s, std::vector<std::string> names) {
    keys(testing::key_script(names));
    MemoOutcome out;
    // True only if the script itself ends the edit, so the names passed need a closing key such as
    // Ctrl-W or Esc.
    EXPECT_TRUE(run([&](Runtime& r) { out = edit_memo(r, text, s); }));
    return out;
  }
};

TEST_F(MemoTest, TypingWrapsWithSoftReturnsAndCtrlWReturnsTheEditedText) {
  const MemoOutcome out = edit("", desc(), {"text:the quick brown fox", "Ctrl-W"});
  EXPECT_TRUE(out.saved);
  EXPECT_EQ(out.text, soft("the quick ", "brown fox"));
  EXPECT_EQ(cells(2, 5, 20), "the quick           ");
  EXPECT_EQ(cells(3, 5, 20), "brown fox           ");
  EXPECT_EQ(rt().last_key(), key::kCtrlW);
}

// Eleven characters go into a line and window of ten. The last blank hangs past the edge: nothing
// scrolls, and the cursor is held on column 14, the window's last, instead of 15. The c then
// starts a second line, which puts the cursor at 5 + 1 = 6.
TEST_F(MemoTest, BlanksHangingOverTheLineDoNotScrollTheWindow) {
  MemoSpec s = desc();
  s.window = {2, 5, 6, 14};  // as wide as the line
  keys({"text:aaaa bbbbb "});
  EXPECT_FALSE(run([&](Runtime& r) { edit_memo(r, "", s); }));
  EXPECT_EQ(cells(2, 5, 10), "aaaa bbbbb");
  EXPECT_EQ(rt().screen().col(), 14);
  keys({"text:aaaa bbbbb c"});
  EXPECT_FALSE(run([&](Runtime& r) { edit_memo(r, "", s); }));
  EXPECT_EQ(cells(3, 5, 10), "c         ");
  EXPECT_EQ(rt().screen().col(), 6);
}

TEST_F(MemoTest, EscReturnsTheTextAsGiven) {
  const MemoOutcome out = edit("keep\x1A", desc(), {"text:xyz", "Enter", "Esc"});
  EXPECT_FALSE(out.saved);
  EXPECT_EQ(out.text, "keep\x1A");
}

TEST_F(MemoTest, SoftReturnedTextRoundTripsAndHardReturnsStay) {
  // As the editor wrote it at a line of ten.
  const std::string text = soft("one two ", "three four") + "\r\n" + soft("five six ", "seven");
  // At a line of ten the breaks fall where they already are. At twenty, "one two three four" is 18
  // characters and fits, so its soft return goes while the hard one stays.
  EXPECT_EQ(edit(text, desc(), {"Ctrl-W"}).text, text);
  // At a wider line the paragraphs are joined and broken again; the byte 26 is dropped.
  EXPECT_EQ(edit(text + "\x1A", desc(20), {"Ctrl-W"}).text, "one two three four\r\nfive six seven");
  // A soft return after a word (written elsewhere) is read as a blank.
  EXPECT_EQ(edit(soft("one", "two"), desc(), {"Ctrl-W"}).text, "one two");
}

TEST_F(MemoTest, EditingKeysWorkLineByLine) {
  // The line of twenty keeps wrap out of these cases. Tab goes to the next multiple of four, so
  // from column 1 it inserts three blanks. Down passes the one-character line "x" and still lands
  // on column 4, so y follows "efgh".
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> keys;
    std::string expected;
  } kCases[] = {
      {"Enter splits a line", "abcd", {"Right", "Right", "Enter", "Ctrl-W"}, "ab\r\ncd"},
      {"Backspace at a line start joins", "ab\r\ncd", {"Down", "Backspace", "Ctrl-W"}, "abcd"},
      {"Del at a line end joins", "ab\r\ncd", {"End", "Del", "Ctrl-W"}, "abcd"},
      {"Ctrl-Y deletes the line", "a\r\nb\r\nc", {"Down", "Ctrl-Y", "Ctrl-W"}, "a\r\nc"},
      {"Ctrl-N inserts an empty line", "a\r\nb", {"Down", "Ctrl-N", "x", "Ctrl-W"}, "a\r\nx\r\nb"},
      {"Ctrl-T deletes a word", "one two", {"Ctrl-T", "Ctrl-W"}, "two"},
      {"Tab inserts blanks to the stop", "ab", {"Right", "Tab", "Ctrl-W"}, "a   b"},
      {"word moves",
       "one two three",
       {"Ctrl-Right", "Ctrl-Right", "Ctrl-Left", "x", "Ctrl-W"},
       "one xtwo three"},
      // Ctrl-A and Ctrl-F move by word; Home and End, which share their codes, do not.
      {"Ctrl-F and Ctrl-A by word",
       "one two three",
       {"Ctrl-F", "Ctrl-F", "Ctrl-A", "x", "Ctrl-W"},
       "one xtwo three"},
      {"End then Home", "one two", {"Right", "End", "y", "Home", "x", "Ctrl-W"}, "xone twoy"},
      {"Ctrl-PgDn to the end", "a\r\nbc", {"Ctrl-PgDn", "x", "Ctrl-W"}, "a\r\nbcx"},
      {"Up and Down keep the column",
       "abcd\r\nx\r\nefgh",
       {"End", "Down", "Down", "y", "Ctrl-W"},
       "abcd\r\nx\r\nefghy"},
      {"overwrite mode", "abc", {"Ins", "x", "Ins", "y", "Ctrl-W"}, "xybc"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    rt().set().insert = true;
    EXPECT_EQ(edit(c.text, desc(20), c.keys).text, c.expected);
  }
}

TEST_F(MemoTest, CallbackIsToldStartIdleAndKeysAndItsResultsAct) {
  MemoHook::answer = [](Runtime& r, int mode) {
    // An idle call still sees the key handled before it, so answering by key here would act on
    // that key a second time.
    if (mode == 0 || mode == 3) return 0;
    switch (r.last_key()) {
      case key::kCtrlW:
        return 32;  // ignore
      case key::kAltI:
        return 14;  // insert a line
      case key::kAltK:
        return 25;  // delete the line
      case key::kAltT:
        return 34;  // word wrap off
      case key::kAltS:
        return 23;  // end with the edited text
      default:
        return 0;
    }
  };
  MemoSpec s = desc();
  s.callback = OperationRef("memohook");
  keys(std::vector<int>{key::kNone, key::kAltI, 'a', key::kCtrlW, key::kAltT});
  keys({"text:abc def ghi", "Down", "Alt-K", "Alt-S"});
  MemoOutcome out;
  ASSERT_TRUE(run([&](Runtime& r) { out = edit_memo(r, "old\r\nline", s); }));
  EXPECT_TRUE(out.saved);
  // Word wrap was off, so the long line stayed whole; Alt-K took "old".
  EXPECT_EQ(out.text, "aabc def ghi\r\nline");
  ASSERT_GE(MemoHook::calls.size(), 8u);
  EXPECT_EQ(MemoHook::calls[0].mode, 3);
  EXPECT_EQ(MemoHook::calls[1].mode, 0);  // idle before every key, pause or none
  EXPECT_EQ(MemoHook::calls[2].mode, 1);  // Alt-I, nothing changed yet
  EXPECT_EQ(MemoHook::calls[2].key, key::kAltI);
  EXPECT_EQ(MemoHook::calls[3].mode, 0);
  EXPECT_EQ(MemoHook::calls[4].mode, 0);  // after the "a" typed
  EXPECT_EQ(MemoHook::calls[4].key, 'a');
  EXPECT_EQ(MemoHook::calls[5].mode, 2);  // Ctrl-W after typing
  // Lines count from 1 and columns from 0: the a is on the first line with the cursor just after
  // it.
  EXPECT_EQ(MemoHook::calls[5].line, 1);
  EXPECT_EQ(MemoHook::calls[5].col, 1);
  EXPECT_EQ(MemoHook::calls.back().key, key::kAltS);
  EXPECT_EQ(MemoHook::calls.back().line, 2);
}

// If result 22 and the key itself both acted, the setting would flip twice and end true. In the
// second edit the hook ignores Ins, so the false left by the first stays.
TEST_F(MemoTest, InsertModeChangesOnlyByInsOrResult22) {
  MemoSpec s = desc();
  s.callback = OperationRef("memohook");
  MemoHook::answer = [](Runtime& r, int mode) {
    // The mode is tested because the idle call after Ins still reports Ins; answering 22 there
    // would flip the setting again.
    return mode == 1 && r.last_key() == key::kIns
               ? 22
               : (mode == 1 && r.last_key() == key::kEsc ? 27 : 0);
  };
  edit("", s, {"Ins", "Esc"});
  EXPECT_FALSE(rt().set().insert);
  MemoHook::answer = [](Runtime& r, int mode) {
    return mode == 1 && r.last_key() == key::kIns ? 32 : 0;
  };
  edit("", s, {"Ins", "Esc"});
  EXPECT_FALSE(rt().set().insert);
}

TEST_F(MemoTest, StartingPlaceIsKeptWithinLimits) {
  MemoSpec s = desc(20);
  s.start_line = 99;  // past the end: the last line
  s.start_column = 50;
  s.window_row = 9;  // more than the window has
  s.window_column = 3;
  EXPECT_EQ(edit("a\r\nb\r\ncd", s, {"x", "Ctrl-W"}).text, "a\r\nb\r\ncdx");
  // The start line shows on the window row asked for when there is room above it.
  s.start_line = 3;
  s.window_row = 1;
  s.start_column = 0;
  keys({"y"});
  EXPECT_FALSE(run([&](Runtime& r) { edit_memo(r, "l1\r\nl2\r\nl3\r\nl4", s); }));
  EXPECT_EQ(cells(2, 5, 2), "l2");
  EXPECT_EQ(cells(3, 5, 3), "yl3");
}

// No key is queued, so run is true only if the editor returns without reading one. The drawing is
// wrapped, "ALL RECORDS" being one character too long for ten, but the text returned has no soft
// returns.
TEST_F(MemoTest, NotEditableWithoutCallbackOnlyDraws) {
  MemoSpec s = desc(10);
  s.editable = false;
  rt().screen().say(6, 5, "old text here");
  MemoOutcome out;
  ASSERT_TRUE(run([&](Runtime& r) { out = edit_memo(r, "ALL RECORDS for this query", s); }));
  EXPECT_EQ(out.text, "ALL RECORDS for this query");
  EXPECT_EQ(cells(2, 5, 20), "ALL                 ");
  EXPECT_EQ(cells(3, 5, 10), "RECORDS   ");
  EXPECT_EQ(cells(4, 5, 10), "for this  ");
  EXPECT_EQ(cells(6, 5, 20), std::string(20, ' '));  // the rest of the window is blanked
}

TEST_F(MemoTest, ViewerScrollsAndPassesOtherKeysToTheCallback) {
  MemoSpec s = desc(20);
  s.editable = false;
  s.callback = OperationRef("memohook");
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "line " + std::to_string(i) + "\r\n";
  const MemoOutcome out = edit(text, s, {"PgDn", "Down", "Alt-P", "Esc"});
  EXPECT_FALSE(out.saved);
  EXPECT_EQ(cells(2, 5, 7), "line 7 ");
  EXPECT_EQ(cells(6, 5, 7), "line 11");
  ASSERT_FALSE(MemoHook::calls.empty());
  EXPECT_EQ(MemoHook::calls.front().mode, 3);
  bool saw_alt_p = false;
  for (const auto& c : MemoHook::calls) saw_alt_p = saw_alt_p || c.key == key::kAltP;
  EXPECT_TRUE(saw_alt_p);
}

TEST_F(MemoTest, HotKeyInTheEditorLeavesItAsItWas) {
  cover_on(key::kF6);
  keys({"text:note"});
  EXPECT_FALSE(run([&](Runtime& r) { edit_memo(r, "", desc()); }));
  // The run without the hot key is the reference. In the next one q must go to the cover that F6
  // puts up; in the editor it would make "noteq" and the snapshots would differ.
  const testing::ScreenSnapshot before = snapshot();
  keys({"text:note", "F6", "q"});
  EXPECT_FALSE(run([&](Runtime& r) { edit_memo(r, "", desc()); }));
  EXPECT_EQ(snapshot(), before);
}

TEST_F(MemoTest, AFailureInTheCallbackIgnoresItsKeyAndTheEditGoesOn) {
  MemoSpec s = desc();
  s.editable = true;
  s.callback = OperationRef("MEMOHOOK");
  MemoHook::answer = [](Runtime& r, int mode) {
    if (mode != 0 && r.last_key() == key::kF9) {
      // Row 10 is outside the window, which ends at row 6, so the editor redrawing its own text
      // would not remove this.
      r.screen().say(10, 0, "half a prompt");
      r.fail("Variable does not exist: LNAME");
    }
    return 0;
  };
  const std::string row10 = row(10);
  // F9 fails; Space puts the failure's message away; the text goes on where it was.
  const MemoOutcome out = edit("", s, {"text:abc", "F9", "Space", "text:def", "Ctrl-W"});
  EXPECT_TRUE(out.saved);
  EXPECT_EQ(out.text, "abcdef");
  EXPECT_EQ(row(10), row10);
  EXPECT_EQ(row(0), "");
}

// --- Undo and redo -----------------------------------------------------------------------

std::vector<std::string> repeated(const std::string& key, int n) {
  return std::vector<std::string>(static_cast<std::size_t>(n), key);
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A step is a word with the blank after it, so one undo of "one two three" leaves "one two " with
// its blank. Three words are three steps; a fourth Alt-U changes nothing, nor does an Alt-E past
// the last step.
TEST_F(MemoTest, TypingIsUndoneAWordAtATimeAndRedoneAfter) {
  const struct {
    const char* name;
    std::vector<std::string> keys;
    std::string expected;
  } kCases[] = {
      {"one word a step", {"text:one two three", "Alt-U"}, "one two "},
      {"two words", {"text:one two three", "Alt-U", "Alt-U"}, "one "},
      {"back to the start", {"text:one two three", "Alt-U", "Alt-U", "Alt-U", "Alt-U"}, ""},
      {"redo after undo", {"text:one two three", "Alt-U", "Alt-U", "Alt-E"}, "one two "},
      {"redo past the last", {"text:one two", "Alt-U", "Alt-E", "Alt-E", "Alt-E"}, "one two"},
      // A move ends the word: what was typed after it is a step of its own.
      {"a move splits a word", {"text:abc", "Left", "text:x", "Alt-U"}, "abc"},
      // Undo puts the cursor back where the change was made.
      {"the cursor follows", {"text:abc def", "Home", "Alt-U", "text:!"}, "abc !"},
      {"Enter is a step", {"text:ab", "Enter", "text:cd", "Alt-U", "Alt-U"}, "ab"},
      {"a new change drops the redo", {"text:ab cd", "Alt-U", "text:x", "Alt-E"}, "ab x"},
      {"Ctrl-Y undone", {"Down", "Ctrl-Y", "Alt-U"}, "pre\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    rt().set().insert = true;
    std::vector<std::string> keys = c.keys;
    keys.emplace_back("Ctrl-W");
    const std::string start = std::string(c.name) == "Ctrl-Y undone" ? "pre\r\n" : "";
    EXPECT_EQ(edit(start, desc(20), keys).text, c.expected);
  }
}

TEST_F(MemoTest, UndoGoesBackThousandsOfStepsToTheTextAsGiven) {
  // 1,200 words, each a step, and the text as given under them.
  const std::string given = "first line\r\nsecond line\r\n";
  const MemoOutcome typed =
      edit(given, desc(), joined({{"Ctrl-PgDn"}, repeated("text:w ", 1200), {"Ctrl-W"}}));
  // Five words of two characters fill a line of ten, so 1,200 words make 240 lines with 239 soft
  // returns of two bytes: 2,400 + 478 bytes added.
  ASSERT_EQ(typed.text.size(), given.size() + 2400 + 2 * (1200 / 5 - 1));
  const MemoOutcome undone =
      edit(given, desc(),
           joined({{"Ctrl-PgDn"}, repeated("text:w ", 1200), repeated("Alt-U", 1201), {"Ctrl-W"}}));
  EXPECT_EQ(undone.text, given);
  const MemoOutcome redone = edit(given, desc(),
                                  joined({{"Ctrl-PgDn"},
                                          repeated("text:w ", 1200),
                                          repeated("Alt-U", 1200),
                                          repeated("Alt-E", 1200),
                                          {"Ctrl-W"}}));
  EXPECT_EQ(redone.text, typed.text);
}

TEST_F(MemoTest, EveryEditingKeyIsUndoneAndRedoneExactlyInWrappedText) {
  // A mixed run of keys over paragraphs that word wrap breaks and joins again: undoing
  // every step gives the text as given, redoing them all the text as edited.
  const std::string given = "the quick brown fox jumps over\r\nthe lazy dog\r\n\r\nend";
  const std::vector<std::string> pool = {
      "text:ab ", "text:xyz", "Space", "Enter", "Backspace", "Del", "Ctrl-T", "Ctrl-Y", "Ctrl-N",
      "Tab",      "Left",     "Right", "Up",    "Down",      "End", "Home",   "Ins"};
  // The fixed seed makes a failure repeatable, and it carries on from round to round so that the
  // rounds differ. The index uses the upper bits because the low bits of such a generator repeat
  // in short cycles.
  unsigned seed = 12345;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> keys;
    for (int i = 0; i < 80; ++i) {
      seed = seed * 1103515245u + 12345u;
      keys.push_back(pool[(seed >> 16) % pool.size()]);
    }
    rt().set().insert = true;
    const std::string edited = edit(given, desc(), joined({keys, {"Ctrl-W"}})).text;
    // The keys may leave insert mode off. Each run must start alike, or the same keys would
    // overwrite where they inserted before and give another text.
    rt().set().insert = true;
    // More undos than the 80 entries of the script; the spare ones do nothing.
    EXPECT_EQ(edit(given, desc(), joined({keys, repeated("Alt-U", 200), {"Ctrl-W"}})).text, given);
    rt().set().insert = true;
    EXPECT_EQ(edit(given, desc(),
                   joined({keys, repeated("Alt-U", 200), repeated("Alt-E", 200), {"Ctrl-W"}}))
                  .text,
              edited);
  }
}

TEST_F(MemoTest, AHistoryKeptAcrossRunsMakesTheCallersChangeOneStep) {
  MemoHistory history;
  MemoSpec s = desc(20);
  s.history = &history;
  const MemoOutcome first = edit("", s, {"text:one two", "Ctrl-W"});
  ASSERT_EQ(first.text, "one two");
  // Between the runs the caller replaces the text: the next run starts on it, and one
  // undo gives the text the last run ended with, the next the word before.
  EXPECT_EQ(edit("ONE TWO", s, {"Alt-U", "Ctrl-W"}).text, "one two");
  // This text is the one the history stands at, so no step is added and the undo goes back a word.
  // For the same reason the next run can still redo: from "one " to "one two", then to "ONE TWO".
  EXPECT_EQ(edit("one two", s, {"Alt-U", "Ctrl-W"}).text, "one ");
  EXPECT_EQ(edit("one ", s, {"Alt-E", "Alt-E", "Ctrl-W"}).text, "ONE TWO");
  history.clear();
  EXPECT_EQ(edit("other", s, {"Alt-U", "Ctrl-W"}).text, "other");
}

TEST_F(MemoTest, UndoKeysNeverReachTheCallback) {
  MemoSpec s = desc();
  s.callback = OperationRef("MEMOHOOK");
  const MemoOutcome out = edit("", s, {"text:ab", "Alt-U", "Alt-E", "Ctrl-W"});
  EXPECT_EQ(out.text, "ab");
  // Idle calls are let through because they carry the last key, which may be Alt-U without that
  // key having been passed on.
  for (const MemoHook::Call& c : MemoHook::calls)
    EXPECT_TRUE(c.mode == 0 || c.mode == 3 || c.key == key::kCtrlW) << c.key;
}

}  // namespace
}  // namespace vortel::ui
