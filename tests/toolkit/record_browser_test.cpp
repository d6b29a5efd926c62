// The accessories' record browser: the window and its key lines, the keys A, E, D, Enter
// and Esc, the caller's form and hooks found by name, the deletion with its question and
// lock, and what is left behind.
#include "toolkit/record_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/keys.h"
#include "platform/table/field.h"
#include "tests/support/key_names.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/install.h"

namespace vortel::toolkit {
namespace {

using runtime::Args;
using runtime::Operation;
using runtime::Runtime;

constexpr int kSnapKey = key::kF10;

// What the test's form and hooks saw and what they are to answer.
struct Seen {
  std::vector<std::string> modes;
  std::vector<int> cur_rows;
  std::vector<std::string> values;  // SAYCOLOR GETCOLOR PREV_COLOR MENU_LVL ADD_EDIT
  std::string status_row;
  int retkey = 1;               // what the form leaves in RETKEY
  std::string add_name;         // appended by the form in mode "A" when not empty
  int idle_calls = 0;           // SPECBROW calls
  int idle_result = 1;          //   and their answer
  std::vector<int> other_keys;  // keys ADDCASE was given
  int special_deletes = 0;
  bool inside = false;        // a browse opened over the list is running
  int idle_calls_inside = 0;  //   and SPECBROW was called meanwhile
};

Seen& seen(Runtime& rt) {
  return rt.module_state<Seen>();
}

Value form_by_name(Runtime& rt, const Args&) {
  Operation op(rt, "TESTFORM");
  Seen& s = seen(rt);
  runtime::Vars& v = rt.vars();
  s.modes.push_back(v.get(vars::MODE));
  s.cur_rows.push_back(v.get(vars::CUR_ROW));
  s.values = {v.get(vars::SAYCOLOR), v.get(vars::GETCOLOR), v.get(vars::PREV_COLOR),
              std::to_string(v.get(vars::MENU_LVL)), v.get(vars::ADD_EDIT)};
  s.status_row = rt.screen().row_text(23);
  if (v.get(vars::MODE) == "A" && !s.add_name.empty()) {
    table::Table& t = rt.current_table();
    EXPECT_TRUE(t.append_blank());
    EXPECT_TRUE(t.put("NAME", Value::character(s.add_name)).ok());
  }
  v.assign(vars::RETKEY, s.retkey);
  return Value::nil();
}

Value idle_by_name(Runtime& rt, const Args&) {
  Seen& s = seen(rt);
  ++s.idle_calls;
  if (s.inside) ++s.idle_calls_inside;
  return Value::number(s.idle_result);
}

Value nested_browse(Runtime& rt);

Value keys_by_name(Runtime& rt, const Args&) {
  seen(rt).other_keys.push_back(rt.last_key());
  if (rt.last_key() == 'n') {
    seen(rt).inside = true;
    nested_browse(rt);
    seen(rt).inside = false;
  }
  return Value::number(1);
}

Value special_delete_by_name(Runtime& rt, const Args&) {
  ++seen(rt).special_deletes;
  return Value::nil();
}

const BrowseFields kColumns{{"NAME"}, {"Name"}};

// A browse opened over the running one, as an accessory's hot key does: its caller defines
// no hooks of its own and saves the screen itself.
Value nested_browse(Runtime& rt) {
  Operation op(rt, "INNER");
  rt.vars().set_private(vars::NOSAVE, Value::logical(true));
  BROW(rt, 2, 2, 12, 30, "W/B", "I", "testform", 1, kColumns);
  return Value::number(1);
}

constexpr runtime::OperationEntry kTestOperations[] = {
    {"TESTFORM", 0, 0, form_by_name},
    {"TESTIDLE", 0, 0, idle_by_name},
    {"TESTKEYS", 0, 0, keys_by_name},
    {"TESTDEL", 0, 0, special_delete_by_name},
};

testing::ScenarioOptions browse_options() {
  testing::ScenarioOptions options = toolkit_options();
  options.install = [](runtime::Registry& registry) {
    install(registry);
    registry.add(kTestOperations);
  };
  return options;
}

class RecordBrowserTest : public testing::ScenarioTest {
 protected:
  RecordBrowserTest() : ScenarioTest(browse_options()) {
    rt().set().table.deleted = true;  // as the desk runs
    fill_letters(rt().screen());
    rt().screen().set_colours("GR/B");
    snap_on(kSnapKey);
  }

  // The table "people" with one record per name, in the selected area.
  table::Table& people(std::initializer_list<std::string_view> names) {
    const table::FieldSpec fields[] = {{"NAME", 'C', 10, 0}};
    rt().tables().create("people", fields);
    table::Table& t = rt().current_table();
    for (std::string_view n : names) {
      EXPECT_TRUE(t.append_blank());
      EXPECT_TRUE(t.put("NAME", Value::character(std::string(n))).ok());
    }
    t.commit();
    t.go_top();
    return t;
  }

  // The caller's hooks, defined in a frame of the caller as an accessory does.
  void browse(int menu_lvl, std::vector<std::pair<std::string, std::string>> hooks = {}) {
    run([&](Runtime& r) {
      Operation caller(r, "CALLER");
      for (const auto& [name, value] : hooks) r.vars().set_private(name, Value::character(value));
      BROW(r, 5, 1, 20, 77, "+W/R", "I", "testform", menu_lvl, kColumns);
    });
  }

  Seen& s() { return seen(rt()); }
  const screen::Screen& snap(std::size_t i) { return snaps().at(i); }
  std::string snap_cells(std::size_t i, int r, int c, int w) {
    return snap(i).row_text(r).substr(static_cast<std::size_t>(c), static_cast<std::size_t>(w));
  }
  std::vector<std::string> names_left() {
    std::vector<std::string> out;
    table::Table& t = rt().current_table();
    for (t.go_top(); !t.eof(); t.skip()) out.push_back(trim_right(t.get("NAME").text()));
    return out;
  }
  static std::string trim_right(std::string v) {
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
  }
};

TEST_F(RecordBrowserTest, WindowAndKeyLinesAndTheScreenPutBack) {
  people({"Adams", "Baker"});
  const testing::ScreenSnapshot before = snapshot();
  keys({"F10", "Esc"});
  browse(1);
  // The cells and the colours come back; the cursor is the caller's to place.
  const testing::ScreenSnapshot after = snapshot();
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_EQ(after.attrs, before.attrs);
  EXPECT_EQ(after.colours, before.colours);

  const screen::Screen& shot = snap(0);
  // The single-line box with its shadow, headings and separators inside it.
  EXPECT_EQ(shot.at(5, 1).ch, 0xDA);
  EXPECT_EQ(shot.at(20, 77).ch, 0xD9);
  EXPECT_EQ(shot.at(6, 78).attr, 0x08);
  EXPECT_EQ(shot.at(5, 1).attr, 0x4F);  // +W/R
  EXPECT_EQ(snap_cells(0, 6, 2, 4), "Name");
  EXPECT_EQ(shot.at(7, 2).ch, 0xC4);
  EXPECT_EQ(snap_cells(0, 8, 2, 10), "Adams     ");
  EXPECT_EQ(shot.at(8, 2).attr, 0x70);  // the highlight in inverse
  EXPECT_EQ(shot.at(9, 2).attr, 0x4F);
  // Row 23 erased in the colour in force, the key line on row 24.
  EXPECT_EQ(testing::row_text(shot, 23), "");
  EXPECT_EQ(shot.at(23, 0).attr, 0x16);
  EXPECT_EQ(testing::row_text(shot, 24),
            "        A Add        E Edit      D Delete      \u2191\u2193 to move     Esc to exit");
  EXPECT_EQ(shot.at(24, 8).attr, 0x70);
  EXPECT_EQ(shot.at(24, 10).attr, 0x16);
  EXPECT_EQ(shot.at(24, 62).attr, 0x70);
  EXPECT_EQ(shot.at(24, 47).attr, 0x70);
}

TEST_F(RecordBrowserTest, LevelTwoKeyLineHasNoDeleteAndPassesDOn) {
  people({"Adams"});
  keys({"F10", "D", "d", "Esc"});
  browse(2, {{"ADDCASE", "testkeys"}});
  EXPECT_EQ(testing::row_text(snap(0), 24),
            "            A Add         E Edit        \u2191\u2193 to move     Esc to exit");
  EXPECT_EQ(s().other_keys, (std::vector<int>{'D', 'd'}));
  EXPECT_EQ(names_left(), std::vector<std::string>{"Adams"});
}

TEST_F(RecordBrowserTest, AddAndEditRunTheFormInItsFrame) {
  people({"Adams", "Baker"});
  keys({"Down", "e", "A", "F10", "Esc"});
  browse(1);
  EXPECT_EQ(s().modes, (std::vector<std::string>{"E", "A"}));
  // The highlight was on the second row of the list (row 9) both times.
  EXPECT_EQ(s().cur_rows, (std::vector<int>{9, 9}));
  ASSERT_EQ(s().values.size(), 5u);
  EXPECT_EQ(s().values[0], "+W/R");
  EXPECT_EQ(s().values[1], "I");
  EXPECT_EQ(s().values[3], "1");
  EXPECT_EQ(s().values[4], "testform");
  rt().screen().set_colours(s().values[2]);
  EXPECT_EQ(rt().screen().attribute(screen::Slot::kStandard), 0x16);  // GR/B, as at the start
  EXPECT_EQ(s().status_row.substr(18, 44), "Ctrl-W save edits    Esc exit without saving");
  // The frame is gone afterwards: the key line is back.
  EXPECT_EQ(testing::row_text(snap(0), 24).substr(8, 5), "A Add");
  EXPECT_EQ(testing::row_text(snap(0), 23), "");
}

TEST_F(RecordBrowserTest, EnterMovesToTheNextRecordAndRetkeyTwoRepaints) {
  people({"Baker"});
  s().add_name = "Adams";
  s().retkey = 2;
  keys({"a", "F10", "Enter", "F10", "Esc"});
  browse(1);
  // The form's new record shows at once in index-less record order, after a repaint.
  EXPECT_EQ(snap_cells(0, 8, 2, 5), "Baker");
  EXPECT_EQ(snap_cells(0, 9, 2, 5), "Adams");
  EXPECT_EQ(snap(1).at(9, 2).attr, 0x70);  // Enter went down one record
}

TEST_F(RecordBrowserTest, EmptyTableKeepsRunningAndAddsARecord) {
  people({});
  s().add_name = "First";
  keys({"A", "F10", "Esc"});
  browse(1);
  EXPECT_EQ(s().modes, std::vector<std::string>{"A"});
  EXPECT_EQ(names_left(), std::vector<std::string>{"First"});
}

TEST_F(RecordBrowserTest, DeleteAsksLocksAndKeepsTheLock) {
  table::Table& t = people({"Adams", "Baker", "Clark"});
  // N changes nothing; Y deletes the highlighted record and moves back one.
  keys({"Down", "D", "N", "Down", "d", "Y", "F10", "Esc"});
  browse(1);
  EXPECT_EQ(names_left(), (std::vector<std::string>{"Adams", "Baker"}));
  EXPECT_EQ(snap_cells(0, 9, 2, 5), "Baker");
  EXPECT_EQ(snap(0).at(9, 2).attr, 0x70);
  t.go_to(3);
  EXPECT_TRUE(t.deleted());
  EXPECT_TRUE(t.record_locked());
}

TEST_F(RecordBrowserTest, RefusedLockDeletesNothing) {
  people({"Adams"});
  rt().tables().faults().refuse_locks = 1;
  keys({"D", "Y", "F10", "Space", "Esc"});
  browse(1);
  std::string shown;
  for (int r = 0; r < 25; ++r) shown += testing::row_text(snap(0), r) + "\n";
  EXPECT_NE(shown.find(std::string(kCannotLockDelete)), std::string::npos) << shown;
  EXPECT_EQ(names_left(), std::vector<std::string>{"Adams"});
}

TEST_F(RecordBrowserTest, HooksByName) {
  people({"Adams", "Baker"});
  keys({"D", "x", "Esc"});
  browse(1, {{"SPECIALDEL", "testdel"}, {"ADDCASE", "testkeys"}, {"SPECBROW", "testidle"}});
  EXPECT_EQ(s().special_deletes, 1);
  EXPECT_EQ(s().other_keys, std::vector<int>{'x'});
  EXPECT_EQ(names_left(), (std::vector<std::string>{"Adams", "Baker"}));
  // The idle hook: at the start and after each key, keys waiting or not.
  EXPECT_EQ(s().idle_calls, 3);

  // Answering 0 ends the browse.
  s().idle_calls = 0;
  s().idle_result = 0;
  EXPECT_TRUE(run([](Runtime& r) {
    Operation caller(r, "CALLER");
    r.vars().set_private(vars::SPECBROW, std::string("testidle"));
    BROW(r, 5, 1, 20, 77, "+W/R", "I", "testform", 1, kColumns);
  }));
  EXPECT_EQ(s().idle_calls, 1);
}

TEST_F(RecordBrowserTest, NosaveLeavesTheScreenToTheCallerButPutsTheColourBack) {
  people({"Adams"});
  const std::string colour = rt().screen().colour_text();
  keys({"Esc"});
  browse(1, {{"NOSAVE", "yes"}});
  EXPECT_EQ(rt().screen().at(5, 1).ch, 0xDA);
  EXPECT_EQ(rt().screen().colour_text(), colour);
}

TEST_F(RecordBrowserTest, AnOuterCallersHooksDoNotReachABrowseOpenedOverIt) {
  people({"Adams"});
  // "n" in the outer browse opens a browse over it; its keys and idle moments (when the
  // script ends inside it) are its own.
  keys({"n", "D", "Y", "x"});
  browse(1, {{"SPECBROW", "testidle"}, {"ADDCASE", "testkeys"}, {"SPECIALDEL", "testdel"}});
  EXPECT_TRUE(s().inside);
  EXPECT_EQ(s().idle_calls_inside, 0);
  EXPECT_EQ(s().other_keys, std::vector<int>{'n'});  // "x" went nowhere
  EXPECT_EQ(s().special_deletes, 0);                 // the inner D deleted as standard
  EXPECT_EQ(names_left(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vortel::toolkit
