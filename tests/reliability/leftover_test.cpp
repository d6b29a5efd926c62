// Work files a killed process leaves beside a table: the next open removes the temporaries
// of a change that never reached its moves (never applying them) and finishes one whose
// intent marker is down; vortel-db check names whatever is still there.
#include <gtest/gtest.h>

#include "platform/files/replace.h"
#include "tests/e2e/tmux_driver.h"
#include "tests/reliability/fixture.h"
#include "tests/support/temp_dir.h"

namespace vortel::reliability {
namespace {

using testing::program_path;
using testing::run_command;
using testing::TempDir;

const Contents kRows = {"bob=b memo", "al=a memo", "cy="};

TEST(LeftoverWorkFiles, TemporariesOfAnUncommittedChangeGoAtTheNextOpen) {
  TempDir dir;
  files::Env& env = files::Env::posix();
  make_table(env, dir.path(), true, true, {"bob=b memo", "al=a memo", "cy"});
  // What a pack killed before its moves leaves: every temporary, the marker's own one too
  // (a marker never renamed into place is no commitment, so its steps are never taken).
  const std::string junk(700, 'x');
  for (const char* name : {"t.dbf.new", "t.dbt.new", "t.ntx.new", "t.dbf.intent.new"})
    dir.write(name, junk);
  dir.write("t.dbf.intent.new", "vortel intent 2\nmove\tt.dbf.new\tt.dbf\nend\n");

  int status = -1;
  const std::string found =
      run_command({program_path("vortel-db"), "check", dir.file("t"), dir.file("t")}, &status);
  EXPECT_NE(status, 0);
  for (const char* name : {"t.dbf.new", "t.dbt.new", "t.ntx.new", "t.dbf.intent.new"})
    EXPECT_NE(found.find(std::string(name) + ": a work file left by an interrupted change"),
              std::string::npos)
        << name << " not named in:\n"
        << found;
  EXPECT_EQ(work_files(env, dir.path()).size(), 4u) << "the check removed something";

  const Reopened r = reopen(env, dir.path(), true);
  ASSERT_TRUE(r.opened) << r.error;
  EXPECT_EQ(r.rows, kRows);
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_TRUE(work_files(env, dir.path()).empty());
  EXPECT_EQ(
      run_command({program_path("vortel-db"), "check", dir.file("t"), dir.file("t")}, &status), "");
  EXPECT_EQ(status, 0);
}

TEST(LeftoverWorkFiles, AMarkerDownIsFinishedAndCheckSaysSoFirst) {
  TempDir dir;
  files::Env& env = files::Env::posix();
  make_table(env, dir.path(), true, false, {"old=o"});
  // The new table made under another name, then moved in under a marker: the process is
  // "killed" after the marker, before any move.
  {
    TempDir other;
    make_table(env, other.path(), true, false, {"new=n", "two=2"});
    dir.write("t.dbf.new", other.read("t.dbf"));
    dir.write("t.dbt.new", other.read("t.dbt"));
  }
  dir.write("t.dbf.intent",
            "vortel intent 2\nmove\tt.dbf.new\tt.dbf\nmove\tt.dbt.new\tt.dbt\nend\n");
  int status = -1;
  const std::string found =
      run_command({program_path("vortel-db"), "check", dir.file("t")}, &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(found.find("t.dbf.intent: a change of the table was interrupted"), std::string::npos)
      << found;

  // info describes the table as it is once the change is finished, as count does; it
  // never refuses it.
  const Files marked = read_dir(dir.path());
  const std::string info = run_command({program_path("vortel-db"), "info", dir.file("t")}, &status);
  EXPECT_EQ(status, 0) << info;
  EXPECT_NE(info.find("Records     2 (0 marked deleted)"), std::string::npos) << info;
  EXPECT_NE(info.find("an interrupted change of the table was finished"), std::string::npos)
      << info;
  EXPECT_TRUE(work_files(env, dir.path()).empty());
  write_dir(dir.path(), marked);

  const Reopened r = reopen(env, dir.path(), false);
  ASSERT_TRUE(r.opened) << r.error;
  EXPECT_EQ(r.rows, (Contents{"new=n", "two=2"}));
  EXPECT_TRUE(work_files(env, dir.path()).empty());
}

// A temporary that another station holds is its work in progress, not a leftover: a new
// table of that name is refused at once (NETERR) and the temporary kept; once nobody
// holds it, it is stale and made afresh.
TEST(LeftoverWorkFiles, ATemporaryHeldByAnotherStationIsNotTakenForALeftover) {
  TempDir dir;
  files::Env& env = files::Env::posix();
  dir.write("t.dbf.new", "another station's table, half written");
  auto other = env.open(dir.file("t.dbf.new"), files::OpenMode::kReadWrite);
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(*(*other)->try_lock(files::kTemporaryLock, 1, files::LockKind::kExclusive));
  table::TableSettings settings;
  table::Workspace ws(env, settings);
  ws.set_directory(dir.path());
  const std::vector<table::FieldSpec> f = fields(false);
  EXPECT_FALSE(ws.create("t", f));
  EXPECT_TRUE(ws.neterr());
  EXPECT_EQ(dir.read("t.dbf.new"), "another station's table, half written");
  EXPECT_FALSE(dir.exists("t.dbf"));
  other->reset();  // the other station is gone
  EXPECT_TRUE(ws.create("t", f));
  ws.close_all();
  EXPECT_TRUE(work_files(env, dir.path()).empty());
  EXPECT_TRUE(reopen(env, dir.path(), false).opened);
}

// A table's journal: the next open does its whole entries again (a write a cut tore comes
// out whole) and then removes it, but only on the table it was written for; one left beside
// another table (a copy put in its place) is removed unread.
TEST(LeftoverWorkFiles, AJournalIsDoneAgainOnlyOnItsOwnTable) {
  auto le = [](std::uint64_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
  };
  auto entry = [&](std::uint64_t offset, const std::string& bytes) {
    std::string head = le(offset, 8) + le(bytes.size(), 4);
    std::uint32_t h = 2166136261u;
    for (unsigned char c : head + bytes) h = (h ^ c) * 16777619u;
    return head + le(h, 4) + bytes;
  };
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "its own table" : "another table");
    TempDir dir;
    files::Env& env = files::Env::posix();
    make_table(env, dir.path(), false, false, {"al", "bob"});
    std::string dbf = dir.read("t.dbf");
    const std::size_t header =
        static_cast<unsigned char>(dbf[8]) | (static_cast<unsigned char>(dbf[9]) << 8);
    std::string identity = dbf.substr(8, header - 8);
    if (!own) identity[2] ^= 1;  // another record length: another layout
    // Record 2 torn by a cut: half its new name there, the journal holding all of it.
    const std::size_t record2 = header + 9;
    dbf.replace(record2 + 1, 2, "cy");
    dir.write("t.dbf", dbf);
    dir.write("t.dbf.journal", "vortel journal 2\n" + le(identity.size(), 4) + identity +
                                   entry(record2, " cyd     "));
    const Reopened r = reopen(env, dir.path(), false);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.rows, own ? (Contents{"al", "cyd"}) : (Contents{"al", "cyb"}));
    EXPECT_TRUE(work_files(env, dir.path()).empty());
  }
}

}  // namespace
}  // namespace vortel::reliability
