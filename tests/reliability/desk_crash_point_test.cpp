// Crash points of the desk's own tables made when missing (the setup table, the query
// catalogue, the help table, the phone directory and the appointments with their indexes): the desk
// runs in a child killed before each change it makes. The table is then missing or whole, never
// half made, and the next start makes or opens it and leaves no work file behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "calendar/calendar.h"
#include "datafiles/catalogue.h"
#include "help/help_table.h"
#include "phone/directory.h"
#include "shell/setup_table.h"
#include "tests/reliability/fixture.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/faulty_env.h"
#include "tests/support/kill_point.h"
#include "tests/support/scenario.h"

namespace vortel::reliability {
namespace {

using runtime::Runtime;
using testing::FaultyEnv;
using testing::Scenario;

struct DeskTable {
  std::string name;
  std::string file;   // the table the step makes
  std::string index;  // its index, when it has one
  std::function<void(Scenario&)> make_when_missing;
};

std::vector<DeskTable> desk_tables() {
  return {
      {"setup", "setup", "",
       [](Scenario& sc) {
         if (!shell::setup_table_exists(sc.rt())) shell::create_setup_table(sc.rt());
       }},
      {"queries", "queries", "",
       [](Scenario& sc) {
         if (!datafiles::catalogue_exists(sc.rt())) datafiles::create_catalogue(sc.rt());
       }},
      {"help", "help", "help", [](Scenario& sc) { help::prepare_help_table(sc.rt()); }},
      // The accessories make their tables when they open and find them missing.
      {"phone", "phone", "phone",
       [](Scenario& sc) {
         sc.keys({"Esc"});
         sc.run([](Runtime& rt) { phone::POPPHONE(rt, false); });
       }},
      {"appt", "appt", "appt",
       [](Scenario& sc) {
         sc.keys({"Esc"});
         sc.run([](Runtime& rt) { calendar::POPDATE(rt, false); });
       }},
  };
}

// Work files the engine's steps may leave. (The field-definition table a creation goes
// through, TMPQUERY or TEMPHELP, is made afresh by every creation and never read stale; a
// kill after the table is made and before it is erased leaves it until the next creation.)
std::vector<std::string> leftovers(files::Env& env, const std::string& dir) {
  return work_files(env, dir);
}

// The table as a reader finds it: "" when missing or whole, else what is wrong.
std::string judge(Runtime& rt, const DeskTable& d, bool may_be_missing) {
  table::Workspace& ws = rt.tables();
  if (!rt.env().exists(ws.file_path(d.file, ".dbf"))) return may_be_missing ? "" : "missing";
  try {
    std::vector<std::string> idx;
    if (!d.index.empty() && rt.env().exists(ws.file_path(d.index, ".ntx"))) idx.push_back(d.index);
    ws.select(0);
    if (!ws.use(d.file, idx)) return "refused";
    table::Table& t = *ws.current();
    std::vector<std::string> problems = t.check();
    const bool empty = t.reccount() == 0 && t.field_count() > 0;
    ws.close(t.area());
    if (!problems.empty()) return problems.front();
    if (!empty) return "not an empty table";
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST(DeskCrashPoints, TablesMadeWhenMissing) {
  for (const DeskTable& d : desk_tables()) {
    SCOPED_TRACE(d.name);
    int changes = 0;
    {
      FaultyEnv counting(files::Env::posix());
      testing::ScenarioOptions options = testing::whole_desk();
      options.env = &counting;
      Scenario sc(options);
      testing::start_desk(sc.rt());
      d.make_when_missing(sc);
      changes = counting.changes();
    }
    ASSERT_GT(changes, 0);
    int violations = 0;
    for (int k = 1; k <= changes; ++k) {
      SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes));
      FaultyEnv env(files::Env::posix());
      testing::ScenarioOptions options = testing::whole_desk();
      options.env = &env;
      Scenario sc(options);
      testing::start_desk(sc.rt());
      ASSERT_TRUE(testing::killed_before_change(env, k, [&] { d.make_when_missing(sc); }));
      std::string wrong = judge(sc.rt(), d, true);
      if (wrong.empty()) {
        // The next start.
        try {
          d.make_when_missing(sc);
        } catch (const std::exception& e) {
          wrong = std::string("the next start failed: ") + e.what();
        }
      }
      if (wrong.empty()) wrong = judge(sc.rt(), d, false);
      if (wrong.empty()) {
        const std::vector<std::string> left = leftovers(sc.rt().env(), sc.dir().path());
        if (!left.empty()) wrong = "left after the next start: " + left.front();
      }
      if (!wrong.empty()) {
        ++violations;
        ADD_FAILURE() << wrong;
      }
    }
    tally("crash points tried", changes);
    tally("crash point violations", violations);
  }
}

// The same steps on a disk that errs at each change in turn and is full from then on: the
// failure reaches the desk (an error it shows, never a silent return), and the table is
// missing or whole.
TEST(DeskIoErrors, AFailedCreationIsShownAndLeavesNoHalfTable) {
  int cases = 0, violations = 0;
  for (const DeskTable& d : desk_tables()) {
    if (d.name == "phone" || d.name == "appt") continue;  // their screens are their own tests'
    SCOPED_TRACE(d.name);
    int changes = 0;
    {
      FaultyEnv counting(files::Env::posix());
      testing::ScenarioOptions options = testing::whole_desk();
      options.env = &counting;
      Scenario sc(options);
      testing::start_desk(sc.rt());
      d.make_when_missing(sc);
      changes = counting.changes();
    }
    for (int k = 1; k <= changes; ++k) {
      SCOPED_TRACE("change " + std::to_string(k) + " of " + std::to_string(changes) + " fails");
      FaultyEnv env(files::Env::posix());
      testing::ScenarioOptions options = testing::whole_desk();
      options.env = &env;
      Scenario sc(options);
      testing::start_desk(sc.rt());
      env.fail_from(k, EIO, ENOSPC);
      bool shown = false;
      try {
        d.make_when_missing(sc);
      } catch (const std::exception&) {
        shown = true;  // the top level writes it on row 0
      }
      env.reset();
      try {
        sc.rt().tables().close_all();
      } catch (const std::exception&) {
      }
      ++cases;
      std::string wrong = judge(sc.rt(), d, true);
      const bool there = sc.rt().env().exists(sc.rt().tables().file_path(d.file, ".dbf"));
      if (wrong.empty() && !shown && !there) wrong = "no table, and no failure shown";
      if (!wrong.empty()) {
        ++violations;
        ADD_FAILURE() << wrong;
      }
    }
  }
  tally("I/O error cases", cases);
  tally("I/O error violations", violations);
}

}  // namespace
}  // namespace vortel::reliability
