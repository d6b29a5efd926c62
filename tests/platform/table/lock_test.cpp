#include "platform/table/dbf_header.h"
#include "tests/platform/table/table_fixture.h"

namespace vortel::table::test {
namespace {

const std::vector<FieldSpec> kFields = {{"NAME", 'C', 8, 0}};

// Another station that takes the record and file locks of the .ntx convention on the same
// file (as a DOS program over a file share does), without the open lock.
class Station {
 public:
  explicit Station(const std::string& path)
      : file_(*files::Env::posix().open(path, files::OpenMode::kReadWrite)) {}
  bool lock_record(std::uint32_t n) {
    return *file_->try_lock(kLockBase + n, 1, files::LockKind::kExclusive);
  }
  bool lock_file() {
    return *file_->try_lock(kLockBase, kFileLockLength, files::LockKind::kExclusive);
  }
  void unlock_record(std::uint32_t n) { ASSERT_TRUE(file_->unlock(kLockBase + n, 1).ok()); }

 private:
  std::unique_ptr<files::File> file_;
};

class Locks : public TableTest {
 protected:
  Table& four() { return make("locks", kFields, {{"a"}, {"b"}, {"c"}, {"d"}}); }
};

TEST_F(Locks, ARecordLockReleasesTheAreasPreviousOne) {
  Table& t = four();
  Station other(dir.file("locks.dbf"));
  t.go_to(1);
  ASSERT_TRUE(t.rlock());
  EXPECT_TRUE(t.record_locked());
  EXPECT_FALSE(other.lock_record(1));
  t.go_to(2);
  EXPECT_FALSE(t.record_locked());
  ASSERT_TRUE(t.rlock());
  EXPECT_TRUE(other.lock_record(1));  // released by the second lock
  EXPECT_FALSE(other.lock_record(2));
  t.unlock();
  EXPECT_TRUE(other.lock_record(2));
  EXPECT_FALSE(t.rlock());  // held elsewhere: refused at once
  t.go_to(3);
  EXPECT_TRUE(t.rlock());
  EXPECT_FALSE(t.flock());  // another station holds records
}

TEST_F(Locks, RecordLocksUnderAFileLockPunchNoHoles) {
  Table& t = four();
  Station other(dir.file("locks.dbf"));
  ASSERT_TRUE(t.flock());
  EXPECT_TRUE(t.file_locked());
  t.go_to(3);
  ASSERT_TRUE(t.rlock());
  t.go_to(4);
  ASSERT_TRUE(t.rlock());  // "releases" record 3, which the file lock still covers
  EXPECT_FALSE(other.lock_record(3));
  EXPECT_FALSE(other.lock_record(1));
  t.unlock();
  EXPECT_FALSE(t.file_locked());
  EXPECT_TRUE(other.lock_record(3));
  EXPECT_TRUE(other.lock_record(4));
  other.unlock_record(3);
  other.unlock_record(4);
  // Unlocking all areas releases everything too.
  ASSERT_TRUE(t.flock());
  ws.unlock_all();
  EXPECT_TRUE(other.lock_file());
  EXPECT_FALSE(t.flock());
}

TEST_F(Locks, ClosingTheTableReleasesItsLocks) {
  Table& t = four();
  Station other(dir.file("locks.dbf"));
  t.go_to(2);
  ASSERT_TRUE(t.rlock());
  ws.close_all();
  EXPECT_TRUE(other.lock_record(2));
}

}  // namespace
}  // namespace vortel::table::test
