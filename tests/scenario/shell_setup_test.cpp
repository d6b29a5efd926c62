// System Setup and the record editor: the password gate (right, wrong, wrong case, a
// password stored as typed by an older desk), the setup record added in the editor with
// its password masked and stored as a tag, taking effect at the next start, and the
// editor's callbacks: ED editing in place, adding and deleting by number, ED2 looking only.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/core/cp437.h"
#include "platform/core/text.h"
#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "shell/install.h"
#include "shell/main_menu.h"
#include "shell/password.h"
#include "shell/record_editor.h"
#include "shell/setup_table.h"
#include "shell/state.h"
#include "shell/system_setup.h"
#include "tests/support/faulty_env.h"
#include "tests/support/key_names.h"
#include "tests/support/scenario.h"
#include "toolkit/install.h"

namespace vortel::shell {
namespace {

using runtime::Registry;
using testing::Scenario;
using testing::ScenarioOptions;
using testing::ScenarioTest;

ScenarioOptions shell_only() {
  ScenarioOptions options;
  options.install = [](Registry& registry) {
    toolkit::install(registry);
    install(registry);
  };
  return options;
}

// A setup table whose one record holds `password` as stored.
void write_setup(Runtime& rt, const std::string& password) {
  table::Workspace& ws = rt.tables();
  ASSERT_TRUE(ws.create("setup", setup_fields()));
  table::Table& t = *ws.current();
  ASSERT_TRUE(t.append_blank());
  ASSERT_TRUE(t.put("PASSWORD", Value::character(password)).ok());
  ws.close_all();
}

std::string stored_password(Runtime& rt) {
  table::Table* t = rt.tables().area(rt.tables().find_area("SETUP"));
  if (t == nullptr) return "(setup not open)";
  t->go_top();
  return t->get("PASSWORD").text();
}

// The rows of the screen as last shown on the terminal.
std::string shown_row(Scenario& s, int row) {
  const auto& shown = s.terminal().last_shown();
  return shown ? testing::row_text(*shown, row) : std::string();
}

TEST(SystemSetup, PasswordGate) {
  const std::string tag = password_tag("abc", 9);
  const struct {
    std::string stored;
    std::vector<std::string> keys;
    bool opens;
    bool stored_as_tag_after;
  } kCases[] = {
      {tag, {"text:abc", "Enter"}, true, true},
      {tag, {"text:ABC", "Enter"}, false, true},  // letter case counts
      {tag, {"text:ab", "Enter"}, false, true},
      {tag, {"Esc"}, false, true},
      {"abc   ", {"text:abc", "Enter"}, true, true},  // as typed by an older desk: now a tag
      {"abc   ", {"text:Abc", "Enter"}, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::key_script(c.keys).size());
    SCOPED_TRACE(c.stored == tag ? "tag" : c.stored);
    Scenario s(shell_only());
    write_setup(s.rt(), c.stored);
    s.keys(testing::key_script(c.keys));
    const bool returned = s.run([](Runtime& rt) {
      start_up(rt);
      system_setup(rt);
    });
    EXPECT_EQ(returned, !c.opens);  // the editor waits for keys; a refusal returns
    if (c.opens) {
      EXPECT_EQ(s.cells(3, 31, 18), "System Setup Table");
      EXPECT_NE(s.row(7).find("PASSWORD"), std::string::npos) << s.row(7);
      EXPECT_NE(s.row(9).find("******"), std::string::npos) << s.row(9);
      EXPECT_TRUE(password_matches(stored_password(s.rt()), "abc"));
    } else {
      EXPECT_EQ(shown_row(s, 10).rfind(std::string(20, ' ') + "Enter Password", 0), 0u);
      EXPECT_EQ(shown_row(s, 23), " Sorry incorrect password Hit any key ...");
      EXPECT_EQ(s.terminal().last_shown()->at(23, 1).attr, 0x70);  // black on white
      EXPECT_EQ(s.row(23), "");
      EXPECT_EQ(s.terminal().bells(), 1);
      EXPECT_EQ(stored_password(s.rt()), c.stored_as_tag_after ? tag : c.stored);
    }
    EXPECT_EQ(is_password_tag(stored_password(s.rt())), c.stored_as_tag_after);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(s.row(r).find("abc"), std::string::npos) << r;
  }
}

// A scenario with F10 taking a snapshot of the screen, and a small data table for the editor.
class EditorScenario : public Scenario {
 public:
  explicit EditorScenario(files::Env* env = nullptr) : Scenario(on(env)) { snap_on(key::kF10); }
  static ScenarioOptions on(files::Env* env) {
    ScenarioOptions options = shell_only();
    options.env = env;
    return options;
  }
  const screen::Screen& snapshot_taken(std::size_t i) {
    const auto& taken = snaps();
    EXPECT_GT(taken.size(), i);
    return taken.at(i);
  }
  std::string snapshot_row(std::size_t i, int r) { return testing::row_text(snapshot_taken(i), r); }
  std::string snapshot_cells(std::size_t i, int r, int col, int width) {
    return cp437::to_utf8(snapshot_taken(i).row_text(r).substr(static_cast<std::size_t>(col),
                                                               static_cast<std::size_t>(width)));
  }
  // A moment without keys, so that the browser comes to rest and calls its callback idle.
  void pause() { keys(std::vector<int>{key::kNone}); }

  // A small data table, open in the selected area, and the program-wide state MEMED reads.
  void open_people(bool update) {
    table::Workspace& ws = rt().tables();
    const table::FieldSpec fields[] = {{"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}};
    ASSERT_TRUE(ws.create("people", fields));
    table::Table& t = *ws.current();
    for (const auto& [name, age] : {std::pair{"Ann", 30}, std::pair{"Bob", 40}}) {
      ASSERT_TRUE(t.append_blank());
      ASSERT_TRUE(t.put("NAME", Value::character(name)).ok());
      ASSERT_TRUE(t.put("AGE", Value::number(age)).ok());
    }
    t.go_top();
    rt().vars().set_public(vars::SHD, std::string());
    rt().vars().set_public(vars::TITLE, std::string());
    rt().vars().set_public(vars::UPDATFLG, update);
    rt().set().table.deleted = true;
  }

  // Record n as "NAME|AGE|*" (the star when it is marked deleted).
  std::string record(std::uint32_t n) {
    table::Table& t = *rt().tables().current();
    t.go_to(n);
    return std::string(trim(t.get("NAME").text())) + "|" +
           std::string(trim(display(t.get("AGE")))) + (t.deleted() ? "|*" : "");
  }
};

class EditorTest : public ::testing::Test, public EditorScenario {};

TEST_F(EditorTest, SetupRecordIsAddedInTheEditorAndReadAtTheNextStart) {
  // The menu's seventh choice on a fresh setup table: no password is asked, "+" adds the
  // record field by field, the password echoing as "*" only.
  keys({"End", "Up", "Enter", "+", "text:ACME", "Enter", "text:Listing", "Enter", "text:abc", "F10",
        "Enter", "T", "Enter"});
  pause();
  keys({"F10", "Esc"});
  EXPECT_FALSE(run([](Runtime& rt) { VORTEL(rt); }));  // back on the menu
  EXPECT_EQ(snapshot_cells(0, 3, 0, 20), " Add Mode           ");
  EXPECT_EQ(snapshot_row(0, 23), "          PASSWORD ***");
  EXPECT_EQ(snapshot_cells(1, 3, 0, 20), std::string(20, ' '));  // the label is gone
  EXPECT_EQ(snapshot_row(1, 23), "");
  EXPECT_NE(snapshot_row(1, 9).find("ACME"), std::string::npos);
  EXPECT_NE(snapshot_row(1, 9).find("******"), std::string::npos);
  EXPECT_EQ(snapshot_row(1, 9).find("abc"), std::string::npos);
  EXPECT_EQ(snapshot_cells(1, 3, 67, 8), "Record 1");

  table::Table& setup = *rt().tables().area(rt().tables().find_area("SETUP"));
  setup.go_top();
  EXPECT_EQ(setup.get("SCRHEAD").text(), "ACME" + std::string(16, ' '));
  EXPECT_EQ(setup.get("PRTHEAD").text(), "Listing" + std::string(23, ' '));
  EXPECT_TRUE(is_password_tag(setup.get("PASSWORD").text()));
  EXPECT_TRUE(password_matches(setup.get("PASSWORD").text(), "abc"));
  EXPECT_TRUE(setup.get("UPDATE").as_bool());
  EXPECT_FALSE(setup.get("CHECKAPP").as_bool());
  // Taken in at the next start only; UPDATFLG is back to what the start found.
  EXPECT_FALSE(rt().vars().get(vars::UPDATFLG));
  EXPECT_EQ(trim(rt().vars().get(vars::SHD)), "");

  rt().tables().close_all();
  keys({"Esc"});
  run([](Runtime& rt) { VORTEL(rt); });
  EXPECT_EQ(cells(2, 38, 4), "ACME");
  EXPECT_TRUE(rt().vars().get(vars::UPDATFLG));
}

TEST_F(EditorTest, EdEditsInPlaceAddsAndDeletes) {
  open_people(true);
  keys({"Enter", "text:Zed", "Enter",        // record 1's NAME, edited where it stands
        "-", "text:2", "Enter", "F10", "Y",  // record 2 deleted, once asked
        "+", "Esc",                          // Esc on the first prompt adds nothing
        "+", "Enter", "text:7", "Enter"});   // a new record: NAME left blank, AGE 7
  pause();
  keys({"F10", "Esc"});
  EXPECT_TRUE(run([](Runtime& rt) { MEMED(rt, "Update File"); }));
  EXPECT_EQ(snapshot_row(0, 23), "          Delete record 2 (Y/N)");
  snaps().erase(snaps().begin());
  EXPECT_EQ(rt().tables().current()->reccount(), 3u);
  EXPECT_EQ(record(1), "Zed|30");
  EXPECT_EQ(record(2), "Bob|40|*");
  EXPECT_EQ(record(3), "|7");
  EXPECT_EQ(snapshot_cells(0, 3, 0, 20), std::string(20, ' '));  // the mode labels are gone
  EXPECT_EQ(snapshot_row(0, 23), "");
  EXPECT_EQ(snapshot_cells(0, 3, 67, 8), "Record 3");
  EXPECT_EQ(row(23), "");
}

TEST(RecordEditor, AnAddTheDiskHasNoRoomForEndsOnlyTheAdd) {
  testing::FaultyEnv env(files::Env::posix());
  EditorScenario s(&env);
  s.open_people(true);
  // F9, pressed while the new record's AGE is typed, fills the disk.
  static testing::FaultyEnv* disk = nullptr;
  disk = &env;
  static constexpr runtime::OperationEntry kFill[] = {
      {"FILLDISK", 0, 3, [](Runtime&, const runtime::Args&) {
         disk->fail_from(1, ENOSPC, ENOSPC);
         return Value::nil();
       }}};
  s.rt().registry().add(kFill);
  s.rt().hot_keys().bind(key::kF9, runtime::OperationRef("FILLDISK"));
  s.keys({"+", "text:Cy", "Enter", "F9", "text:50", "Enter", "Space", "F10", "Esc"});
  EXPECT_TRUE(s.run([](Runtime& rt) { MEMED(rt, "Update File"); })) << s.screen_text();
  ASSERT_EQ(s.snaps().size(), 1u);
  // The table is still there to edit, the add over.
  std::string shown;
  for (int r = 0; r < screen::kRows; ++r) shown += s.snapshot_row(0, r) + "\n";
  EXPECT_NE(shown.find("Update File"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Bob"), std::string::npos) << shown;
  EXPECT_EQ(s.snapshot_cells(0, 3, 0, 20), std::string(20, ' ')) << shown;
}

TEST(RecordEditor, DeleteByNumber) {
  const struct {
    std::string number;
    std::vector<std::string> records;
  } kCases[] = {
      {"0", {"Ann|30", "Bob|40"}},  // nothing
      {"3", {"Ann|30", "Bob|40"}},  // past the last record: nothing
      {"1", {"Ann|30|*", "Bob|40"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.number);
    EditorScenario s;
    s.open_people(true);
    s.keys({"-", "F10"});
    s.keys(testing::key_script({"text:" + c.number}));
    s.keys({"Enter"});
    if (c.number == "1") s.keys({"Y"});  // a record there is: asked first
    s.keys({"F10", "Esc"});
    EXPECT_TRUE(s.run([](Runtime& rt) { MEMED(rt, "Update File"); }));
    EXPECT_EQ(s.snapshot_cells(0, 3, 0, 12), " Delete Mode");
    EXPECT_EQ(s.snapshot_row(0, 23), "          Record to delete      0");
    EXPECT_EQ(s.snapshot_cells(1, 3, 0, 20), std::string(20, ' '));
    EXPECT_EQ(s.snapshot_row(1, 23), "");
    EXPECT_EQ(s.record(1), c.records[0]);
    EXPECT_EQ(s.record(2), c.records[1]);
  }
}

// A table of a million two-byte records, written as bytes (building it record by record
// would take the test's whole time): every record number shows in full, and the last
// one can be deleted by number.
TEST_F(EditorTest, RecordNumbersOfAMillionRecordsShowInFull) {
  constexpr std::uint32_t kRecords = 1000000;
  std::string dbf(32, '\0');
  dbf[0] = 0x03;
  dbf[1] = 126, dbf[2] = 3, dbf[3] = 15;
  for (int i = 0; i < 4; ++i) dbf[4 + i] = static_cast<char>((kRecords >> (8 * i)) & 0xFF);
  dbf[8] = 65, dbf[10] = 2;  // header and record lengths
  std::string field(32, '\0');
  field[0] = 'N', field[11] = 'C', field[16] = 1;
  dbf += field + "\r";
  for (std::uint32_t i = 0; i < kRecords; ++i) dbf += " x";
  dbf += '\x1A';
  dir().write("big.dbf", dbf);
  ASSERT_TRUE(rt().tables().use("big"));
  rt().vars().set_public(vars::SHD, std::string());
  rt().vars().set_public(vars::TITLE, std::string());
  rt().vars().set_public(vars::UPDATFLG, true);
  keys({"Ctrl-PgDn"});
  pause();
  keys({"F10", "Ctrl-PgUp"});
  pause();
  keys({"F10", "-", "F10", "text:1000000", "F10", "Y", "Esc"});  // a full entry ends the read
  EXPECT_TRUE(run([](Runtime& rt) { MEMED(rt, "Update File"); }));
  EXPECT_EQ(snapshot_cells(0, 3, 66, 14), "Record 1000000");
  EXPECT_EQ(snapshot_cells(1, 3, 65, 15), " Record 1      ");
  EXPECT_EQ(snapshot_row(2, 23), "          Record to delete        0");  // seven digits
  table::Table& t = *rt().tables().current();
  t.go_to(kRecords);
  EXPECT_TRUE(t.deleted());
}

// Chosen as a data table, the setup table keeps its password masked; while a password
// is set it is only looked at (the password is changed through System Setup alone), and
// without one its editor stores what is typed as a tag.
TEST_F(EditorTest, SetupTableChosenAsADataTableKeepsItsPasswordMasked) {
  write_setup(rt(), password_tag("old", 3));
  ASSERT_TRUE(rt().tables().use("setup"));
  rt().vars().set_public(vars::SHD, std::string());
  rt().vars().set_public(vars::UPDATFLG, true);
  keys({"Right", "Right", "Enter", "text:new", "Enter"});
  pause();
  keys({"F10", "Esc"});
  EXPECT_TRUE(run([](Runtime& rt) { MEMED(rt, "Query a File"); }));
  EXPECT_NE(snapshot_row(0, 9).find("******"), std::string::npos) << snapshot_row(0, 9);
  EXPECT_NE(snapshot_row(0, 23).find("Read only"), std::string::npos) << snapshot_row(0, 23);
  EXPECT_TRUE(password_matches(stored_password(rt()), "old"));

  rt().tables().close_all();
  write_setup(rt(), std::string(6, ' '));
  ASSERT_TRUE(rt().tables().use("setup"));
  keys({"Right", "Right", "Enter", "text:new", "Enter"});
  pause();
  keys({"F10", "Esc"});
  EXPECT_TRUE(run([](Runtime& rt) { MEMED(rt, "Query a File"); }));
  const std::string stored = stored_password(rt());
  EXPECT_TRUE(is_password_tag(stored));
  EXPECT_TRUE(password_matches(stored, "new"));
}

TEST_F(EditorTest, Ed2OnlyLooks) {
  open_people(false);
  keys({"Enter", "text:Zed", "Enter", "+", "text:New", "Enter", "-", "text:1", "Enter"});
  pause();
  keys({"F10", "Esc"});
  EXPECT_TRUE(run([](Runtime& rt) { MEMED(rt, "Query a File"); }));
  EXPECT_EQ(rt().tables().current()->reccount(), 2u);
  EXPECT_EQ(record(1), "Ann|30");
  EXPECT_EQ(record(2), "Bob|40");
  EXPECT_EQ(snapshot_cells(0, 3, 0, 20), std::string(20, ' '));  // no mode was entered
  EXPECT_EQ(snapshot_cells(0, 3, 67, 8), "Record 1");
}

}  // namespace
}  // namespace vortel::shell
