// vortel-db's changes of several files (import, pack, index) run in process on a file
// system layer that fails, or a child that is killed, at every change in turn. Whatever
// the command said (done, or nothing changed) is what the next open finds, and nothing is
// left that blocks a later command or that a later open would finish behind the user's back.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "platform/files/env.h"
#include "platform/table/workspace.h"
#include "tests/support/faulty_env.h"
#include "tests/support/kill_point.h"
#include "tests/support/temp_dir.h"
#include "tools/commands.h"
#include "tools/output.h"

namespace vortel {
namespace {

using testing::FaultOp;
using testing::FaultyEnv;
using testing::Files;
using testing::read_dir;
using testing::TempDir;
using testing::write_dir;

struct Ran {
  int status = -1;
  std::string out, err;
};

std::string read_stream(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) text.append(buf, n);
  std::fclose(f);
  return text;
}

Ran db(files::Env& env, const std::vector<std::string>& words) {
  std::FILE* out_file = std::tmpfile();
  std::FILE* err_file = std::tmpfile();
  Ran r;
  {
    tools::Output out(::fileno(out_file));
    tools::Output err(::fileno(err_file));
    r.status = tools::run_vortel_db(words, out, err, -1, env);
  }
  r.out = read_stream(out_file);
  r.err = read_stream(err_file);
  return r;
}

// Files in the directory that are no table, memo, index, record identities or input of the
// user's.
std::vector<std::string> work_files(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    const std::string ext = e.path().extension().string();
    if (name.find("_import") != std::string::npos ||
        (ext != ".dbf" && ext != ".dbt" && ext != ".ntx" && ext != ".uid" && ext != ".csv"))
      out.push_back(name);
  }
  return out;
}

// PEOPLE (NAME C 10, NOTE M) with `rows` records, every second one marked deleted when
// `deleted`, and its index people.ntx on NAME.
void make_people(const std::string& dir, int rows, bool deleted) {
  table::TableSettings settings;
  table::Workspace ws(files::Env::posix(), settings);
  ws.set_directory(dir);
  const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}};
  ASSERT_TRUE(ws.create("people", fields));
  table::Table& t = *ws.current();
  for (int i = 0; i < rows; ++i) {
    ASSERT_TRUE(t.append_blank());
    ASSERT_TRUE(t.put("NAME", Value::character("p" + std::to_string(i))).ok());
    ASSERT_TRUE(t.put("NOTE", Value::character("memo " + std::to_string(i))).ok());
    if (deleted && i % 2 == 1) t.delete_record();
  }
  t.index_on("NAME", "people");
  ws.close_all();
}

struct Command {
  const char* name;
  int rows;
  bool deleted;
  std::vector<std::string> words;  // "@" stands for the directory
  const char* done;                // on standard output when it was done
  const char* nothing;             // on standard error when nothing changed
  int before, after;               // records (deleted ones too) when not done, when done
};

std::vector<std::string> in_dir(const std::vector<std::string>& words, const std::string& dir) {
  std::vector<std::string> out;
  for (const std::string& w : words) out.push_back(w.rfind("@", 0) == 0 ? dir + w.substr(1) : w);
  return out;
}

int records(const std::string& dir) {
  Ran r = db(files::Env::posix(), {"count", "--deleted", dir + "/people"});
  EXPECT_EQ(r.status, 0) << r.err;
  return std::atoi(r.out.c_str());
}

const std::vector<Command>& commands() {
  static const std::vector<Command> kCommands = {
      {"import",
       3,
       false,
       {"import", "@/people", "@/new.csv"},
       "Imported 4 records",
       "nothing was imported into people.dbf",
       3,
       7},
      {"pack",
       6,
       true,
       {"pack", "@/people", "@/people"},
       "Kept 3 records",
       "nothing changed in people.dbf",
       6,
       3},
  };
  return kCommands;
}

constexpr const char* kCsv = "NAME,NOTE\nq1,one\nq2,two\nq3,\"three, and more\"\nq4,four\n";

// Sets the directory up for `c` and gives the number of changes a clean run makes.
int prepare(const Command& c, const TempDir& dir, Files* before) {
  make_people(dir.path(), c.rows, c.deleted);
  dir.write("new.csv", kCsv);
  *before = read_dir(dir.path());
  FaultyEnv counting(files::Env::posix());
  const Ran clean = db(counting, in_dir(c.words, dir.path()));
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_NE(clean.out.find(c.done), std::string::npos) << clean.out;
  return counting.changes();
}

// After the command, whatever it said: the next open finds what it said, leaves no work
// file of the table, and the command runs again cleanly (nothing blocks it).
void expect_agreement(const Command& c, const TempDir& dir, const Ran& r) {
  const bool done = r.status == 0;
  if (done)
    EXPECT_TRUE(r.out.find(c.done) != std::string::npos ||
                r.out.find("finishes at the next open") != std::string::npos)
        << r.out << r.err;
  else
    EXPECT_NE(r.err.find(c.nothing), std::string::npos) << r.err;
  if (done != (records(dir.path()) == c.after)) ADD_FAILURE() << r.out << r.err;
  EXPECT_EQ(records(dir.path()), done ? c.after : c.before);
  const Ran opened = db(files::Env::posix(), {"seek", dir.file("people"), dir.file("people"), "p"});
  EXPECT_EQ(opened.status, 0) << opened.err;
  for (const std::string& w : work_files(dir.path()))
    ADD_FAILURE() << "left after the next open: " << w;
  const Ran again = db(files::Env::posix(), in_dir(c.words, dir.path()));
  EXPECT_EQ(again.status, 0) << again.err;
  for (const std::string& w : work_files(dir.path()))
    ADD_FAILURE() << "left after the command ran again: " << w;
  const Ran check = db(files::Env::posix(), {"check", dir.file("people"), dir.file("people")});
  EXPECT_EQ(check.status, 0) << check.out;
}

// Another program writes the import's file while the import runs (here at the import's
// first change of its own, after its check of every row): the writing's reading would not
// be the one checked, so nothing is imported and nothing is left behind.
TEST(CommitPoints, AFileChangedWhileItIsImportedIsRefusedAndNothingChanges) {
  const Command& c = commands()[0];
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"a row added", [](const std::string& path) {
         std::ofstream(path, std::ios::app) << "q5,five\n";
       }},
      {"written over in place",
       [](const std::string& path) {
         std::filesystem::last_write_time(
             path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    make_people(dir.path(), c.rows, c.deleted);
    dir.write("new.csv", kCsv);
    FaultyEnv env(files::Env::posix());
    bool changed = false;
    env.on_change([&](FaultOp, const std::string&, int) {
      if (!changed) k.change(dir.file("new.csv"));
      changed = true;
    });
    const Ran r = db(env, in_dir(c.words, dir.path()));
    ASSERT_TRUE(changed);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("new.csv was changed by another program while it was read; " +
                         std::string(c.nothing)),
              std::string::npos)
        << r.err;
    EXPECT_EQ(records(dir.path()), c.before);
    for (const std::string& w : work_files(dir.path())) ADD_FAILURE() << "left: " << w;
  }
}

TEST(CommitPoints, AnIoErrorAtEveryChangeIsToldTruthfully) {
  for (const Command& c : commands()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Files before;
    const int changes = prepare(c, dir, &before);
    ASSERT_GT(changes, 0);
    for (int k = 1; k <= changes; ++k) {
      for (int later : {EIO, ENOSPC}) {
        SCOPED_TRACE("change " + std::to_string(k) + " of " + std::to_string(changes) +
                     (later == EIO ? ", then every change fails" : ", then the disk is full"));
        write_dir(dir.path(), before);
        FaultyEnv env(files::Env::posix());
        env.fail_from(k, EIO, later);
        expect_agreement(c, dir, db(env, in_dir(c.words, dir.path())));
      }
    }
  }
}

// The same commands, and an index build, killed before each change: the next open (and
// the next run) leaves no work file, and an import that was acknowledged is all there.
TEST(CommitPoints, AKillAtEveryChangeLeavesNothingThatBlocks) {
  std::vector<Command> all = commands();
  all.push_back(
      {"index", 5, false, {"index", "@/people", "NAME", "@/names"}, "Indexed 5 records", "", 5, 5});
  for (const Command& c : all) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Files before;
    const int changes = prepare(c, dir, &before);
    for (int k = 1; k <= changes; ++k) {
      SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes));
      write_dir(dir.path(), before);
      FaultyEnv env(files::Env::posix());
      ASSERT_TRUE(testing::killed_before_change(env, k, [&] {
        if (db(env, in_dir(c.words, dir.path())).status != 0) throw std::runtime_error("failed");
      }));
      // Before any open: check names what an import cut short left under its claim.
      if (c.words[0] == std::string("import")) {
        const Ran check = db(files::Env::posix(), {"check", dir.file("people")});
        for (const std::string& w : work_files(dir.path())) {
          if (w.find("_import") == std::string::npos && w != "people.dbf.work") continue;
          EXPECT_NE(check.out.find(w + ": a work file left by an import that was cut short"),
                    std::string::npos)
              << check.out;
        }
      }
      const int found = records(dir.path());
      EXPECT_TRUE(found == c.before || found == c.after) << found << " records";
      // The next open with the index. A first build cut short leaves no index to open
      // with: its temporary is named by check until the next build replaces it.
      const std::string ntx = c.words[0] == std::string("index") ? "names" : "people";
      if (dir.exists(ntx + ".ntx")) {
        const Ran opened =
            db(files::Env::posix(), {"seek", dir.file("people"), dir.file(ntx), "p"});
        EXPECT_EQ(opened.status, 0) << opened.err;
      }
      for (const std::string& w : work_files(dir.path())) {
        if (w == "names.ntx.new" && !dir.exists("names.ntx")) {
          const Ran check = db(files::Env::posix(), {"check", dir.file("people")});
          EXPECT_NE(check.out.find("names.ntx.new: a work file left by an index build"),
                    std::string::npos)
              << check.out;
          continue;
        }
        ADD_FAILURE() << "left after the next open: " << w;
      }
      const Ran again = db(files::Env::posix(), in_dir(c.words, dir.path()));
      EXPECT_EQ(again.status, 0) << again.err;
      for (const std::string& w : work_files(dir.path()))
        ADD_FAILURE() << "left after the command ran again: " << w;
    }
  }
}

}  // namespace
// An import writes its rows into its copy as one batch: the syncs of an import that
// updates every record of the table by UID (memo text too) do not grow with the number
// of records.
TEST(CommitPoints, AnImportOfUpdatesSyncsOnceWhateverItsSize) {
  auto syncs_of_updates = [](int events) {
    TempDir dir;
    {
      table::TableSettings settings;
      table::Workspace ws(files::Env::posix(), settings);
      ws.set_directory(dir.path());
      const std::vector<table::FieldSpec> fields = {
          {"DATE", 'D', 8, 0}, {"TIME", 'C', 5, 0}, {"BRIEF", 'C', 50, 0}, {"COMMENTS", 'M', 10, 0}};
      EXPECT_TRUE(ws.create("appt", fields));
      ws.close_all();
    }
    std::string file = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    for (int i = 0; i < events; ++i)
      file += "BEGIN:VEVENT\r\nUID:event-" + std::to_string(i) +
              "\r\nDTSTART:20240105T100000\r\nSUMMARY:Call " + std::to_string(i) +
              "\r\nDESCRIPTION:Notes of call " + std::to_string(i) + "\r\nEND:VEVENT\r\n";
    file += "END:VCALENDAR\r\n";
    dir.write("in.ics", file);
    const std::vector<std::string> words = {"import", dir.file("appt"), dir.file("in.ics")};
    const Ran added = db(files::Env::posix(), words);
    EXPECT_EQ(added.status, 0) << added.err;
    FaultyEnv counting(files::Env::posix());
    const Ran updated = db(counting, words);
    EXPECT_EQ(updated.status, 0) << updated.err;
    EXPECT_NE(updated.out.find("(0 added, " + std::to_string(events) + " updated"),
              std::string::npos)
        << updated.out;
    return counting.count(FaultOp::kSync) + counting.count(FaultOp::kSyncDir);
  };
  EXPECT_EQ(syncs_of_updates(40), syncs_of_updates(4));
}

}  // namespace vortel
