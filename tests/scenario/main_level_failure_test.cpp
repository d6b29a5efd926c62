// A failure in a choice of the main menu that opens over the menu itself (Create a File,
// System Setup) ends only that choice: its text stands on row 0 over the menu as it was
// when the choice was made, a key puts it away, and the menu goes on with its screen,
// colours, cursor and work area as they were; Create a File leaves no definitions behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/keys.h"
#include "platform/table/workspace.h"
#include "shell/main_menu.h"
#include "shell/setup_table.h"
#include "shell/state.h"
#include "shell/top_level.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/faulty_env.h"
#include "tests/support/scenario.h"

namespace vortel {
namespace {

using runtime::Runtime;
using testing::FaultyEnv;
using testing::Scenario;

// F9, pressed wherever the desk waits, makes every change to the file system from then on
// fail with the errno the case names: a disk that has no room left, a directory that has
// become read-only.
struct Fault {
  FaultyEnv* env = nullptr;
  int errno_value = 0;
};

constexpr runtime::OperationEntry kFaultFromNow[] = {
    {"FAULTFROMNOW", 0, 3, [](Runtime& rt, const runtime::Args&) {
       const Fault& f = rt.module_state<Fault>();
       f.env->fail_from(1, f.errno_value, f.errno_value);
       f.env->spare_removals(f.errno_value == ENOSPC);
       return Value::nil();
     }}};

// The selected work area wherever F3 is pressed.
struct AreasSeen {
  std::vector<int> selected;
};
constexpr runtime::OperationEntry kNoteArea[] = {
    {"NOTEAREA", 0, 3, [](Runtime& rt, const runtime::Args&) {
       rt.module_state<AreasSeen>().selected.push_back(rt.tables().selected());
       return Value::nil();
     }}};

// A setup record whose password an older desk stored as typed: System Setup stores it
// again as its tag once the right one is given.
void setup_with_plain_password(Scenario& sc) {
  table::TableSettings settings;
  table::Workspace ws(files::Env::posix(), settings);
  ws.set_directory(sc.dir().path());
  ASSERT_TRUE(ws.create("setup", shell::setup_fields()));
  ASSERT_TRUE(ws.current()->append_blank());
  ASSERT_TRUE(ws.current()->put("PASSWORD", Value::character("abc")).ok());
  ws.close_all();
}

struct Case {
  const char* what;
  void (*prepare)(Scenario&);
  int errno_value;
  std::vector<std::string_view> to_choice;  // from the menu's first prompt to the one chosen
  std::vector<std::string_view> in_choice;  // after Enter on it; F9 makes the fault
  std::string_view failure;                 // how row 0 starts while the failure is shown
  const char* gone = nullptr;               // a work file the failure must not leave
};

void nothing(Scenario&) {}

TEST(MainLevelFailure, EndsOnlyTheChoiceAndTheMenuGoesOn) {
  const std::vector<std::string_view> kToCreate = {"Down", "Down", "Down", "Down", "Down"};
  const std::vector<std::string_view> kToSetup = {"End", "Up"};
  const Case kCases[] = {
      {"Create a File, the disk full as the new table is written",
       nothing,
       ENOSPC,
       kToCreate,
       {"text:name", "Enter", "c", "text:30", "Esc", "F9", "text:address", "Enter"},
       "Proc CREATEFILE line ",
       "TMPCREAT.DBF"},
      {"Create a File in a directory become read-only",
       nothing,
       EROFS,
       kToCreate,
       {},  // F9 comes before Enter, on the menu
       "Proc CREATEFILE line "},
      {"System Setup, the setup table cannot be written",
       setup_with_plain_password,
       EROFS,
       kToSetup,
       {"F9", "text:abc", "Enter"},
       "Proc VORTEL line "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto start = [&c](Scenario& sc, FaultyEnv& env) {
      c.prepare(sc);
      sc.rt().module_state<Fault>() = Fault{&env, c.errno_value};
      sc.rt().registry().add(kFaultFromNow);
      sc.rt().registry().add(kNoteArea);
      sc.rt().hot_keys().bind(key::kF9, runtime::OperationRef("FAULTFROMNOW"));
      sc.rt().hot_keys().bind(key::kF3, runtime::OperationRef("NOTEAREA"));
      sc.snap_on(key::kF2);
      for (std::string_view k : c.to_choice) sc.keys({k});
      if (c.in_choice.empty()) sc.keys({"F9"});
      sc.keys({"F2", "F3", "Enter"});
      for (std::string_view k : c.in_choice) sc.keys({k});
    };
    {
      // While the failure is shown: its text on row 0 over the menu as it was chosen.
      FaultyEnv env(files::Env::posix());
      testing::ScenarioOptions options = testing::whole_desk();
      options.env = &env;
      Scenario sc(options);
      start(sc, env);
      EXPECT_FALSE(sc.run([](Runtime& rt) { shell::VORTEL(rt); }));
      ASSERT_EQ(sc.snaps().size(), 1u) << sc.screen_text();
      EXPECT_EQ(sc.row(0).rfind(c.failure, 0), 0u) << sc.row(0);
      for (int r = 1; r < screen::kRows; ++r)
        EXPECT_EQ(sc.row(r), testing::row_text(sc.snaps()[0], r)) << "row " << r;
    }
    {
      // A key puts it away: the menu again, exactly as it was, in the same work area, and
      // the desk goes on (the calculator opens and closes).
      FaultyEnv env(files::Env::posix());
      testing::ScenarioOptions options = testing::whole_desk();
      options.env = &env;
      Scenario sc(options);
      start(sc, env);
      sc.keys(std::vector<int>{key::kNone});  // the user reads the failure
      sc.keys({"Space", "F2", "F3", "Home", "Down", "Enter"});
      EXPECT_FALSE(sc.run([](Runtime& rt) { shell::VORTEL(rt); })) << sc.screen_text();
      ASSERT_EQ(sc.snaps().size(), 2u) << sc.screen_text();
      EXPECT_EQ(testing::ScreenSnapshot::of(sc.snaps()[1]),
                testing::ScreenSnapshot::of(sc.snaps()[0]));
      const std::vector<int>& areas = sc.rt().module_state<AreasSeen>().selected;
      ASSERT_EQ(areas.size(), 2u);
      EXPECT_EQ(areas[1], areas[0]);
      EXPECT_NE(sc.screen_text().find("Numeric"), std::string::npos) << sc.screen_text();
      if (c.gone != nullptr) {
        EXPECT_FALSE(sc.dir().exists(c.gone));
      }
    }
  }
}

// The reminder at the start meets an appointment table of another layout: the failure is
// told, and the desk goes on to its menu rather than ending at every start.
TEST(MainLevelFailure, AReminderThatFailsAtTheStartLeavesTheMenuToTheUser) {
  auto prepare = [](Scenario& sc) {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(sc.dir().path());
    const table::FieldSpec other_layout[] = {{"WHEN", 'C', 8, 0}};
    ASSERT_TRUE(ws.create("appt", other_layout));
    ASSERT_TRUE(ws.current()->append_blank());
    ASSERT_TRUE(ws.current()->put("WHEN", Value::character("20261222")).ok());
    ws.current()->index_on("WHEN", "appt");
    ASSERT_TRUE(ws.create("setup", shell::setup_fields()));
    ASSERT_TRUE(ws.current()->append_blank());
    ASSERT_TRUE(ws.current()->put("CHECKAPP", Value::logical(true)).ok());
    ws.close_all();
  };
  {
    Scenario sc(testing::whole_desk());
    prepare(sc);
    EXPECT_FALSE(sc.run([](Runtime& rt) { shell::VORTEL(rt); }));
    EXPECT_EQ(sc.row(0).rfind("Proc ", 0), 0u) << sc.row(0);
    EXPECT_NE(sc.row(0).find(", appt.dbf: "), std::string::npos) << sc.row(0);
  }
  {
    Scenario sc(testing::whole_desk());
    prepare(sc);
    sc.keys({"Space"});
    EXPECT_FALSE(sc.run([](Runtime& rt) { shell::VORTEL(rt); }));
    EXPECT_NE(sc.row(12).find("Phone Directory"), std::string::npos) << sc.screen_text();
    EXPECT_EQ(sc.rt().tables().find_area("APPT"), 0);  // closed again, not held
  }
}

// A first start in a directory that takes no new file cannot make setup.dbf: the desk ends
// at once saying so, naming the directory, with every file closed and nothing left there.
TEST(MainLevelFailure, AFirstStartInAReadOnlyDirectorySaysWhatItCannotMake) {
  FaultyEnv env(files::Env::posix());
  env.fail_from(1, EROFS, EROFS);
  testing::ScenarioOptions options = testing::whole_desk();
  options.env = &env;
  Scenario sc(options);
  shell::DeskEnd end;
  EXPECT_TRUE(sc.run([&](Runtime& rt) { end = shell::run_desk(rt); }));
  EXPECT_EQ(end.exit_status, 1);
  EXPECT_EQ(end.failure.rfind("Proc VORTEL line ", 0), 0u) << end.failure;
  EXPECT_NE(end.failure.find(", setup.dbf cannot be made: read-only data directory " +
                             sc.dir().path() + " (TMPQUERY.LCK: "),
            std::string::npos)
      << end.failure;
  EXPECT_EQ(sc.row(0), end.failure.substr(0, screen::kColumns));
  EXPECT_EQ(sc.rt().tables().find_area("SETUP"), 0);
  EXPECT_TRUE(testing::read_dir(sc.dir().path()).empty());
}

}  // namespace
}  // namespace vortel
