/*
 * Runs the DOS-style file layer against real files in a temporary directory: wildcard matching,
 * finding names in any letter case, whole-file reads and writes, and the error number left behind.
 * TempDir puts files in place, DosFiles acts on them through the POSIX Env, and TempDir looks at
 * the outcome, so the case of a name on disk is seen apart from the case asked for. The steps of a
 * test share one directory and one last error, so their order matters.
 */
#include "platform/files/dos_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace vortel::files {
namespace {

using testing::TempDir;

// Changes a to z alone, so the slashes and digits of a path stay as they are.
std::string text_upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A ? before the dot may stand for no character, so FILE?.TXT takes file.txt, but not for two, so
// file12.txt fails. A pattern without a dot asks for a name without an extension, while *.* takes
// README too.
TEST(DosMatch, PatternsMatchAsDosDoes) {
  constexpr struct {
    const char* pattern;
    const char* name;
    bool match;
  } kCases[] = {
      {"*.dbf", "ADDRESS.DBF", true},
      {"*.dbf", "setup.dbf", true},
      {"*.dbf", "setup.dbt", false},
      {"*.dbf", "appt.dbf.new", false},
      {"*.*", "README", true},
      {"*.*", "letter.txt", true},
      {"*", "README", true},
      {"*", "letter.txt", false},
      {"FILE?.TXT", "file1.txt", true},
      {"FILE?.TXT", "file.txt", true},
      {"FILE?.TXT", "file12.txt", false},
      {"a*c.d?", "abbbc.dx", true},
      {"a*c.d?", "abbbd.dx", false},
      {"*.", "NOEXT", true},
      {"*.", "has.ext", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(dos_match(c.pattern, c.name), c.match);
  }
}

TEST(DosFiles, ListsByPatternInAnyCaseWithSizes) {
  TempDir dir;
  dir.write("ADDRESS.DBF", "12345");
  dir.write("setup.dbf", "12");
  dir.write("setup.dbt", "1");
  ::mkdir(dir.file("sub.dbf").c_str(), 0755);  // a directory is not listed
  DosFiles dos(Env::posix(), dir.path());
  auto found = dos.list("*.DBF");
  ASSERT_TRUE(found.ok());
  // Stops the test here if the count is wrong, as the lines below index both entries.
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].name, "ADDRESS.DBF");
  EXPECT_EQ((*found)[0].size, 5u);
  EXPECT_EQ((*found)[1].name, "setup.dbf");
  EXPECT_TRUE(dos.exists("SETUP.DBF"));
  EXPECT_EQ(dos.resolve("Setup.Dbf"), dir.file("setup.dbf"));
  EXPECT_FALSE(dos.exists("other.dbf"));
  // The failed exists() above is what leaves 2 here: a lookup counts as a call that sets the last
  // error.
  EXPECT_EQ(dos.last_error(), 2);
}

TEST(DosFiles, WholePathsAreFoundInAnyCase) {
  TempDir dir;
  ::mkdir(dir.file("Notes").c_str(), 0755);
  dir.write("Notes/letter.txt", "x");
  // Puts the directories above the temporary one in the wrong case as well, so the search has to
  // begin near the root.
  const std::string up = text_upper(dir.path());
  const struct {
    std::string given, found;
  } kCases[] = {
      {dir.path() + "/NOTES/LETTER.TXT", dir.file("Notes/letter.txt")},
      {up + "/notes/Letter.Txt", dir.file("Notes/letter.txt")},
      {dir.path() + "/NOTES/", dir.file("Notes") + "/"},
      // What does not exist keeps the case given, below the part that does.
      {dir.path() + "/notes/NEW/FILE.TXT", dir.file("Notes/NEW/FILE.TXT")},
      {dir.path() + "\\NOTES\\letter.TXT", dir.file("Notes/letter.txt")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(find_path_any_case(Env::posix(), c.given), c.found);
  }
}

TEST(DosFiles, ReadWriteRenameEraseAndTheLastError) {
  TempDir dir;
  DosFiles dos(Env::posix(), dir.path());
  ASSERT_TRUE(dos.write_all("NOTE.TXT", "hello\x1a").ok());
  EXPECT_EQ(dos.last_error(), 0);
  // Five bytes replace six, so a write that kept the old length would leave the \x1a at the end.
  ASSERT_TRUE(dos.write_all("note.txt", "again").ok());  // same file in another case
  EXPECT_EQ(*dos.read_all("NOTE.txt"), "again");
  EXPECT_FALSE(dir.exists("note.txt"));
  EXPECT_FALSE(dir.exists("NOTE.TXT.new"));

  dir.write("OTHER.TXT", "x");
  // The target is looked for in any case too: other.txt meets OTHER.TXT and the rename is refused,
  // leaving both files whole.
  EXPECT_FALSE(dos.rename("note.txt", "other.txt").ok());
  EXPECT_EQ(dos.last_error(), 5);
  EXPECT_EQ(dir.read("OTHER.TXT"), "x");
  ASSERT_TRUE(dos.rename("note.txt", "LETTER.TXT").ok());
  EXPECT_EQ(dir.read("LETTER.TXT"), "again");

  EXPECT_FALSE(dos.read_all("missing.txt").ok());
  EXPECT_EQ(dos.last_error(), 2);
  ASSERT_TRUE(dos.erase("letter.txt").ok());
  EXPECT_FALSE(dos.erase("letter.txt").ok());
  EXPECT_EQ(dos.last_error(), 2);
  ASSERT_TRUE(dos.create("EMPTY.TXT").ok());
  EXPECT_EQ(dir.read("EMPTY.TXT"), "");
}

TEST(DosPaths, BackslashesAndJoins) {
  EXPECT_EQ(dos_path("DATA\\phone"), "DATA/phone");
  EXPECT_EQ(join_path("/d", "x.dbf"), "/d/x.dbf");
  EXPECT_EQ(join_path("", "x.dbf"), "x.dbf");
  EXPECT_EQ(join_path("/d", "/abs/x"), "/abs/x");
  EXPECT_EQ(dir_part("a/b/c.dbf"), "a/b");
  EXPECT_EQ(base_part("a/b/c.dbf"), "c.dbf");
  EXPECT_EQ(dir_part("c.dbf"), "");
}

}  // namespace
}  // namespace vortel::files
