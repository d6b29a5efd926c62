#include "platform/ui/browser.h"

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
using runtime::Operation;
using runtime::OperationEntry;
using runtime::OperationRef;
using runtime::PlatformFailure;
using runtime::Runtime;
using testing::ScenarioTest;

// The callback the tests hand the browser: what it was told, and what it answers.
struct Hook {
  // One call as the browser made it. The row and the last key are taken from the runtime at that
  // moment, since the arguments carry only the state and the column, which counts from 1.
  struct Call {
    int state;
    int column;
    int cursor_row;
    int last_key;
  };
  // Static because browse_hook is a free function and cannot reach the fixture. Both members
  // outlive a test, so SetUp() has to reset them.
  static inline std::vector<Call> calls;
  static inline std::function<int(Runtime&, int state)> answer;
};

Value browse_hook(Runtime& rt, const Args& args) {
  const int state = args.integer(0);
  // Recorded before the answer runs, because an answer may change the table or the screen.
  Hook::calls.push_back({state, args.integer(1), rt.screen().row(), rt.last_key()});
  return Value::number(Hook::answer(rt, state));
}

std::vector<int> states() {
  std::vector<int> out;
  for (const Hook::Call& c : Hook::calls) out.push_back(c.state);
  return out;
}

// What the callback was told apart from idle moments.
std::vector<Hook::Call> reported() {
  std::vector<Hook::Call> out;
  for (const Hook::Call& c : Hook::calls)
    if (c.state != 0) out.push_back(c);
  return out;
}
std::vector<int> reported_states() {
  std::vector<int> out;
  for (const Hook::Call& c : reported()) out.push_back(c.state);
  return out;
}

class BrowserTest : public ScenarioTest {
 protected:
  void SetUp() override {
    static constexpr OperationEntry kOps[] = {{"BROWHOOK", 2, 2, browse_hook}};
    rt().registry().add(kOps);
    Hook::calls.clear();
    // Esc ends the browse, every other key goes on.
    Hook::answer = [](Runtime& r, int state) {
      return state == 4 && r.last_key() == key::kEsc ? 0 : 1;
    };
    const std::vector<table::FieldSpec> fields{{"NAME", 'C', 8, 0}, {"AGE", 'N', 3, 0}};
    ASSERT_TRUE(rt().tables().create("people", fields));
  }
  // Record i is named "P" plus i and aged 20 + i, so a row on the screen tells its record number.
  // Ending at the top makes a following browse start on record 1.
  void add_people(int n) {
    table::Table& t = rt().current_table();
    for (int i = 1; i <= n; ++i) {
      ASSERT_TRUE(t.append_blank());
      ASSERT_TRUE(t.put("NAME", Value::character("P" + std::to_string(i))).ok());
      ASSERT_TRUE(t.put("AGE", Value::number(20 + i)).ok());
    }
    t.go_top();
  }
  // With the default rectangle the heading is on row 5, the separator on row 6 and records on rows
  // 7 to 9; the cell checks below rely on these rows.
  BrowseSpec desc(Rect rect = {5, 10, 9, 40}) {  // a heading, a separator, three rows
    BrowseSpec s;
    s.rect = rect;
    s.columns = {{"NAME", "Name"}, {"AGE", "Age"}};
    s.heading_separator = "\xC4";
    s.column_separator = "\xB3";
    s.callback = OperationRef("browhook");
    return s;
  }
  // Expects the browse to end by itself: run() gives false when the script runs out first. The
  // result is the key that ended the browse, or -1 if it never returned.
  int browse_keys(std::initializer_list<std::string_view> names, const BrowseSpec& s) {
    keys(names);
    int last = -1;
    EXPECT_TRUE(run([&](Runtime& r) { last = browse(r, s); }));
    return last;
  }
};

TEST_F(BrowserTest, EmptyTableReportsStateThreeAndAKeyCanAddTheFirstRecord) {
  Hook::answer = [](Runtime& r, int state) {
    if (state != 4) return 1;
    if (r.last_key() == key::kEsc) return 0;
    if (r.last_key() == '+') {
      table::Table& t = r.current_table();
      EXPECT_TRUE(t.append_blank());
      EXPECT_TRUE(t.put("NAME", Value::character("FIRST")).ok());
      return 2;
    }
    return 1;
  };
  keys(std::vector<int>{key::kNone, '+', key::kNone, key::kDown, key::kEsc});
  int last = -1;
  ASSERT_TRUE(run([&](Runtime& r) { last = browse(r, desc()); }));
  EXPECT_EQ(last, key::kEsc);
  // Idle on the empty table is state 3; once the record is there it is state 0, after
  // every key; Down on the one record passes the bottom.
  EXPECT_EQ(states(), (std::vector<int>{3, 4, 0, 2, 0, 4}));
  EXPECT_EQ(Hook::calls[1].last_key, '+');
  EXPECT_EQ(cells(7, 10, 12), "FIRST   \xE2\x94\x82  0");
  EXPECT_EQ(rt().current_table().recno(), 1u);
}

TEST_F(BrowserTest, PassingTheEndsIsReportedAndTheCursorStandsOnTheHighlightedRow) {
  add_people(4);
  EXPECT_EQ(browse_keys({"Up", "Down", "Down", "Down", "Down", "Esc"}, desc()), key::kEsc);
  EXPECT_EQ(reported_states(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(reported()[1].cursor_row, 9);  // the last row of the rectangle
  EXPECT_EQ(rt().current_table().recno(), 4u);
  // The window scrolled: records 2 to 4 are shown, the last highlighted.
  EXPECT_EQ(cells(7, 10, 2), "P2");
  EXPECT_EQ(cells(9, 10, 2), "P4");
  EXPECT_EQ(attr(9, 10), rt().screen().attribute(screen::Slot::kEnhanced));
  EXPECT_EQ(attr(9, 20), rt().screen().attribute(screen::Slot::kStandard));
}

// A callback that holds the highlight to the first two records, as a list held to a block
// of records does: it has put the highlight back before the next key is read, whether the
// keys come one by one or all together. After paging it asks for the block's first record
// on the top row, so that nothing outside the block shows.
TEST_F(BrowserTest, IdleIsToldAfterEveryKeyHoweverFastTheKeysCome) {
  add_people(6);
  for (const term::Feed feed : {term::Feed::kBurst, term::Feed::kOneAtATime}) {
    SCOPED_TRACE(feed == term::Feed::kBurst ? "in a burst" : "one at a time");
    rt().current_table().go_to(3);
    terminal().set_feed(feed);
    Hook::calls.clear();
    Hook::answer = [](Runtime& r, int state) {
      table::Table& t = r.current_table();
      if (state == 4) return r.last_key() == key::kEsc ? 0 : 1;
      if (r.last_key() == key::kPgDn && t.recno() != 3) {
        t.go_to(3);
        return 3;
      }
      if (t.recno() > 4) {
        t.go_to(4);
        return 2;
      }
      return 1;
    };
    browse_keys({"Down", "Down", "Down", "?", "PgDn", "Esc"}, desc());
    const std::vector<Hook::Call> keys_told = reported();
    ASSERT_EQ(keys_told.size(), 2u);
    EXPECT_EQ(keys_told[0].last_key, '?');
    EXPECT_EQ(keys_told[0].cursor_row, 9);  // record 4, put back on the bottom row
    EXPECT_EQ(rt().current_table().recno(), 3u);
    EXPECT_EQ(cells(7, 10, 2), "P3");  // paged: the block from the top row
    EXPECT_EQ(cells(8, 10, 2), "P4");
  }
}

TEST_F(BrowserTest, ARepaintShowsTheRecordsBeforeRatherThanEmptyRows) {
  add_people(3);
  // Each "+" adds a record on the top row and repaints: the window, which can hold all
  // three, shows them all with the new one highlighted on its own row.
  Hook::answer = [](Runtime& r, int state) {
    if (state != 4) return 1;
    if (r.last_key() == key::kEsc) return 0;
    table::Table& t = r.current_table();
    EXPECT_TRUE(t.append_blank());
    EXPECT_TRUE(t.put("NAME", Value::character("NEW")).ok());
    return 2;
  };
  rt().current_table().go_bottom();
  // Rows 7 to 10 hold exactly the three old records and the new one.
  EXPECT_EQ(browse_keys({"+", "Esc"}, desc({5, 10, 10, 40})), key::kEsc);  // four rows
  EXPECT_EQ(cells(7, 10, 2), "P1");
  EXPECT_EQ(cells(10, 10, 3), "NEW");
  EXPECT_EQ(attr(10, 10), rt().screen().attribute(screen::Slot::kEnhanced));
}

TEST_F(BrowserTest, PagesAndFirstAndLastRecord) {
  add_people(10);
  browse_keys({"PgDn", "Esc"}, desc());
  EXPECT_EQ(rt().current_table().recno(), 4u);
  EXPECT_EQ(cells(7, 10, 2), "P4");
  Hook::calls.clear();
  browse_keys({"Ctrl-PgDn", "PgDn", "PgUp", "Esc"}, desc());
  EXPECT_EQ(reported_states(), (std::vector<int>{2, 4}));
  EXPECT_EQ(rt().current_table().recno(), 7u);
  Hook::calls.clear();
  browse_keys({"Ctrl-PgUp", "PgUp", "Esc"}, desc());
  EXPECT_EQ(reported_states(), (std::vector<int>{1, 4}));
  EXPECT_EQ(rt().current_table().recno(), 1u);
}

// Record 2 is hidden by its deletion mark and record 4 by the filter, as its age is 24. The other
// three must close up and fill the window without gaps.
TEST_F(BrowserTest, HiddenRecordsAreNotShown) {
  add_people(5);
  rt().set().table.deleted = true;
  table::Table& t = rt().current_table();
  t.go_to(2);
  t.delete_record();
  t.set_filter("AGE <> 24");
  // Deleting record 2 moved the table there, so it has to go back to the top for the browse to
  // begin with P1.
  t.go_top();
  browse_keys({"Esc"}, desc());
  EXPECT_EQ(cells(7, 10, 2), "P1");
  EXPECT_EQ(cells(8, 10, 2), "P3");
  EXPECT_EQ(cells(9, 10, 2), "P5");
}

// A hot key that changes a record so that the filter passes it.
Value make_passing(Runtime& rt, const Args&) {
  table::Table& t = rt.current_table();
  const std::uint32_t at = t.recno();
  t.go_to(150);
  EXPECT_TRUE(t.put("NAME", Value::character("LATE")).ok());
  EXPECT_TRUE(t.put("AGE", Value::number(140)).ok());
  t.go_to(at);
  return Value::nil();
}

// A sparse filter over a table of 200: the two records it passes are found once; moving
// back and forth over them, paging and going to either end read only the records landed
// on, never the table again. A record a hot key makes pass is found all the same.
TEST_F(BrowserTest, RecordsFoundAreKeptSoMovingBackDoesNotScanAgain) {
  static constexpr OperationEntry kOps[] = {{"LATEADD", 0, 3, make_passing}};
  rt().registry().add(kOps);
  rt().hot_keys().bind(key::kF7, OperationRef("lateadd"));
  add_people(200);  // ages 21 to 220: records 40 and 120 pass
  table::Table& t = rt().current_table();
  // Once the first screen is up, testing any record the filter does not pass is a
  // failure: only the records found may be read again.
  rt().vars().set_public("M_OTHER", Value::logical(false));
  t.set_filter("IIF(AGE = 60 .OR. AGE = 140, .T., M_OTHER)");
  t.go_top();
  int idle = 0;
  Hook::answer = [&](Runtime& r, int state) {
    if (state == 0 && ++idle == 1) r.vars().assign("M_OTHER", Value::number(1));
    return state == 4 && r.last_key() == key::kEsc ? 0 : 1;
  };
  EXPECT_EQ(browse_keys({"Down", "Up", "Down", "Up", "PgDn", "PgUp", "Ctrl-PgDn", "Ctrl-PgUp",
                         "PgDn", "Down", "Up", "Down", "Esc"},
                        desc()),
            key::kEsc);
  EXPECT_EQ(idle, 13);
  EXPECT_EQ(t.recno(), 120u);
  EXPECT_EQ(cells(7, 10, 3), "P40");
  EXPECT_EQ(cells(8, 10, 4), "P120");

  // A hot key may change the table: what was found is found afresh.
  rt().vars().assign("M_OTHER", Value::logical(false));
  Hook::answer = [](Runtime& r, int state) {
    return state == 4 && r.last_key() == key::kEsc ? 0 : 1;
  };
  Hook::calls.clear();
  t.go_to(120);
  EXPECT_FALSE(run([&](Runtime& r) {
    keys({"F7", "Down"});
    browse(r, desc());
  }));
  EXPECT_EQ(t.recno(), 150u);
  EXPECT_EQ(cells(9, 10, 4), "LATE");
}

TEST_F(BrowserTest, CallbackResultsRedrawTheRowOrRepaintAndPastTheEndGoesToTheLast) {
  add_people(3);
  Hook::answer = [](Runtime& r, int state) {
    if (state != 4) return 1;
    table::Table& t = r.current_table();
    switch (r.last_key()) {
      case 'r':  // rename the highlighted record: 1 redraws its row
        EXPECT_TRUE(t.put("NAME", Value::character("RENAMED")).ok());
        return 1;
      case 'e':  // leave the table past its end
        t.go_bottom();
        t.skip(1);
        return 1;
      case 'd':  // delete the highlighted record: 2 repaints without it
        t.delete_record();
        return 2;
      case key::kEsc:
        return 0;
      default:
        return 1;
    }
  };
  rt().set().table.deleted = true;
  // After "e" the table stands behind its last record; the browser must bring it back to record 3
  // and highlight that row.
  browse_keys({"r", "e", "Esc"}, desc());
  EXPECT_EQ(cells(7, 10, 7), "RENAMED");
  EXPECT_EQ(rt().current_table().recno(), 3u);
  EXPECT_EQ(attr(9, 10), rt().screen().attribute(screen::Slot::kEnhanced));
  // Starts on record 3, so Ctrl-PgUp is needed to delete the first record. P2 and P3 move up and
  // the third row is left blank.
  browse_keys({"Ctrl-PgUp", "d", "Esc"}, desc());
  EXPECT_EQ(cells(7, 10, 2), "P2");
  EXPECT_EQ(cells(9, 10, 8), "        ");
}

TEST_F(BrowserTest, HeadingsSeparatorsAndPanningThroughColumns) {
  add_people(2);
  // NAME, a separator and AGE would need 12 cells, so the second column cannot stand beside the
  // first and Right has to pan.
  BrowseSpec s = desc({5, 10, 9, 19});  // ten columns: one column in view at a time
  s.columns = {{"NAME", "Name"}, {"AGE", "Age"}, {"NAME+'!'", "Shout"}};
  keys({"Esc"});
  ASSERT_TRUE(run([&](Runtime& r) { browse(r, s); }));
  EXPECT_EQ(cells(5, 10, 4), "Name");
  std::string rule;
  for (int i = 0; i < 10; ++i) rule += "\xE2\x94\x80";  // the heading separator, 196
  EXPECT_EQ(cells(6, 10, 10), rule);
  browse_keys({"Right", "Esc"}, s);
  EXPECT_EQ(cells(5, 10, 4), "Age ");
  EXPECT_EQ(cells(7, 10, 3), " 21");
  EXPECT_EQ(Hook::calls.back().column, 2);
  browse_keys({"Ctrl-End", "Esc"}, s);
  EXPECT_EQ(cells(5, 10, 5), "Shout");
  // A column may be an expression: the eight-character name keeps its padding, and the mark lands
  // in the ninth cell.
  EXPECT_EQ(cells(7, 10, 9), "P1      !");
  EXPECT_EQ(Hook::calls.back().column, 3);
}

TEST_F(BrowserTest, WithoutACallbackEscOrEnterEnds) {
  add_people(2);
  BrowseSpec s = desc();
  s.callback = {};
  // Without a callback, "x" has no effect and Down still moves, so Enter ends the browse on record
  // 2.
  EXPECT_EQ(browse_keys({"x", "Down", "Enter"}, s), key::kEnter);
  EXPECT_EQ(rt().current_table().recno(), 2u);
}

TEST_F(BrowserTest, AColumnThatCannotBeEvaluatedIsAPlatformFailure) {
  add_people(1);
  BrowseSpec s = desc();
  s.columns = {{"NOSUCHNAME", "X"}};
  Operation op(rt(), "memed");
  keys({"Esc"});
  // The failure passes out through run(); it is not turned into the false that stands for a script
  // that ran out.
  EXPECT_THROW(run([&](Runtime& r) { browse(r, s); }), PlatformFailure);
}

TEST_F(BrowserTest, HotKeyOverTheBrowseLeavesItAsItWas) {
  cover_on(key::kF7);
  add_people(3);
  keys({"Down"});
  EXPECT_FALSE(run([&](Runtime& r) { browse(r, desc()); }));
  const testing::ScreenSnapshot before = snapshot();
  rt().current_table().go_top();
  Hook::calls.clear();
  keys({"Down", "F7", "x"});
  EXPECT_FALSE(run([&](Runtime& r) { browse(r, desc()); }));
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(reported().empty());  // F7 never reached the browse
}

}  // namespace
}  // namespace vortel::ui
