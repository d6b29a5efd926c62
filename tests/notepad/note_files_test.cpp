// The notepad's files: the picker and its exclusions, the directory setting, appending,
// switching, writing to a new file, saves that fail, and printing in pages.
#include "notepad/note_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/notepad/notepad_fixture.h"
#include "tests/support/faulty_env.h"

namespace vortel::testing {
namespace {

// The cases go beyond whole extensions. The cut-off NOTES.TX is hidden, and so are the bare names
// COMMAND and DB, while README and FILE., with nothing after its dot, are shown. MAIN.C is hidden
// but a.b.c is not, so the last dot alone does not decide. Names that begin with a dot are hidden,
// and lower case counts as upper.
TEST(NotePicker, HidesProgramsTablesAndEveryPieceOfTheirExtensions) {
  const struct {
    const char* name;
    bool hidden;
  } kCases[] = {
      {"LETTER.TXT", false}, {"REPORT.DBF", true}, {"MAIN.C", true},      {"COMMAND.COM", true},
      {"README", false},     {"NOTES.TX", true},   {"X.ECO", true},       {"X.XDB", true},
      {"COMMAND", true},     {"DB", true},         {"FILE.", false},      {"report.dbf", true},
      {"main.c", true},      {"a.b.c", false},     {"LETTER.DOC", false}, {"X.OBJECT", true},
      {".TEMP.recover", true}, {".LETTER.TXT.backup", true}, {".profile", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(notepad::hidden_from_picker(c.name), c.hidden);
  }
}

TEST(NoteDirectory, AnswerSetsTheDirectoryThePatternOrBoth) {
  const struct {
    const char* answer;
    const char* dir;
    const char* wildcard;
  } kCases[] = {
      {"*.TXT", "/HOME/", "*.TXT"},
      {"LETTER.TXT", "/HOME/", "LETTER.TXT"},
      {"/DATA", "/DATA/", "*.*"},
      {"DATA", "/DATA/", "*.*"},
      {"DATA/", "/DATA/", "*.*"},
      {"/DATA/*.DOC", "/DATA/", "*.DOC"},
      {"DATA/*.DOC", "/DATA/", "*.DOC"},
      {"*", "/", "*"},
      {"", "/HOME/", "*.*"},
      {"   ", "/HOME/", "*.*"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.answer);
    // The call changes both strings in place, so every case needs its own fresh pair; a blank
    // answer has to leave this pair as it stands.
    std::string dir = "/HOME/", wildcard = "*.*";
    notepad::set_directory(dir, wildcard, c.answer);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(wildcard, c.wildcard);
  }
}

class NoteFilesTest : public NotepadTest {
 protected:
  // The picker's list as the n-th snapshot shows it.
  std::vector<std::string> listed(std::size_t n) {
    std::vector<std::string> out;
    // The list has 14 rows on the screen, 3 to 16, so a longer list would come back cut to what
    // the snapshot shows.
    for (int r = 3; r <= 16; ++r) {
      std::string entry = snap_cells(n, r, 34, 12);
      // On a blank row the search finds nothing and returns npos; adding 1 wraps to 0, the whole
      // entry is erased and the row is skipped.
      entry.erase(entry.find_last_not_of(' ') + 1);
      if (!entry.empty()) out.push_back(entry);
    }
    return out;
  }
};

TEST_F(NoteFilesTest, PickerListsWhatIsNotExcludedAndAltAAppends) {
  for (const char* name :
       {"LETTER.TXT", "REPORT.DBF", "MAIN.C", "COMMAND.COM", "README", "NOTES.TX"})
    dir().write(name, "Dear\x1A");
  dir().write("TEMP", "abc\x1A");
  // Alt-N's list offers NEW FILE, Alt-A's does not, so Enter there takes LETTER.TXT at once.
  // Ctrl-PgDn first puts the cursor at the end of the text, which is why "Dear" lands behind
  // "abc".
  script({"Alt-N", "F9", "Esc", "pause",  // the switch list starts with NEW FILE
          "Ctrl-PgDn", "Alt-A", "F9", "Enter", "pause", "Alt-Q"});
  ASSERT_TRUE(note());
  ASSERT_EQ(snaps().size(), 2u);
  EXPECT_EQ(listed(0), (std::vector<std::string>{"NEW FILE", "LETTER.TXT", "README", "TEMP"}));
  EXPECT_EQ(listed(1), (std::vector<std::string>{"LETTER.TXT", "README", "TEMP"}));
  EXPECT_NE(snap_row(1, 20).find("Move highlight bar to desired file and press Enter"),
            std::string::npos);
  EXPECT_NE(snap_row(1, 1).find(dir().path() + "/*.*"), std::string::npos);
  // Both files held an end mark, yet the joined text has a single one, at its very end.
  EXPECT_EQ(file("TEMP"), "abcDear\x1A");
}

TEST_F(NoteFilesTest, AltYListsAnotherDirectoryFoundInAnyCase) {
  ::mkdir(dir().file("Data").c_str(), 0755);
  dir().write("Data/notes.txt", "from data\x1A");
  dir().write("Data/report.doc", "x");
  dir().write("TOP.TXT", "x");
  const std::string pattern = "text:" + dir().path() + "/data/*.txt";
  // Enter closing the prompt marks the text changed, so Alt-N asks first.
  script({"Alt-Y", pattern, "Enter", "pause", "Alt-N", "Y", "F9", "Down", "Enter", "pause", "F9",
          "Alt-X"});
  ASSERT_TRUE(note());
  ASSERT_EQ(snaps().size(), 2u);
  EXPECT_EQ(listed(0), (std::vector<std::string>{"NEW FILE", "notes.txt"}));
  EXPECT_EQ(snap_cells(1, 1, 1, 9), "from data");
  // The blank after the name is compared too, so that a longer name on the status line would not
  // pass.
  EXPECT_EQ(snap_cells(1, 23, 2, 10), "notes.txt ");
}

TEST_F(NoteFilesTest, AltNRefusesAFileOverTheLimitAndTakesOneAtIt) {
  dir().write("BIG.TXT", std::string(70000, 'b'));
  dir().write("EXACT.TXT", std::string(65536, 'e'));
  // Below NEW FILE the list runs BIG.TXT, EXACT.TXT, so one Down reaches the first and two the
  // second. The first snapshot shows the notepad still on TEMP after the refusal.
  script({"Alt-N", "Down", "Enter", "pause", "pause", "F9",  // BIG.TXT: too large
          "Alt-N", "Down", "Down", "Enter", "pause", "F9", "Alt-X"});
  ASSERT_TRUE(note());
  ASSERT_EQ(snaps().size(), 2u);
  EXPECT_EQ(snap_cells(0, 23, 2, 4), "TEMP");
  EXPECT_EQ(snap_cells(1, 23, 2, 9), "EXACT.TXT");
  EXPECT_EQ(snap_cells(1, 1, 1, 3), "eee");
  EXPECT_FALSE(exists("TEMP"));  // left empty when the notepad switched
  // The file was written without an end mark and must come back byte for byte: looking at it and
  // leaving with Alt-X adds nothing.
  EXPECT_EQ(file("EXACT.TXT"), std::string(65536, 'e'));
}

TEST_F(NoteFilesTest, AltNNewFileTakesATypedNameAndMakesIt) {
  // The name is typed in small letters and the file is made in capitals. The text typed after the
  // switch belongs to the new file.
  script({"Alt-N", "Enter", "text:letter.txt", "Enter", "pause", "text:hi", "pause", "Alt-Q"});
  ASSERT_TRUE(note());
  EXPECT_EQ(file("LETTER.TXT"), "hi\x1A");
}

TEST_F(NoteFilesTest, AltWNeverOverwritesAndLeavesTheNotepadOnItsFile) {
  dir().write("OLD.TXT", "keep\x1A");
  // The typed old.txt meets the existing OLD.TXT because the name is put in capitals. The second
  // Alt-W, with an unused name, goes through.
  script({"text:hi", "pause", "Alt-W", "text:old.txt", "Enter", "pause",  // refused
          "Alt-W", "text:fresh.txt", "Enter", "pause", "F9", "Alt-Q"});
  ASSERT_TRUE(note());
  EXPECT_EQ(file("OLD.TXT"), "keep\x1A");
  EXPECT_EQ(file("FRESH.TXT"), "hi\x1A");
  EXPECT_EQ(snap_cells(0, 23, 2, 4), "TEMP");
  // Writing a copy elsewhere is not a save of TEMP, so the changed mark stays on the top line
  // until Alt-Q stores the text in TEMP itself.
  EXPECT_EQ(snap_cells(0, 0, 65, 1), "*");
  EXPECT_EQ(file("TEMP"), "hi\x1A");
}

// Each of the three steps of a save is made to fail in turn, once under Alt-S and once under
// Alt-Q, which would otherwise leave the notepad.
TEST(NoteSave, AFailedSaveLeavesTheOldFileWholeAndTheTextInTheNotepad) {
  for (FaultOp op : {FaultOp::kWrite, FaultOp::kSync, FaultOp::kRename}) {
    for (std::string_view save : {"Alt-S", "Alt-Q"}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(op)) + " " + std::string(save));
      // The desk holds a pointer to this environment, so it is declared first and outlives the
      // desk.
      FaultyEnv faulty(files::Env::posix());
      NoteDesk desk(&faulty);
      desk.dir().write("TEMP", "old text\x1A");
      // The first of each change is the recovery copy's, made when the typing pauses.
      faulty.fail_nth(op, 2);
      // The notepad stays open after the message, and leaving asks first.
      desk.script({"text:new ", "pause", save, "pause", "F9", "pause", "Alt-X", "F9", "Y"});
      ASSERT_TRUE(desk.note());
      // The new text goes to TEMP.new and takes the name TEMP by the rename, so a failure at any
      // of the three steps leaves the old bytes; the half-made TEMP.new has to be gone as well.
      EXPECT_EQ(desk.file("TEMP"), "old text\x1A");
      EXPECT_FALSE(desk.exists("TEMP.new"));
      ASSERT_EQ(desk.snaps().size(), 2u);
      EXPECT_TRUE(desk.was_shown(23, 2, "Write error - "));
      EXPECT_EQ(desk.snap_cells(0, 1, 1, 9), "new old t");
      EXPECT_EQ(desk.snap_cells(1, 23, 2, 31), "File changed, exit anyway (Y/N)");
    }
  }
}

TEST(NoteSave, AFailedWriteToANewFileLeavesNoFileBehind) {
  FaultyEnv faulty(files::Env::posix());
  NoteDesk desk(&faulty);
  desk.dir().write("TEMP", "text\x1A");
  // Nothing is typed into the text here, so no recovery copy is written before and the first write
  // is already that of FRESH.TXT.
  faulty.fail_nth(FaultOp::kWrite, 1);
  desk.script({"Alt-W", "text:fresh.txt", "Enter", "pause", "F9", "Alt-X"});
  ASSERT_TRUE(desk.note());
  EXPECT_FALSE(desk.exists("FRESH.TXT"));
  EXPECT_FALSE(desk.exists("FRESH.TXT.new"));
  EXPECT_TRUE(desk.was_shown(23, 2, "Write error - "));
  EXPECT_EQ(desk.file("TEMP"), "text\x1A");
}

TEST(NoteSave, AFileThatCannotBeMadeIsReportedAndTheNotepadGoesOn) {
  FaultyEnv faulty(files::Env::posix());
  NoteDesk desk(&faulty);
  // The desk starts without a TEMP, so the first file made is the notepad's own, at its start.
  faulty.fail_nth(FaultOp::kCreate, 1);
  desk.script({"F9", "Alt-X"});  // the first pause ends the message's wait
  ASSERT_TRUE(desk.note());
  EXPECT_TRUE(desk.was_shown(23, 2, "File creation error - "));
}

// The real file system, but files of one name cannot be opened for reading (as a file
// without read permission).
class UnreadableEnv final : public files::Env {
 public:
  explicit UnreadableEnv(std::string name) : name_(std::move(name)) {}
  Result<std::unique_ptr<files::File>> open(const std::string& path,
                                            files::OpenMode mode) override {
    // The slash makes the whole last part of the path count: with TEMP, a file named OLDTEMP still
    // opens. Other open modes and exists() go through, so the file is seen to be there and just
    // its reading fails.
    if (mode == files::OpenMode::kRead && path.ends_with("/" + name_))
      return files::error_from_errno(EACCES, path, "open");
    return base().open(path, mode);
  }
  Status rename(const std::string& from, const std::string& to) override {
    return base().rename(from, to);
  }
  Status remove(const std::string& path) override { return base().remove(path); }
  Status sync_dir(const std::string& dir) override { return base().sync_dir(dir); }
  bool exists(const std::string& path) override { return base().exists(path); }
  bool is_symlink(const std::string& path) override { return base().is_symlink(path); }
  Result<std::vector<files::DirEntry>> list(const std::string& dir) override {
    return base().list(dir);
  }
  Result<std::string> current_dir() override { return base().current_dir(); }

 private:
  static files::Env& base() { return files::Env::posix(); }
  std::string name_;
};

TEST(NoteSave, AFileThatCannotBeReadIsNeverErasedAsEmpty) {
  // Its text never reached the notepad, so leaving it or switching away from it, however
  // empty the notepad's text is, keeps the file.
  const std::initializer_list<std::string_view> kLeavings[] = {
      {"Esc", "Y"},
      {"Alt-X"},
      {"Alt-Q"},
      {"Alt-N", "Enter", "text:other", "Enter", "pause", "Alt-X"}};
  for (const auto& keys : kLeavings) {
    SCOPED_TRACE(*keys.begin());
    UnreadableEnv env("TEMP");
    NoteDesk desk(&env);
    desk.dir().write("TEMP", "private text\x1A");
    desk.script(keys);
    ASSERT_TRUE(desk.note());
    // A file that was read and is empty does get removed on a switch, as the size limit test
    // expects of TEMP; a failed read must not be taken for that case.
    EXPECT_TRUE(desk.exists("TEMP"));
  }
}

std::string numbered_lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// Gives one piece more than there are separators, so text that ends in one yields a last empty
// piece. The separator must not be empty, or the search would never move on.
std::vector<std::string> split(const std::string& s, std::string_view sep) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = s.find(sep, from);
    out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + sep.size();
  }
}

TEST_F(NoteFilesTest, PrintsPagesAtTheMarginsWithFormFeeds) {
  dir().write("TEMP", numbered_lines(130) + "\x1A");
  // The whole text is one print job, handed over once the last page is shown.
  const std::string printing = "Printing " + dir().path() + "/TEMP, page ";
  std::vector<std::string> shown;
  // The callback runs as the job is handed over and reads the status line at that moment; one cell
  // past the fixed text takes in the page digit.
  printer().on_deliver([&](std::string_view) {
    shown.push_back(cells(23, 2, static_cast<int>(printing.size()) + 1));
  });
  script({"Alt-M", "text:10", "Enter", "text:70", "Enter", "Alt-P"});
  // The script has no key that leaves the notepad, so it runs out with the notepad still open and
  // note() gives false.
  EXPECT_FALSE(note());
  EXPECT_EQ(shown, std::vector<std::string>{printing + "3"});
  ASSERT_EQ(printer().jobs().size(), 1u);
  const std::vector<std::string> pages = split(printer().bytes(), "\f");
  ASSERT_EQ(pages.size(), 4u);  // three pages, each ended by a form feed
  EXPECT_EQ(pages[3], "");
  // The count runs on across the pages, so a line lost or printed twice at a page break shows up.
  int number = 0;
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    const std::vector<std::string> rows = split(pages[static_cast<std::size_t>(p)], "\r\n");
    EXPECT_EQ(rows.front(), "");  // row 0 stays empty
    int printed = 0;
    for (const std::string& r : rows) {
      if (r.empty()) continue;
      EXPECT_EQ(r, std::string(10, ' ') + "line " + std::to_string(++number));
      ++printed;
    }
    // Rows 1 to 59 carry text, so 130 lines make 59 + 59 + 12.
    EXPECT_EQ(printed, p < 2 ? 59 : 12);
  }
  EXPECT_EQ(rt().printer().margin(), 0);
}

TEST_F(NoteFilesTest, AHostsPageHeadingNamesTheFileTheDateAndThePage) {
  rt().vars().set_public("NOTEHEAD", Value::logical(true));
  dir().write("TEMP", numbered_lines(60) + "\x1A");
  script({"Alt-P"});
  EXPECT_FALSE(note());
  const std::vector<std::string> pages = split(printer().bytes(), "\f");
  // Two pages and the empty piece after the last form feed. The other 4 of the 60 lines go to page
  // 2.
  ASSERT_EQ(pages.size(), 3u);  // 56 lines on page 1, rows 4 to 59
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    const std::vector<std::string> rows = split(pages[static_cast<std::size_t>(p)], "\r\n");
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[1].substr(0, 5), " TEMP");
    EXPECT_NE(rows[1].find("December 22, 2026"), std::string::npos);
    // The page number stands at column 72 of the heading, shifted by the one blank of the left
    // margin.
    EXPECT_EQ(rows[1].substr(1 + 72), "Page " + std::to_string(p + 1));
    EXPECT_EQ(rows[4], p == 0 ? " line 1" : " line 57");
  }
}

// The first three cases fill their last page to its final row: 59 lines to a plain page, 56 under
// a heading. The fourth, 60 lines, spills one line over and needs a second page.
TEST(NotePrint, ATextThatFillsItsLastPageExactlyPrintsNoEmptyPage) {
  const struct {
    int lines;
    bool headings;
    std::size_t pages;
  } kCases[] = {{59, false, 1}, {118, false, 2}, {56, true, 1}, {60, false, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.lines) + (c.headings ? " with headings" : ""));
    NoteDesk desk;
    if (c.headings) desk.rt().vars().set_public("NOTEHEAD", Value::logical(true));
    desk.dir().write("TEMP", numbered_lines(c.lines) + "\x1A");
    desk.script({"Alt-P"});
    EXPECT_FALSE(desk.note());
    const std::string bytes = desk.printer().bytes();
    EXPECT_EQ(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\f')), c.pages);
    EXPECT_EQ(bytes.find("\f\f"), std::string::npos);
    EXPECT_TRUE(bytes.ends_with(" line " + std::to_string(c.lines) + "\r\n\f")) << bytes.size();
  }
}

TEST_F(NoteFilesTest, PrintedLinesAreLaidOutAtTheLineWidth) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i % 10) + " ";
  dir().write("TEMP", words + "\x1A");
  script({"Alt-M", "text:10", "Enter", "text:70", "Enter", "Alt-P"});
  EXPECT_FALSE(note());
  std::string joined;
  for (const std::string& r : split(printer().bytes(), "\r\n")) {
    if (r.empty() || r == "\f") continue;
    SCOPED_TRACE(r);
    EXPECT_EQ(r.substr(0, 10), std::string(10, ' '));
    // Margins 10 and 70 both count as printed columns, which gives 70 - 10 + 1 = 61. Ten words
    // take 59 columns and an eleventh would need 65, so a row holds ten.
    EXPECT_LE(r.size(), 10u + 61u);
    joined += r.substr(10) + " ";
  }
  // Each row gets back the one blank dropped at its break. A word split in two or a blank left at
  // a row's end would make the texts differ.
  EXPECT_EQ(joined, words);
}

TEST_F(NoteFilesTest, AHugeLeftMarginIsPrintedAtItsWidest) {
  dir().write("TEMP", "text\x1A");
  script({"Alt-M", "text:999999998", "Enter", "text:999999999", "Enter", "Alt-P"});
  EXPECT_FALSE(note());
  // The left margin stops at 254 blanks, and the word still prints whole although the two margins
  // typed are one column apart.
  EXPECT_EQ(printer().bytes(), "\r\n" + std::string(254, ' ') + "text\r\n\f");
}

TEST_F(NoteFilesTest, EscStopsPrintingBetweenLinesAndStillEndsThePage) {
  dir().write("TEMP", numbered_lines(130) + "\x1A");
  // Two lines print while no key waits; the keys typed then are dropped, Esc among them
  // stops the print.
  script({"Alt-P", "pause", "pause", "a", "b", "Esc", "pause", "F9"});
  EXPECT_FALSE(note());
  // The form feed goes out even after the stop, so the next print starts on a fresh page.
  EXPECT_EQ(printer().bytes(), "\r\n line 1\r\n line 2\r\n\f");
  // "Printing aborted" stands until the notepad's idle moment on reopening, which puts the
  // file name back before the screen is next shown.
  EXPECT_EQ(file("TEMP"), numbered_lines(130) + "\x1A");  // printing changes nothing
}

TEST_F(NoteFilesTest, PrinterNotReadyPrintsNothing) {
  printer().set_ready(false);
  dir().write("TEMP", "text\x1A");
  script({"Alt-P", "pause", "F9"});
  EXPECT_FALSE(note());
  EXPECT_TRUE(printer().jobs().empty());
  // The refusal must not leave a margin set on the printer, which other printing on this desk
  // shares.
  EXPECT_EQ(rt().printer().margin(), 0);
  EXPECT_TRUE(was_shown(23, 2, "Printer not ready"));
}

}  // namespace
}  // namespace vortel::testing

namespace vortel::testing {
namespace {

// A save that just renamed a new file over TEMP would turn the link into a plain file, lose the
// 0600 mode and part the two hard links.
TEST(NoteSaveKeeps, LinksModeAndHardLinksOfTheFile) {
  // TEMP as a link to elsewhere, as a private file, and as one of two names.
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    NoteDesk desk;
    const std::string temp = desk.dir().file("TEMP");
    const std::string other = desk.dir().file("other.txt");
    desk.dir().write("other.txt", "old\x1A");
    const int made = kind == 0   ? ::symlink("other.txt", temp.c_str())
                     : kind == 1 ? ::rename(other.c_str(), temp.c_str()) | ::chmod(temp.c_str(), 0600)
                                 : ::link(other.c_str(), temp.c_str());
    ASSERT_EQ(made, 0);
    desk.script({"text:new ", "pause", "Alt-S", "pause", "Alt-Q"});
    ASSERT_TRUE(desk.note());
    struct stat st {};
    // lstat looks at TEMP itself; stat would follow the link and report on other.txt.
    ASSERT_EQ(::lstat(temp.c_str(), &st), 0);
    const bool kept = kind == 0   ? S_ISLNK(st.st_mode)
                      : kind == 1 ? (st.st_mode & 0777) == 0600
                                  : st.st_nlink == 2;
    EXPECT_TRUE(kept);
    // For both kinds of link the text is read through the other name, which shows that the save
    // reached the shared file.
    EXPECT_EQ(desk.file(kind == 1 ? "TEMP" : "other.txt"), "new old\x1A");
  }
}

TEST(NoteSaveKeeps, ATextOverTheLoadLimitIsNotSaved) {
  NoteDesk desk;
  std::string text;
  while (text.size() + 62 <= notepad::kLargestFile - 1) text += std::string(60, 'a') + "\r\n";
  // The loop stops with 0 to 61 bytes to go, and these are filled here. With the end mark the file
  // is then exactly kLargestFile bytes.
  text += std::string(notepad::kLargestFile - 1 - text.size(), 'b');  // the largest it loads
  desk.dir().write("TEMP", text + "\x1A");
  // The typed x takes the text one byte over, so the first Alt-S is refused. Backspace removes it
  // and the second Alt-S succeeds.
  desk.script({"x", "pause", "Alt-S", "pause", "F9", "Backspace", "pause", "Alt-S", "pause",
               "F9", "Alt-X"});
  ASSERT_TRUE(desk.note());
  ASSERT_EQ(desk.snaps().size(), 2u);
  // The refusal stands on the status line while the notepad waits after it.
  EXPECT_TRUE(desk.was_shown(23, 2, "File is too large - cannot save"));
  // The border line is back where the changed mark stands while a text is unsaved, so the second
  // save was accepted.
  EXPECT_EQ(desk.snap_cells(1, 0, 65, 1), "─");
  EXPECT_EQ(desk.file("TEMP"), text + "\x1A");
}

}  // namespace
}  // namespace vortel::testing
