#include "platform/files/replace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/files/mem_env.h"
#include "tests/support/faulty_env.h"
#include "tests/support/temp_dir.h"

namespace vortel::files {
namespace {

using testing::FaultyEnv;
using testing::TempDir;

// Views the characters as bytes without copying them; the length comes from the view, so no
// terminator is written.
Status put(File& f, std::string_view s) {
  return f.write_at(
      0, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

// Replaces a.dbf and a.dbt together, failing at every change in turn: after each
// failure, finishing the intent (as the next open does) gives both old or both new.
TEST(Replacement, APairIsReplacedWholeAfterAFailureAtAnyPoint) {
  TempDir dir;
  const std::string dbf = dir.file("a.dbf"), dbt = dir.file("a.dbt"), marker = dir.file("a.intent");
  // Both files are filled before the single commit. An early return destroys r, so a failure also
  // runs its clean-up on the failing Env.
  auto run = [&](Env& env) -> Status {
    Replacement r(env);
    auto f1 = r.add(dbf);
    if (!f1) return Status(f1.error());
    VORTEL_TRY(put(**f1, "new table"));
    auto f2 = r.add(dbt);
    if (!f2) return Status(f2.error());
    VORTEL_TRY(put(**f2, "new memo"));
    return r.commit(marker);
  };
  // A first run without faults tells how many changes there are to fail at, so the loop below
  // keeps covering them if the number of steps in a commit changes.
  FaultyEnv counter(Env::posix());
  dir.write("a.dbf", "old table");
  dir.write("a.dbt", "old memo");
  ASSERT_TRUE(run(counter).ok());
  EXPECT_EQ(counter.unsynced_renames(), 0);
  const int changes = counter.changes();
  // If a full run made six changes, n would go from 0 to 5. At n = 6 nothing would be left to
  // fail, and run() would succeed.
  for (int n = 0; n < changes; ++n) {
    SCOPED_TRACE(n);
    dir.write("a.dbf", "old table");
    dir.write("a.dbt", "old memo");
    FaultyEnv env(Env::posix());
    env.crash_after(n);
    EXPECT_FALSE(run(env).ok());
    // Recovery goes through the plain Env, since the faulty one has already stopped. It must also
    // succeed when the failure came before a marker was written.
    ASSERT_TRUE(finish_interrupted(Env::posix(), marker).ok());
    const std::string t = dir.read("a.dbf"), m = dir.read("a.dbt");
    EXPECT_TRUE((t == "old table" && m == "old memo") || (t == "new table" && m == "new memo"))
        << t << " / " << m;
    EXPECT_FALSE(dir.exists("a.intent"));
  }
}

TEST(Replacement, AbandonedReplacementLeavesNoTemporary) {
  MemEnv env;
  env.set_file("x.txt", "old");
  {
    Replacement r(env);
    ASSERT_TRUE(r.add("x.txt").ok());
  }
  EXPECT_FALSE(env.exists("x.txt.new"));
  EXPECT_EQ(env.file("x.txt"), "old");
}

// While one station abandons its replacement, another comes to make the same file: the
// other's temporary must not be the one that the abandoning station removes.
TEST(Replacement, AnAbandonedTemporaryIsRemovedBeforeItIsLetGo) {
  TempDir dir;
  const std::string target = dir.file("t.dbf");
  FaultyEnv env(Env::posix());
  bool came = false;
  // Declared outside the block so that the other station's replacement outlives ours and can still
  // be committed after ours is gone.
  std::unique_ptr<Replacement> other;
  Result<File*> theirs = Error::invalid({}, "not tried");
  // Steps in just as our temporary is about to be removed. The flag is set before add(), and the
  // other replacement uses the plain Env, so the callback does its work once and does not call
  // itself.
  env.on_change([&](testing::FaultOp op, const std::string& path, int) {
    if (op != testing::FaultOp::kRemove || came || path != Replacement::temporary_for(target))
      return;
    came = true;
    other = std::make_unique<Replacement>(Env::posix());
    theirs = other->add(target);
  });
  {
    Replacement r(env);
    auto ours = r.add(target);
    ASSERT_TRUE(ours.ok());
    ASSERT_TRUE(put(**ours, "ours").ok());
  }
  ASSERT_TRUE(came);
  // Both outcomes are allowed: the other station got its temporary during the removal, or it was
  // refused with kLocked. What may not happen is that it succeeds and then loses its file.
  if (!theirs.ok()) {  // refused while ours was held: tried again, it is free
    EXPECT_EQ(theirs.error().code, ErrorCode::kLocked);
    other = std::make_unique<Replacement>(Env::posix());
    theirs = other->add(target);
  }
  ASSERT_TRUE(theirs.ok());
  ASSERT_TRUE(put(**theirs, "theirs").ok());
  ASSERT_TRUE(other->commit({}).ok());
  EXPECT_EQ(dir.read("t.dbf"), "theirs");
}

// The tidying of an open takes only what nobody holds: the temporary of a station making
// the table anew at that moment stays, and its replacement goes through.
TEST(Replacement, ALeftoverIsRemovedOnlyWhenNobodyHoldsIt) {
  TempDir dir;
  const std::string target = dir.file("t.dbf");
  dir.write("t.dbf.new", "left by a process that stopped");
  // The result has two parts: ok() says that the check worked, and the value says whether a file
  // was removed. The held temporary further down gives success with false.
  auto gone = remove_leftover(Env::posix(), target);
  ASSERT_TRUE(gone.ok());
  EXPECT_TRUE(*gone);
  EXPECT_FALSE(Env::posix().exists(dir.file("t.dbf.new")));

  Replacement r(Env::posix());
  auto theirs = r.add(target);
  ASSERT_TRUE(theirs.ok());
  ASSERT_TRUE(put(**theirs, "theirs").ok());
  auto kept = remove_leftover(Env::posix(), target);
  ASSERT_TRUE(kept.ok());
  EXPECT_FALSE(*kept);
  ASSERT_TRUE(r.commit({}).ok());
  EXPECT_EQ(dir.read("t.dbf"), "theirs");
}

TEST(Replacement, MarkersNameOnlyFilesBesideThemselves) {
  MemEnv env;
  // The target climbs out of the marker's directory with .., so the whole marker is refused.
  env.set_file("d/t.intent", "vortel intent 2\nmove\tt.dbf.new\t../etc/passwd\nend\n");
  EXPECT_FALSE(finish_interrupted(env, "d/t.intent").ok());
  env.set_file("d/t.intent", "vortel intent 2\nmove\tt.dbf.new\tt.dbf\n");  // no end line
  EXPECT_FALSE(finish_interrupted(env, "d/t.intent").ok());
  // No marker means nothing was interrupted: that is a success with the value false, not an error.
  EXPECT_FALSE(*finish_interrupted(env, "d/none.intent"));
}

TEST(CreateFresh, ReplacesAStaleFileAndNeverFollowsASymlink) {
  TempDir dir;
  dir.write("outside.txt", "keep me");
  // The link sits under the very name to be created. Opening through it would put "work" into
  // outside.txt, so the link itself has to be replaced.
  ASSERT_EQ(::symlink(dir.file("outside.txt").c_str(), dir.file("TMPQUERY.DBF").c_str()), 0);
  auto file = create_fresh(Env::posix(), dir.file("TMPQUERY.DBF"));
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(put(**file, "work").ok());
  EXPECT_EQ(dir.read("outside.txt"), "keep me");
  EXPECT_FALSE(Env::posix().is_symlink(dir.file("TMPQUERY.DBF")));
  EXPECT_EQ(dir.read("TMPQUERY.DBF"), "work");
}

TEST(MemEnv, LocksOfTwoOpensConflictAsOnDisk) {
  MemEnv env;
  env.set_file("t.dbf", "x");
  auto a = env.open("t.dbf", OpenMode::kReadWrite);
  auto b = env.open("t.dbf", OpenMode::kReadWrite);
  // The lock covers bytes 100 to 109. Byte 105 is therefore refused to the other open, even for
  // sharing, while 110 is just past the end and free.
  EXPECT_TRUE(*(*a)->try_lock(100, 10, LockKind::kExclusive));
  EXPECT_FALSE(*(*b)->try_lock(105, 1, LockKind::kShared));
  EXPECT_TRUE(*(*b)->try_lock(110, 1, LockKind::kExclusive));
  ASSERT_TRUE((*a)->unlock(100, 10).ok());
  EXPECT_TRUE(*(*b)->try_lock(105, 1, LockKind::kShared));
  a->reset();
  // The second open already has a shared lock on 105 within this range; its own lock does not
  // stand in its way.
  EXPECT_TRUE(*(*b)->try_lock(100, 10, LockKind::kExclusive));
}

// A claim on work files: while its maker holds it nothing it names is touched; once
// nobody holds it, what it names goes (and only that: no other file, nothing outside the
// directory), then the claim.
TEST(WorkClaim, AnAbandonedClaimTakesItsFilesAlongAndNothingElse) {
  TempDir dir;
  Env& env = Env::posix();
  const std::string target = dir.file("t.dbf");
  dir.write("t.dbf", "the table");
  auto claim = WorkClaim::make(env, target, {dir.file("t_import.dbf"), dir.file("t_import.dbt")});
  ASSERT_TRUE(claim) << claim.error().describe();
  dir.write("t_import.dbf", "copy");
  EXPECT_FALSE(*remove_abandoned_work(env, target));  // held: at work
  EXPECT_TRUE(dir.exists("t_import.dbf"));
  std::vector<std::string> named;
  EXPECT_FALSE(*remove_abandoned_work(env, target, &named));
  EXPECT_TRUE(named.empty());  // a claim at work is no leftover
  (*claim)->leave();           // its process dies
  named.clear();
  EXPECT_FALSE(*remove_abandoned_work(env, target, &named));
  EXPECT_EQ(named, (std::vector<std::string>{dir.file("t_import.dbf"), dir.file("t.dbf.work")}));
  EXPECT_TRUE(dir.exists("t_import.dbf"));  // looking removes nothing
  EXPECT_TRUE(*remove_abandoned_work(env, target));
  EXPECT_FALSE(dir.exists("t_import.dbf"));
  EXPECT_FALSE(dir.exists("t.dbf.work"));
  EXPECT_EQ(dir.read("t.dbf"), "the table");

  // A claim naming what is no work file of the table (another directory's file, the
  // table itself) removes none of it.
  TempDir outside;
  outside.write("t_keep", "x");
  dir.write("t.dbf.work",
            "vortel work 1\n" + outside.file("t_keep") + "\n../t_keep\nt.dbf\nT.DBF\nt_\n");
  EXPECT_TRUE(*remove_abandoned_work(env, target));
  EXPECT_TRUE(outside.exists("t_keep"));
  EXPECT_EQ(dir.read("t.dbf"), "the table");
}

}  // namespace
}  // namespace vortel::files
