// Rewriting a file the user keeps: through a symbolic link, with its mode, and with its
// hard links.
#include "platform/files/keep_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {

using files::Env;

// Uses lstat, so a symbolic link is described itself and not the file it leads to. A failed call
// is recorded without stopping the test, and the caller still gets a struct back.
struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(KeepFile, ASymbolicLinkStaysALinkAndItsTargetIsWritten) {
  TempDir dir;
  dir.write("real.txt", "old");
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  // Relative links are read from their own directory, through a chain of two.
  ASSERT_EQ(::symlink("../real.txt", dir.file("sub/one").c_str()), 0);
  // The chain is two, then sub/one, then ../real.txt. The last step counts from sub, so it ends at
  // real.txt in the temporary directory; counted from where two lies, it would leave that
  // directory.
  ASSERT_EQ(::symlink("sub/one", dir.file("two").c_str()), 0);
  ASSERT_TRUE(files::rewrite_keeping_file(Env::posix(), dir.file("two"), "new"));
  EXPECT_TRUE(S_ISLNK(stat_of(dir.file("two")).st_mode));
  EXPECT_TRUE(S_ISLNK(stat_of(dir.file("sub/one")).st_mode));
  EXPECT_EQ(dir.read("real.txt"), "new");
  EXPECT_FALSE(dir.exists("two.new"));
  EXPECT_FALSE(dir.exists("real.txt.new"));
}

TEST(KeepFile, ADanglingLinkMakesItsTarget) {
  TempDir dir;
  // symlink does not need its target to exist, so made.txt is absent until the rewrite.
  ASSERT_EQ(::symlink("made.txt", dir.file("link").c_str()), 0);
  ASSERT_TRUE(files::rewrite_keeping_file(Env::posix(), dir.file("link"), "text"));
  EXPECT_TRUE(S_ISLNK(stat_of(dir.file("link")).st_mode));
  EXPECT_EQ(dir.read("made.txt"), "text");
}

TEST(KeepFile, TheModeIsKept) {
  for (mode_t mode : {0600u, 0640u, 0755u}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    dir.write("f", "old");
    // Set by chmod because the umask does not apply to it, as it would to a mode given at
    // creation.
    ASSERT_EQ(::chmod(dir.file("f").c_str(), mode), 0);
    ASSERT_TRUE(files::rewrite_keeping_file(Env::posix(), dir.file("f"), "new"));
    EXPECT_EQ(stat_of(dir.file("f")).st_mode & 0777, mode);
    EXPECT_EQ(dir.read("f"), "new");
  }
}

TEST(KeepFile, HardLinksStayOneFileAndNoBackupIsLeft) {
  TempDir dir;
  // Longer than the new text, so a rewrite in place that failed to shorten the file would leave a
  // tail behind "short".
  dir.write("a", "a longer old text");
  ASSERT_EQ(::link(dir.file("a").c_str(), dir.file("b").c_str()), 0);
  // Taken before the rewrite: renaming a fresh file over a would change this number and leave b
  // with the old text.
  const ino_t inode = stat_of(dir.file("a")).st_ino;
  ASSERT_TRUE(files::rewrite_keeping_file(Env::posix(), dir.file("a"), "short"));
  EXPECT_EQ(dir.read("b"), "short");
  EXPECT_EQ(stat_of(dir.file("a")).st_ino, inode);
  EXPECT_EQ(stat_of(dir.file("a")).st_nlink, 2u);
  EXPECT_FALSE(dir.exists(".a.backup"));
}

TEST(KeepFile, APrivateCopyIsTheOwnersAlone) {
  TempDir dir;
  ASSERT_TRUE(files::write_private_file(Env::posix(), dir.file("copy"), "secret"));
  EXPECT_EQ(stat_of(dir.file("copy")).st_mode & 0777, 0600u);
  EXPECT_EQ(dir.read("copy"), "secret");
}

}  // namespace
}  // namespace vortel::testing

namespace vortel::testing {
namespace {

TEST(KeepFile, TheOwnerIsKeptWhereTheDeskMaySetIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged desk may give a file to another owner";
  TempDir dir;
  dir.write("f", "old");
  // Numeric ids need no matching account. They differ from the 0 this process runs as, so a
  // replacement file left with its creator's owner would be noticed.
  ASSERT_EQ(::chown(dir.file("f").c_str(), 4321, 4322), 0);
  ASSERT_TRUE(files::rewrite_keeping_file(files::Env::posix(), dir.file("f"), "new"));
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
}

}  // namespace
}  // namespace vortel::testing
