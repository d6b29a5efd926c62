// A failure inside an accessory ends only that accessory: whatever went wrong (a printer
// that fails the job, a table of another layout), the desk goes on, the screen the
// accessory opened over comes back as it was, and the notepad underneath keeps its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/env.h"
#include "platform/files/work_files.h"
#include "platform/input/keys.h"
#include "platform/table/field.h"
#include "platform/table/workspace.h"
#include "shell/main_menu.h"
#include "tests/phone/phone_fixture.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/faulty_env.h"
#include "tests/support/scenario.h"

namespace vortel {
namespace {

using runtime::Runtime;
using testing::Scenario;

// Writes the table `name` in `dir` with one record of these fields, all character.
void write_table(const std::string& dir, std::string_view name,
                 const std::vector<table::FieldSpec>& fields) {
  table::TableSettings settings;
  table::Workspace ws(files::Env::posix(), settings);
  ws.set_directory(dir);
  ASSERT_TRUE(ws.create(name, fields));
  ASSERT_TRUE(ws.current()->append_blank());
  ws.close_all();
}

struct Case {
  const char* what;
  std::vector<std::string_view> keys;  // in the notepad, from the accessory's key on
  void (*prepare)(Scenario&);
  std::string_view failure;              // how row 0 starts while the failure is shown
  bool asks_retry;                       // asked inside the action, before the screen is put back
  std::vector<std::string_view> answer;  // the keys that put it away, back to the notepad
};

void failing_printer(Scenario& sc) {
  sc.printer().set_refusing(true);
}

void phone_of_another_layout(Scenario& sc) {
  write_table(sc.dir().path(), "phone", {{"NAME", 'C', 30, 0}, {"NUMBER", 'C', 20, 0}});
}

void appointments_of_another_layout(Scenario& sc) {
  write_table(sc.dir().path(), "appt", {{"WHEN", 'C', 8, 0}, {"WHAT", 'C', 20, 0}});
}

void help_of_another_layout(Scenario& sc) {
  write_table(sc.dir().path(), "help", {{"TOPIC", 'C', 20, 0}});
}

TEST(AccessoryFailure, EndsOnlyTheAccessoryAndTheNotepadKeepsItsText) {
  const Case kCases[] = {
      // Keys typed while the notepad prints are dropped: the answer comes after a pause.
      {"notepad print, the job fails",
       {"Alt-P"},
       failing_printer,
       "Proc POPNOTE line ",
       true,
       {"N"}},
      // The tape is one job, handed over when the calculator closes.
      {"calculator tape, the job fails",
       {"F6", "P", "1", "2", "+", "3", "0", "=", "Esc"},
       failing_printer,
       "Proc POPCALC line ",
       true,
       {"N"}},
      {"phone list, the job fails",
       {"F7", "F3", "1", "Enter"},
       failing_printer,
       "Proc PRINTPHONE line ",
       true,
       {"N", "Esc"}},
      {"phone directory of another layout",
       {"F7"},
       phone_of_another_layout,
       "Proc POPPHONE line ",
       false,
       {"Space"}},
      {"calendar of another layout",
       {"F8"},
       appointments_of_another_layout,
       "Proc POPDATE line ",
       false,
       {"Space"}},
      {"help of another layout",
       {"F1"},
       help_of_another_layout,
       "Proc HELPDEV line ",
       false,
       {"Space"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The notepad's screen as it was before the accessory's key, and again afterwards.
    auto start = [&c](Scenario& sc) {
      c.prepare(sc);
      sc.snap_on(key::kF2);
      sc.keys({"F4", "text:Keep me", "F2"});
      for (std::string_view k : c.keys) sc.keys({k});
    };
    {
      // While the failure is shown: its text on row 0 over the notepad, put back whole
      // (a question to retry comes while the action still has its screen).
      Scenario sc(testing::whole_desk());
      start(sc);
      EXPECT_FALSE(sc.run([](Runtime& rt) { shell::VORTEL(rt); }));
      ASSERT_EQ(sc.snaps().size(), 1u);
      EXPECT_EQ(sc.row(0).rfind(c.failure, 0), 0u) << sc.row(0);
      const screen::Screen& before = sc.snaps()[0];
      for (int r = 1; r < screen::kRows && !c.asks_retry; ++r)
        EXPECT_EQ(sc.row(r), testing::row_text(before, r)) << "row " << r;
    }
    {
      // Then the notepad goes on with its text, the screen as it was.
      Scenario sc(testing::whole_desk());
      start(sc);
      sc.keys(std::vector<int>{key::kNone});  // the user reads the failure, then answers
      for (std::string_view k : c.answer) sc.keys({k});
      sc.keys({"F2", "text: still"});
      EXPECT_FALSE(sc.run([](Runtime& rt) { shell::VORTEL(rt); })) << sc.screen_text();
      ASSERT_EQ(sc.snaps().size(), 2u) << sc.screen_text();
      EXPECT_EQ(testing::ScreenSnapshot::of(sc.snaps()[1]),
                testing::ScreenSnapshot::of(sc.snaps()[0]));
      EXPECT_EQ(sc.cells(1, 1, 13), "Keep me still");
    }
  }
}

TEST(AccessoryFailure, AWorkTableAnotherStationHoldsIsNoObstacle) {
  const struct {
    const char* key;
    const char* work_table;
    const char* made;
  } kCases[] = {
      {"F7", "TEMPHONE", "phone.dbf"},
      {"F8", "TEMPAPPT", "appt.dbf"},
      {"F1", "TEMPHELP", "help.dbf"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    Scenario sc(testing::whole_desk());
    // Another station is at work with slot 1 of the work table.
    auto held = files::WorkName::claim(files::Env::posix(), sc.dir().path(), c.work_table);
    ASSERT_TRUE(held);
    const std::string its_file = held->name() + ".DBF";
    sc.dir().write(its_file, "another station's");
    sc.keys({c.key, "Esc"});
    EXPECT_FALSE(sc.run([](Runtime& rt) { shell::VORTEL(rt); }));  // back on the menu
    EXPECT_TRUE(sc.dir().exists(c.made));
    EXPECT_EQ(sc.dir().read(its_file), "another station's");
  }
}

TEST(AccessoryFailure, ADiskWithNoRoomEndsOnlyThePhoneAddOverTheNotepad) {
  testing::FaultyEnv env(files::Env::posix());
  testing::ScenarioOptions options = testing::whole_desk();
  options.env = &env;
  Scenario sc(options);
  phone::write_directory(sc.dir().path(), {{"Cy", "Dunn"}});
  // F9, pressed in the list, makes the next file the desk creates fail for want of room.
  static testing::FaultyEnv* disk = nullptr;
  disk = &env;
  static constexpr runtime::OperationEntry kFill[] = {
      {"FILLDISK", 0, 3, [](Runtime&, const runtime::Args&) {
         disk->fail_nth(testing::FaultOp::kCreate, 1);
         return Value::nil();
       }}};
  sc.rt().registry().add(kFill);
  sc.rt().hot_keys().bind(key::kF9, runtime::OperationRef("FILLDISK"));
  sc.snap_on(key::kF2);
  sc.keys({"F4", "text:Keep me", "F2", "F7", "F9", "A", "text:ann", "Ctrl-W", "Space", "F2", "Esc",
           "F2", "text: still"});
  EXPECT_FALSE(sc.run([](Runtime& rt) { shell::VORTEL(rt); })) << sc.screen_text();
  ASSERT_EQ(sc.snaps().size(), 3u) << sc.screen_text();
  // The list stayed open with what it had, and the notepad came back as it was.
  EXPECT_NE(testing::row_text(sc.snaps()[1], 1).find("PHONE NUMBERS"), std::string::npos);
  std::string list;
  for (int r = 7; r < 19; ++r) list += testing::row_text(sc.snaps()[1], r) + "\n";
  EXPECT_NE(list.find("Cy Dunn"), std::string::npos) << list;
  EXPECT_EQ(testing::ScreenSnapshot::of(sc.snaps()[2]), testing::ScreenSnapshot::of(sc.snaps()[0]));
  EXPECT_EQ(sc.cells(1, 1, 13), "Keep me still");
  env.reset();
  sc.rt().tables().close_all();
  const std::vector<phone::Contact> kept = phone::read_directory(sc.dir().path());
  EXPECT_NE(std::find_if(kept.begin(), kept.end(),
                         [](const phone::Contact& c) { return c.lname == "Dunn"; }),
            kept.end());
}

}  // namespace
}  // namespace vortel
