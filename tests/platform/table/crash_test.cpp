#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "tests/platform/table/table_fixture.h"
#include "tests/support/faulty_env.h"

namespace vortel::table::test {
namespace {

using vortel::testing::FaultOp;
using vortel::testing::FaultyEnv;

// The memo field brings a second file into play, so a crash can fall between changes to the table
// and to its memos.
const std::vector<FieldSpec> kFields = {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}};

// What a table holds: one "name=memo" entry per record, deleted ones marked with "*".
using Contents = std::vector<std::string>;

class Crash : public TableTest {
 protected:
  std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      files[e.path().filename().string()] = dir.read(e.path().filename().string());
    return files;
  }
  // The directory is emptied first, since a crashed run may leave files behind that the snapshot
  // does not have.
  void restore(const std::map<std::string, std::string>& files) {
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove(e.path());
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
  }

  // Opens `name` (with its index when `indexed`) on the real file system, checks it and
  // returns its contents.
  Contents reopen(const std::string& name, bool indexed) {
    TableSettings s;
    Workspace w(files::Env::posix(), s);
    w.set_directory(dir.path());
    std::vector<std::string> idx;
    if (indexed) idx.push_back(name);
    EXPECT_TRUE(w.use(name, idx));
    Table& t = *w.current();
    // A finding about the next free block is let through; any other line from the check is a
    // failure.
    for (const std::string& line : t.check())
      if (line.find("next free block") == std::string::npos) ADD_FAILURE() << line;
    Contents out;
    for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
      t.go_to(n);
      out.push_back(std::string(t.deleted() ? "*" : "") + text(t, "NAME") + "=" +
                    t.get("NOTE").text());
    }
    if (indexed) {  // the index walks the records in key order, each once
      std::vector<std::string> names;
      for (t.go_top(); !t.eof(); t.skip()) names.push_back(text(t, "NAME"));
      EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
      // With the sorted order, the equal count catches an index that lost a record or lists one
      // twice.
      EXPECT_EQ(names.size(), out.size());
    }
    return out;
  }

  // Runs `op` once to learn how many changes it makes, then again from the same files
  // with a crash after each number of changes; every time the table must reopen as it
  // was before or as it is after, whole.
  void crash_everywhere(const std::string& name, bool indexed,
                        const std::function<void(Workspace&)>& op) {
    // Taken before the first reopening, so each round starts from the same bytes whatever opening
    // a table does to them.
    const auto before = snapshot();
    const Contents old_contents = reopen(name, indexed);
    FaultyEnv counting(files::Env::posix());
    run(counting, op);
    EXPECT_EQ(counting.unsynced_renames(), 0);
    const Contents new_contents = reopen(name, indexed);
    // If both states looked alike, the comparisons below could not tell old from new.
    ASSERT_NE(old_contents, new_contents);
    const int changes = counting.changes();
    int saw_old = 0, saw_new = 0;
    // With n = 0 no change gets through, and n = changes - 1 loses just the last one. A full run
    // is not repeated, as the counting run was one.
    for (int n = 0; n < changes; ++n) {
      SCOPED_TRACE("crash after " + std::to_string(n) + " of " + std::to_string(changes) +
                   " changes");
      restore(before);
      FaultyEnv env(files::Env::posix());
      env.crash_after(n);
      run(env, op);
      const Contents got = reopen(name, indexed);
      if (got == old_contents)
        ++saw_old;
      else if (got == new_contents)
        ++saw_new;
      else
        ADD_FAILURE() << "half a table: " << ::testing::PrintToString(got);
    }
    EXPECT_GT(saw_old, 0);
    // It also fails if the new contents appear only once the very last change is made.
    EXPECT_GT(saw_new, 0);  // crashes late in the run leave the new one
  }

  void run(files::Env& env, const std::function<void(Workspace&)>& op) {
    TableSettings s;
    Workspace w(env, s, &outer);
    w.set_directory(dir.path());
    try {
      op(w);
      // Closing is part of the run, so changes written only at this point are counted and crashed
      // as well.
      w.close_all();
    } catch (const TableError&) {
      // The crash: whatever the engine does next cannot reach the files.
    }
  }

  void fill(bool indexed) {
    // The names are out of key order, so walking the index differs from walking the records, and
    // one memo is empty. The index shares the table's name because reopen() looks for it there.
    Table& t = make("t", kFields,
                    {{"delta", "d memo"}, {"alpha", "a memo"}, {"charlie", ""}, {"bravo", "b"}});
    if (indexed) t.index_on("NAME", "t");
    ws.close_all();
  }
};

TEST_F(Crash, AnAppendLeavesTheOldTableOrTheNew) {
  fill(true);
  crash_everywhere("t", true, [](Workspace& w) {
    std::vector<std::string> idx = {"t"};
    ASSERT_TRUE(w.use("t", idx));
    Table& t = *w.current();
    ASSERT_TRUE(t.append_blank());
    ASSERT_TRUE(t.put("NAME", Value::character("echo")).ok());
    ASSERT_TRUE(t.put("NOTE", Value::character("e memo")).ok());
  });
}

TEST_F(Crash, APackLeavesTheOldTableOrTheNew) {
  fill(true);
  {
    ASSERT_TRUE(ws.use("t"));
    Table& t = *ws.current();
    // These are delta and charlie, which leaves alpha and bravo for the pack to keep.
    for (std::uint32_t n : {1u, 3u}) {
      t.go_to(n);
      t.delete_record();
    }
    ws.close_all();
  }
  crash_everywhere("t", true, [](Workspace& w) {
    std::vector<std::string> idx = {"t"};
    ASSERT_TRUE(w.use("t", idx));
    w.current()->pack();
  });
  // The files are those of the last crash, one change short of the end, so the new table must
  // already be in place by then.
  EXPECT_EQ(reopen("t", true), (Contents{"alpha=a memo", "bravo=b"}));
  // One header block and one block for each of the two short memos.
  EXPECT_EQ(dir.read("t.dbt").size(), 3u * 512);  // only the texts still used
}

TEST_F(Crash, ReplacingATableWithItsMemoFileIsOneStep) {
  fill(false);
  make("TEMPT", kFields, {{"new", "new memo"}});
  ws.close_all();
  // TEMPT was made before the snapshot, so each round gets it back to be moved again.
  crash_everywhere("t", false, [](Workspace& w) { ASSERT_TRUE(w.replace_table("TEMPT", "t")); });
  EXPECT_FALSE(dir.exists("TEMPT.DBF"));
  EXPECT_FALSE(dir.exists("TEMPT.DBT"));
}

TEST_F(Crash, ReplacingATableWithItsMemoFileAndIndexIsOneStep) {
  fill(true);
  Table& t = make("TEMPT", kFields, {{"zulu", "z memo"}, {"new", "new memo"}});
  t.index_on("NAME", "TEMPT");
  ws.close_all();
  crash_everywhere("t", true, [](Workspace& w) {
    // The index is moved along with the table; left behind, the old one would hold the keys of
    // records that are gone.
    const Workspace::IndexMove index[] = {{"TEMPT", "t"}};
    ASSERT_TRUE(w.replace_table("TEMPT", "t", index));
  });
  // Contents come in record order, zulu first, although the index puts new before it.
  EXPECT_EQ(reopen("t", true), (Contents{"zulu=z memo", "new=new memo"}));
  EXPECT_FALSE(dir.exists("TEMPT.DBF"));
  EXPECT_FALSE(dir.exists("TEMPT.NTX"));
}

TEST_F(Crash, AfterAFailedWriteTheTableTakesNoFurtherChanges) {
  fill(false);
  const auto before = snapshot();
  FaultyEnv env(files::Env::posix());
  TableSettings s;
  Workspace w(env, s, &outer);
  w.set_directory(dir.path());
  ASSERT_TRUE(w.use("t"));
  Table& t = *w.current();
  ASSERT_TRUE(t.put("NAME", Value::character("changed")).ok());
  // Set after the put, which only changes the record in memory; the write comes when skip() leaves
  // the record.
  env.fail_nth(FaultOp::kWrite, 1);
  EXPECT_THROW(t.skip(), TableError);
  // A bad value would come back as a failed status, but a table stopped by a write error throws.
  EXPECT_THROW(t.put("NAME", Value::character("again")), TableError);
  EXPECT_THROW(t.append_blank(), TableError);
  const int writes = env.count(FaultOp::kWrite);
  w.close_all();
  EXPECT_EQ(env.count(FaultOp::kWrite), writes);  // closing wrote nothing more
  // The file still holds the old name, so neither the failed write nor the closing left a trace.
  EXPECT_EQ(snapshot(), before);
}

// A batch commits once: the syncs, file creations and locks of a batch of deletions or
// of appends (each record locked and committed as the desk does) do not grow with the
// number of records; without the batch they grow with every record.
TEST_F(Crash, ABatchSyncsOnceWhateverItsSize) {
  struct Cost {
    int syncs, creations;
  };
  auto run = [&](int records, bool deleting, bool batched) {
    const std::string name =
        std::string(deleting ? "d" : "a") + std::to_string(records) + (batched ? "b" : "u");
    {
      Table& t = make(name, kFields);
      if (deleting)
        for (int i = 0; i < records; ++i) {
          EXPECT_TRUE(t.append_blank());
          EXPECT_TRUE(t.put("NAME", Value::character("r" + std::to_string(i))).ok());
        }
      t.index_on("NAME", name);
      ws.close_all();
    }
    FaultyEnv env(files::Env::posix());
    TableSettings s;
    Workspace w(env, s);
    w.set_directory(dir.path());
    const std::vector<std::string> idx{name};
    EXPECT_TRUE(w.use(name, idx));
    Table& t = *w.current();
    const int syncs = env.count(FaultOp::kSync) + env.count(FaultOp::kSyncDir);
    const int creations = env.count(FaultOp::kCreate);
    {
      std::optional<Table::Batch> batch;
      if (batched) batch.emplace(t);
      if (deleting) {
        for (t.go_top(); !t.eof(); t.skip(1)) {
          EXPECT_TRUE(t.rlock());
          t.delete_record();
        }
        t.unlock();
      } else {
        for (int i = 0; i < records; ++i) {
          EXPECT_TRUE(t.append_blank());
          EXPECT_TRUE(t.put("NAME", Value::character("s" + std::to_string(i))).ok());
          EXPECT_TRUE(t.put("NOTE", Value::character("memo")).ok());
          t.commit();
          t.unlock();
        }
      }
      if (batch) batch->commit();
    }
    const Cost cost{env.count(FaultOp::kSync) + env.count(FaultOp::kSyncDir) - syncs,
                    env.count(FaultOp::kCreate) - creations};
    w.close_all();
    EXPECT_EQ(reopen(name, true).size(), static_cast<std::size_t>(records));
    return cost;
  };
  for (bool deleting : {true, false}) {
    SCOPED_TRACE(deleting ? "deletions" : "appends");
    const Cost few = run(5, deleting, true), many = run(200, deleting, true);
    EXPECT_EQ(few.syncs, many.syncs);
    EXPECT_EQ(few.creations, many.creations);
    EXPECT_LE(many.syncs, 10);
    EXPECT_GT(run(20, deleting, false).syncs, 20);
  }
  // A table closed while a batch is open: closing commits what the batch changed, and the
  // batch's own end then does nothing.
  {
    Table& t = make("closed", kFields);
    Table::Batch batch(t);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(t.append_blank());
      ASSERT_TRUE(t.put("NAME", Value::character("c" + std::to_string(i))).ok());
    }
    ws.close_all();
  }
  EXPECT_EQ(reopen("closed", false), (Contents{"c0=", "c1=", "c2="}));
}

}  // namespace
}  // namespace vortel::table::test
