// A crash at every step of the pack: whatever the moment, the next open finds the
// appointments as they were before the pack or as it left them, whole, never fewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/runtime/failure.h"
#include "platform/table/table_error.h"
#include "tests/calendar/calendar_fixture.h"
#include "tests/support/faulty_env.h"
#include "tests/support/temp_dir.h"

namespace vortel::calendar::test {
namespace {

using testing::Files;
using testing::read_dir;

// Writes straight to the disk and not through the desk's Env, so laying out the starting files
// neither counts as a change nor uses up the steps before a crash. Binary mode keeps the bytes
// exact.
void put_files(const std::string& dir, const Files& files) {
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << bytes;
  }
}

// What the next open finds: the live appointments in physical order and the number of
// deleted ones. The table, its memo file and its index must be sound.
struct Found {
  std::vector<std::string> live;
  int deleted = 0;
};

// Opens the directory with a fresh workspace on the plain posix Env, so it sees only what reached
// the disk and the simulated crash cannot touch it.
Found reopen(const std::string& dir) {
  table::TableSettings settings;
  table::Workspace ws(files::Env::posix(), settings);
  ws.set_directory(dir);
  const std::vector<std::string> index = {"appt"};
  Found found;
  EXPECT_TRUE(ws.use("appt", index));
  table::Table& t = *ws.current();
  // A complaint about the next free block is let pass; any other problem fails the test.
  for (const std::string& problem : t.check())
    if (problem.find("next free block") == std::string::npos) ADD_FAILURE() << problem;
  for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
    t.go_to(n);
    if (t.deleted()) {
      ++found.deleted;
      continue;
    }
    found.live.push_back(dtoc(date_of(t)) + " " + t.get("TIME").text() + " " +
                         cut(t.get("BRIEF").text()) + "|" + t.get("COMMENTS").text());
  }
  // The index must lead to each record, deleted ones included, in rising order of date and time.
  // dtos puts the year first, so the keys compare as text; equal keys are allowed.
  std::uint32_t walked = 0;
  std::string last;
  for (t.go_top(); !t.eof(); t.skip(1), ++walked) {
    const std::string key = dtos(date_of(t)) + t.get("TIME").text();
    EXPECT_LE(last, key);
    last = key;
  }
  EXPECT_EQ(walked, t.reccount());
  return found;
}

TEST(PackCrash, EveryCrashLeavesTheOldAppointmentsOrThePackedOnes) {
  Files files;
  Found before;
  {
    CalendarDesk desk;
    desk.today(ymd(2026, 12, 22));
    desk.store(pack_sample());
    // These bytes are the common starting point: the counting run and each crash run begin from
    // the same files.
    files = read_dir(desk.dir().path());
    before = reopen(desk.dir().path());
  }
  ASSERT_EQ(before.live.size(), 2u);
  ASSERT_EQ(before.deleted, 2);

  int changes = 0;
  {
    testing::FaultyEnv counting(files::Env::posix());
    testing::ScenarioOptions options = testing::whole_desk();
    options.env = &counting;
    CalendarDesk desk(options);
    desk.today(ymd(2026, 12, 22));
    put_files(desk.dir().path(), files);
    ASSERT_TRUE(desk.calendar({"F5", "Esc"}));
    changes = counting.changes();
    // A rename ahead of the sync of its contents could leave the final name on incomplete data
    // after a crash.
    EXPECT_EQ(counting.unsynced_renames(), 0);
    const Found after = reopen(desk.dir().path());
    EXPECT_EQ(after.live, before.live);
    EXPECT_EQ(after.deleted, 0);
  }
  ASSERT_GT(changes, 5);

  int saw_old = 0, saw_new = 0;
  // Crash points run from before the first change (n = 0) to just before the last one (n = changes
  // - 1).
  for (int n = 0; n < changes; ++n) {
    SCOPED_TRACE("crash after " + std::to_string(n) + " of " + std::to_string(changes));
    testing::FaultyEnv env(files::Env::posix());
    env.crash_after(n);
    testing::ScenarioOptions options = testing::whole_desk();
    options.env = &env;
    CalendarDesk desk(options);
    desk.today(ymd(2026, 12, 22));
    put_files(desk.dir().path(), files);
    desk.keys({"F5", "Esc"});
    try {
      desk.run([](runtime::Runtime& rt) { POPDATE(rt, false); });
    } catch (const runtime::PlatformFailure&) {
    }
    // The Env is still failing here, so closing may throw as well; the tables are let go before
    // the directory is read again.
    try {
      desk.rt().tables().close_all();
    } catch (const table::TableError&) {
    }
    const Found found = reopen(desk.dir().path());
    // Packing drops only deleted records, so the live list is the same before and after; the
    // deleted count, 2 or 0, tells which state was found.
    EXPECT_EQ(found.live, before.live);
    // The next calendar removes what the stopped pack left.
    env.reset();
    desk.keys({"Esc"});
    desk.run([](runtime::Runtime& rt) { POPDATE(rt, false); });
    for (const auto& [name, bytes] : read_dir(desk.dir().path()))
      EXPECT_NE(upper(name).rfind("TEMPAPPT", 0), 0u) << name;
    if (found.deleted == before.deleted)
      ++saw_old;
    else if (found.deleted == 0)
      ++saw_new;
    else
      ADD_FAILURE() << found.deleted << " deleted appointments";
  }
  // Both outcomes must turn up, which shows that the crash points lie on either side of the switch
  // to the packed files.
  EXPECT_GT(saw_old, 0);
  EXPECT_GT(saw_new, 0);
}

}  // namespace
}  // namespace vortel::calendar::test
