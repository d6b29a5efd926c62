// vortel-db as a user's script runs it: the built program on small tables made by the
// engine, its standard output and its exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/cp437.h"
#include "platform/core/value.h"
#include "platform/files/env.h"
#include "platform/files/work_files.h"
#include "platform/table/workspace.h"
#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"
#include "tools/output.h"

namespace vortel {
namespace {

using testing::program_path;
using testing::run_command;

// Runs the built vortel-db as a child process on a small table and checks its standard output and
// exit status, collected here. SetUp writes a new four-record table for each test and closes it,
// because the program refuses a table that is held open. Tests then go through db, and some reopen
// the table or rewrite its bytes between runs to set up a special state. Expected counts, record
// numbers and byte offsets follow from the rows and field widths in SetUp, so a change there
// reaches most tests. Status 0 is success, 1 a seek without a match or a check with findings, and
// 2 a command that could not be carried out.
struct Ran {
  int status = -1;
  std::string out;
};

// People with every field type: record 3 is marked deleted, record 2 has a CP437 name and
// a memo with box characters, record 1 a memo of two lines of which word wrap broke one.
class VortelDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir_.path());
    // The widths fix the layout that later tests rely on: the header is 32 + 6 * 32 + 1 = 225
    // bytes, and a record is the deletion mark plus 12 + 5 + 8 + 1 + 10 + 10, 47 bytes.
    const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 12, 0}, {"AGE", 'N', 5, 1},
                                                  {"BORN", 'D', 8, 0},  {"OK", 'L', 1, 0},
                                                  {"NOTE", 'M', 10, 0}, {"CITY", 'C', 10, 0}};
    ASSERT_TRUE(ws.create("people", fields));
    table::Table& t = *ws.current();
    struct Row {
      const char* name;
      double age;
      int born_year;
      const char* ok;  // "T", "F" or "" for not set
      const char* note;
      const char* city;
    };
    const Row rows[] = {
        {"Ann", 42.5, 1961, "T", "first line, \"quoted\"\r\nsecond wraps~here", "BOSTON"},
        {"Müller", -3, 0, "F", "Größe ╔═╗", "BONN"},
        {"Bob", 30, 2000, "", "", "BOSTON"},
        {"Cy", 61, 1965, "T", "", "AUSTIN"},
    };
    for (const Row& r : rows) {
      ASSERT_TRUE(t.append_blank());
      ASSERT_TRUE(t.put("NAME", Value::character(cp437::from_utf8(r.name))).ok());
      ASSERT_TRUE(t.put("AGE", Value::number(r.age, 1)).ok());
      // Year 0 leaves BORN blank, as for Müller; the other rows all get 7 October of their year.
      if (r.born_year != 0) {
        ASSERT_TRUE(t.put("BORN", Value::date(*Date::from_ymd(r.born_year, 10, 7))).ok());
      }
      // An empty string skips the put, so the field stays unset, which is not the same as a stored
      // F.
      if (*r.ok != '\0') {
        ASSERT_TRUE(t.put("OK", Value::logical(*r.ok == 'T')).ok());
      }
      // "~" stands for the soft return 141 10 of word wrap.
      std::string note = cp437::from_utf8(r.note);
      // Replaced after the conversion, so that byte 141 goes into the memo as it is and is not
      // taken for UTF-8. Only the first "~" counts; no row has more than one.
      if (auto at = note.find('~'); at != std::string::npos) note.replace(at, 1, "\x8d\n");
      ASSERT_TRUE(t.put("NOTE", Value::character(note)).ok());
      ASSERT_TRUE(t.put("CITY", Value::character(r.city)).ok());
    }
    // The loop leaves the last record, Cy, current, so the table has to go back to Bob before the
    // mark is set.
    t.go_to(3);
    t.delete_record();
    ws.close_all();
  }

  std::string path(std::string_view name) const { return dir_.file(name); }

  // The input becomes the program's standard input, which a seek with "-" reads its keys from. The
  // status is left to the caller, since many tests expect a failure.
  Ran db(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), program_path("vortel-db"));
    Ran r;
    r.out = run_command(args, &r.status, input);
    return r;
  }

  testing::TempDir dir_;
};

TEST_F(VortelDbTest, InfoDescribesTheTable) {
  const Ran r = db({"info", path("PEOPLE")});
  EXPECT_EQ(r.status, 0);
  for (const char* line :
       {"Table       people.dbf\n", "Version     0x83 dBASE III with memo file\n",
        "Records     4 (1 marked deleted)\n",
        "Header      225 bytes, 6 fields, records of 47 bytes\n", "Memo file   people.dbt\n",
        "Code page   437 (the table's language mark 0x01)\n", "AGE         N         5    1\n",
        "NOTE        M        10    0\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "in\n" << r.out;
}

TEST_F(VortelDbTest, CountHonoursTheConditionAndTheDeletedRecords) {
  const struct {
    std::vector<std::string> options;
    const char* out;
  } cases[] = {
      {{}, "3\n"},
      {{"--deleted"}, "4\n"},
      {{"--where", "CITY = 'BOS'"}, "1\n"},  // a prefix, as SET EXACT OFF compares
      {{"--where=CITY = 'BOS'", "--deleted"}, "2\n"},
      {{"--where", "AGE > 40 .AND. OK"}, "2\n"},
      {{"--where", "AT('ü', NAME) > 0 .OR. YEAR(BORN) = 1965"}, "2\n"},
      {{"--where", "DELETED()", "--deleted"}, "1\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"count", path("people")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(args.back());
    const Ran r = db(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(VortelDbTest, ListAsCsv) {
  // RFC 4180: CR LF after each record, quotes around fields with commas, quotes or line
  // breaks. The soft return of word wrap joins its lines; the hard one stays.
  EXPECT_EQ(db({"list", path("people"), "--csv"}).out,
            "NAME,AGE,BORN,OK,NOTE,CITY\r\n"
            "Ann,42.5,1961-10-07,T,\"first line, \"\"quoted\"\"\r\nsecond wraps here\",BOSTON\r\n"
            "Müller,-3.0,,F,Größe ╔═╗,BONN\r\n"
            "Cy,61.0,1965-10-07,T,,AUSTIN\r\n");
  // Columns follow the order of "--fields", with names in any case and blanks after the comma. Ann
  // (42.5) and Bob (30) pass; Müller (-3) and Cy (61) fall outside the range.
  EXPECT_EQ(db({"list", path("people"), "--csv", "--deleted", "--fields", "city, name", "--where",
                "AGE >= 30 .AND. AGE < 60"})
                .out,
            "CITY,NAME\r\nBOSTON,Ann\r\nBOSTON,Bob\r\n");
}

TEST_F(VortelDbTest, ListInDisplayForm) {
  const Ran r = db({"list", path("people"), "--deleted", "--fields", "NAME,AGE,BORN,OK,NOTE"});
  EXPECT_EQ(r.status, 0);
  // Here one record is one line, so the hard return in Ann's memo becomes a blank as well as the
  // soft one. "*" marks the deleted record, Bob's unset OK shows as .F., and empty memos leave no
  // blanks at the line end.
  EXPECT_EQ(r.out,
            "Record# NAME         AGE   BORN       OK  NOTE\n"
            "      1 Ann           42.5 1961-10-07 .T. first line, \"quoted\" second wraps here\n"
            "      2 Müller        -3.0            .F. Größe ╔═╗\n"
            "      3*Bob           30.0 2000-10-07 .F.\n"
            "      4 Cy            61.0 1965-10-07 .T.\n");
}

// Numbers as other programs store them show as the desk shows them: right-aligned with
// the field's decimals, whether or not the bytes already stand in that shape.
TEST_F(VortelDbTest, ListShowsNumbersInTheirDisplayFormWhateverTheirStoredShape) {
  std::string dbf = dir_.read("people.dbf");
  const std::size_t header = 32 + 32 * 6 + 1, record = 47, age = 13;  // AGE N 5.1
  const char* stored[] = {"042.5", " -0.0", " 4.25", "-99.9"};
  for (std::size_t r = 0; r < 4; ++r) dbf.replace(header + r * record + age, 5, stored[r]);
  dir_.write("people.dbf", dbf);
  const Ran r = db({"list", path("people"), "--deleted", "--fields", "AGE"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Record# AGE\n      1  42.5\n      2   0.0\n      3*  4.3\n      4 -99.9\n");
}

TEST_F(VortelDbTest, ControlBytesInDataReachTheTerminalAsGlyphs) {
  {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ASSERT_TRUE(ws.use(path("people")));
    // ESC [2J clears a terminal's screen, and the memo's ESC ]0; sets its window title. Printed
    // raw, the data would act on the user's terminal.
    ASSERT_TRUE(ws.current()->put("NAME", Value::character("A\x1b[2J")).ok());
    ASSERT_TRUE(ws.current()->put("NOTE", Value::character("x\x1b]0;t\x07")).ok());
    ws.close_all();
  }
  // The second option is there to get the display form, which is the default without "--csv"; it
  // also lists the deleted record. Both forms must turn byte 27 into ← and byte 7 into •, their
  // code page 437 glyphs.
  for (const char* form : {"--csv", "--deleted"}) {
    const Ran r = db({"list", path("people"), form, "--fields", "NAME,NOTE"});
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("A←[2J"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("x←]0;t•"), std::string::npos) << r.out;
  }
}

TEST_F(VortelDbTest, IndexAndSeek) {
  Ran r = db({"index", path("people"), "UPPER(NAME)", path("names")});
  EXPECT_EQ(r.status, 0);
  // The deleted record is indexed too. That is why BOB can be found with "--deleted" below without
  // building another index.
  EXPECT_EQ(r.out, "Indexed 4 records into names.ntx\n");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;
  } cases[] = {
      {{"ANN"}, 0, "1\n"},
      {{"C"}, 0, "4\n"},  // a shorter key matches the leading characters
      {{"BOB"}, 1, ""},   // marked deleted
      {{"BOB", "--deleted"}, 0, "3\n"},
      {{"ZED"}, 1, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"seek", path("people"), path("names")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0]);
    r = db(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
  }
  // One key a line from standard input, one answer a line; the last line may lack its end.
  r = db({"seek", path("people"), path("names.ntx"), "-"}, "CY\r\nANN\nNOBODY\n\nMü");
  EXPECT_EQ(r.status, 0);
  // NOBODY answers 0 and leaves the exit status at 0, unlike a single key without a match. The CR
  // after CY is dropped, and the empty line matches the first key in index order, ANN, record 1.
  // "Mü" has no line end and still gets its answer, 2.
  EXPECT_EQ(r.out, "4\n1\n0\n1\n2\n");
}

TEST_F(VortelDbTest, AnIndexNeverReplacesAFileThatIsNoIndex) {
  dir_.write("letter.txt", "Dear Ann,\r\n");
  // Read before the attempts, so that the comparison afterwards shows that a refused index changed
  // no byte of the table or its memos.
  const std::string dbf = dir_.read("people.dbf"), dbt = dir_.read("people.dbt");
  for (const char* target : {"people.dbf", "PEOPLE.DBT", "letter.txt"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(db({"index", path("people"), "NAME", path(target)}).status, 2);
  }
  EXPECT_EQ(dir_.read("people.dbf"), dbf);
  EXPECT_EQ(dir_.read("people.dbt"), dbt);
  EXPECT_EQ(dir_.read("letter.txt"), "Dear Ann,\r\n");
  // An index under another name is rebuilt, as is a damaged .ntx.
  ASSERT_EQ(db({"index", path("people"), "NAME", path("names.idx")}).status, 0);
  // names.idx has no .ntx extension, so what lets it be replaced is that it holds an index.
  // broken.ntx below is the other way round: no index inside, but the extension. letter.txt above
  // has neither and is refused.
  EXPECT_EQ(db({"index", path("people"), "AGE", path("names.idx")}).status, 0);
  dir_.write("broken.ntx", "not an index");
  EXPECT_EQ(db({"index", path("people"), "NAME", path("broken")}).status, 0);
  EXPECT_EQ(db({"check", path("people"), path("broken")}).status, 0);
}

TEST_F(VortelDbTest, CheckNamesTheStoredQueriesWhoseDatesHaveTwoDigitYears) {
  {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir_.path());
    const std::vector<table::FieldSpec> fields = {{"DESCRIP", 'C', 50, 0},
                                                  {"MFILTER", 'M', 10, 0},
                                                  {"MEFILTER", 'M', 10, 0},
                                                  {"FILENAME", 'C', 12, 0}};
    ASSERT_TRUE(ws.create("queries", fields));
    table::Table& t = *ws.current();
    const struct {
      const char* filter;
      bool deleted;
    } rows[] = {
        {"BORN < ctod('01/01/1970')", false},                // the year in full
        {"AGE > 30 .AND. BORN >= CTOD(\"5/5/60\")", false},  // named
        {"BORN = ctod('  /  /  ')", false},                  // the empty date has no year
        {"BORN < ctod('01/01/70')", true},                   // deleted: no query any more
    };
    for (const auto& r : rows) {
      ASSERT_TRUE(t.append_blank());
      ASSERT_TRUE(t.put("MFILTER", Value::character(r.filter)).ok());
      ASSERT_TRUE(t.put("FILENAME", Value::character("people.dbf")).ok());
      if (r.deleted) t.delete_record();
    }
    ws.close_all();
  }
  const Ran r = db({"check", path("queries")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("queries.dbf: record 2: the query's date '5/5/60' has a two-digit year", 0),
            0u)
      << r.out;
  EXPECT_EQ(r.out.find("record 1"), std::string::npos);
  EXPECT_EQ(r.out.find("record 3"), std::string::npos);
  EXPECT_EQ(r.out.find("record 4"), std::string::npos);
  // Any other table is no catalogue.
  EXPECT_EQ(db({"check", path("people")}).out, "");
}

TEST_F(VortelDbTest, SeekConvertsTheKeyToTheIndexType) {
  ASSERT_EQ(db({"index", path("people"), "AGE", path("ages")}).status, 0);
  ASSERT_EQ(db({"index", path("people"), "BORN", path("born")}).status, 0);
  // A key that begins with a minus sign is a number here, not an option, while a lone "-" means
  // standard input.
  EXPECT_EQ(db({"seek", path("people"), path("ages"), "-3"}).out, "2\n");
  EXPECT_EQ(db({"seek", path("people"), path("ages"), "61.0"}).out, "4\n");
  EXPECT_EQ(db({"seek", path("people"), path("born"), "19651007"}).out, "4\n");
  EXPECT_EQ(db({"seek", path("people"), path("born"), "1961-10-07"}).out, "1\n");
  // In a list of keys, one that is no number answers 0 and the rest still get their turn. Given as
  // the only key, below, the same word is an error with status 2 and no output.
  EXPECT_EQ(db({"seek", path("people"), path("ages"), "-"}, "42.5\nold\n61\n").out, "1\n0\n4\n");
  const Ran r = db({"seek", path("people"), path("ages"), "old"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

TEST_F(VortelDbTest, PackRemovesTheDeletedRecordsAndRebuildsTheIndexes) {
  ASSERT_EQ(db({"index", path("people"), "UPPER(NAME)", path("names")}).status, 0);
  const Ran r = db({"pack", path("people"), path("names")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Kept 3 records, removed 1\n");
  // Counted with "--deleted" so that a record merely marked would show: 3 means that Bob is really
  // gone.
  EXPECT_EQ(db({"count", path("people"), "--deleted"}).out, "3\n");
  // Cy was record 4 and is now 3; an index left from before the pack would still answer 4.
  EXPECT_EQ(db({"seek", path("people"), path("names"), "CY"}).out, "3\n");
  // Pack writes the memo file anew, so record 2 must still lead to its own memo.
  EXPECT_EQ(db({"list", path("people"), "--csv", "--fields", "NOTE", "--where", "RECNO() = 2"}).out,
            "NOTE\r\nGröße ╔═╗\r\n");
  const Ran check = db({"check", path("people"), path("names")});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "");
}

TEST_F(VortelDbTest, ExitStatus) {
  // The last case checks this index and expects 0, so it must exist and be in step.
  ASSERT_EQ(db({"index", path("people"), "NAME", path("names")}).status, 0);
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 2},
      {{"frobnicate", path("people")}, 2},
      {{"count"}, 2},
      {{"count", path("people"), path("people")}, 2},
      {{"count", path("people"), "--csv"}, 2},
      {{"count", path("people"), "--where"}, 2},
      {{"count", path("missing")}, 2},
      {{"count", path("people"), "--where", "AGE >"}, 2},
      {{"count", path("people"), "--where", "NAME"}, 2},           // not a condition
      {{"count", path("people"), "--where", "MTIME = 1"}, 2},      // no variables
      {{"count", path("people"), "--where", "CHECKNM(NAME)"}, 2},  // no named operations
      {{"list", path("people"), "--fields", "NAME,SALARY"}, 2},
      {{"seek", path("people"), path("missing"), "A"}, 2},
      {{"index", path("people"), "NOSUCH", path("x")}, 2},
      {{"check", path("people"), path("missing")}, 2},
      {{"--help"}, 0},
      {{"check", path("people"), path("names")}, 0},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    EXPECT_EQ(db(c.args).status, c.status);
  }
  for (const char* command : {"info", "count", "list", "index", "seek", "pack", "check"}) {
    const Ran r = db({command, "--help"});
    EXPECT_EQ(r.status, 0);
    // rfind from position 0 can only match at the start, so the usage line has to come first in
    // the output.
    EXPECT_EQ(r.out.rfind(std::string("Usage: vortel-db ") + command, 0), 0u) << r.out;
  }
}

TEST_F(VortelDbTest, ATableHeldByAnotherProgramIsRefused) {
  table::TableSettings settings;
  // Stays open to the end of the test; closing it before the runs would let both commands through.
  // Even check, which only reads, answers 2 here and not the 1 of a finding.
  table::Workspace holder(files::Env::posix(), settings);
  ASSERT_TRUE(holder.use(path("people")));
  EXPECT_EQ(db({"count", path("people")}).status, 2);
  EXPECT_EQ(db({"check", path("people")}).status, 2);
}

TEST_F(VortelDbTest, AFailedWriteOfTheOutputIsAFailure) {
  // A write to /dev/full fails as on a full disk. A platform without the device skips the test.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  int status = -1;
  // The shell is needed for the redirection. Program and table come in as $0 and $1, so their
  // paths need no quoting inside the command.
  run_command(
      {"/bin/sh", "-c", "\"$0\" list \"$1\" >/dev/full", program_path("vortel-db"), path("people")},
      &status);
  EXPECT_EQ(status, 2);
}

// Damage that check must find, each in a fresh copy of the table and its index; the check
// itself leaves every byte as it was (an index out of step is reported, not rebuilt).
TEST_F(VortelDbTest, CheckNamesTheWorkFilesAStoppedDeskLeftAndLeavesThemBe) {
  // Slot 1's holder stopped; slot 2's is at work (held here).
  std::optional<files::WorkName> stopped(
      *files::WorkName::claim(files::Env::posix(), dir_.path(), "TEMPAPPT"));
  auto held = files::WorkName::claim(files::Env::posix(), dir_.path(), "TEMPAPPT");
  ASSERT_TRUE(held);
  ASSERT_EQ(held->name(), "TEMPAPPT_2");
  stopped.reset();
  for (const char* name : {"TEMPAPPT_1.DBF", "TEMPAPPT_1.NTX.new", "TEMPAPPT_2.DBF"})
    dir_.write(name, "x");
  const Ran r = db({"check", path("people")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "TEMPAPPT_1.DBF: a work file left by a stopped desk; the next desk to need it removes "
            "it\n"
            "TEMPAPPT_1.NTX.new: a work file left by a stopped desk; the next desk to need it "
            "removes it\n");
  EXPECT_TRUE(dir_.exists("TEMPAPPT_1.DBF"));
}

// Damage that check must find, each in a fresh copy of the table and its index; the check
// itself leaves every byte as it was (an index out of step is reported, not rebuilt).
TEST_F(VortelDbTest, CheckFindsDamage) {
  ASSERT_EQ(db({"index", path("people"), "NAME", path("names")}).status, 0);
  const std::string dbf = dir_.read("people.dbf");
  const std::string ntx = dir_.read("names.ntx");
  // The sizes that the info test expects too. Record n starts at header + (n - 1) * record, and
  // the first byte of a record is its deletion mark.
  const std::size_t header = 225, record = 47;
  auto with_count = [&](std::uint32_t n) {
    std::string bytes = dbf;
    // The record count is in bytes 4 to 7 of the header, lowest byte first: 7 becomes 07 00 00 00.
    // Nothing else changes, so header and file length disagree.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return bytes;
  };
  const struct {
    const char* damage;
    std::string table;
    const char* finding;
  } cases[] = {
      {"a truncated record", dbf.substr(0, header + 3 * record + 20),
       "people.dbf: record count 4 in the header, 3 whole records in the file"},
      {"a count too high", with_count(7),
       "people.dbf: record count 7 in the header, 4 whole records in the file"},
      {"a count too low", with_count(3),
       "people.dbf: record count 3 in the header, but 4 whole records in the file"},
      {"a field that is no number", dbf.substr(0, header + 13) + "4x.5" + dbf.substr(header + 17),
       "people.dbf: record 1, field AGE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    dir_.write("people.dbf", c.table);
    // Written again with the table, so each case starts from the same index, whatever the run
    // before did.
    dir_.write("names.ntx", ntx);
    const Ran r = db({"check", path("people"), path("names")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.finding), std::string::npos) << r.out;
    EXPECT_EQ(dir_.read("people.dbf"), c.table);
    EXPECT_EQ(dir_.read("names.ntx"), ntx);
  }

  // An index out of step: a record added while the index was not open.
  dir_.write("people.dbf", dbf);
  {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ASSERT_TRUE(ws.use(path("people")));
    ASSERT_TRUE(ws.current()->append_blank());
    ASSERT_TRUE(ws.current()->put("NAME", Value::character("Dee")).ok());
    ws.close_all();
  }
  // Read once the workspace is closed and the new record is in the file; it is also the base for
  // the damaged memo pointer below.
  const std::string grown = dir_.read("people.dbf");
  Ran r = db({"check", path("people"), path("names")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("names.ntx: record 5 has no entry for its key"), std::string::npos) << r.out;
  EXPECT_EQ(dir_.read("names.ntx"), ntx);
  EXPECT_EQ(dir_.read("people.dbf"), grown);

  // A memo pointer past the end of the memo file.
  std::string pointer = grown;
  // The sum skips the mark, NAME, AGE, BORN and OK, which puts NOTE at offset 27 of record 1. The
  // number is padded to the field's ten characters to keep the record length.
  pointer.replace(header + 1 + 12 + 5 + 8 + 1, 10, "       999");
  dir_.write("people.dbf", pointer);
  // Run without the index, which still lacks record 5 and would add a finding of its own.
  r = db({"check", path("people")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("people.dbf: record 1, field NOTE: memo block 999"), std::string::npos)
      << r.out;

  // A missing memo file is a finding; a missing table cannot be checked at all.
  std::remove(path("people.dbt").c_str());
  r = db({"check", path("people")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("the memo file of people.dbf is missing"), std::string::npos) << r.out;
  std::remove(path("people.dbf").c_str());
  EXPECT_EQ(db({"check", path("people")}).status, 2);
}

// A FIFO, a device or a directory under a table's name is refused at once by every
// command (bounded here: a command that waited would be ended, exit 124).
TEST_F(VortelDbTest, WhatIsNoRegularFileIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(path("pipe.dbf").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", path("zero.dbf").c_str()), 0);
  for (const char* table : {"pipe", "zero"}) {
    for (const char* command : {"info", "check", "count", "list"}) {
      SCOPED_TRACE(std::string(command) + " " + table);
      int status = -1;
      const std::string out = run_command({"/bin/sh", "-c", "timeout 20 \"$0\" \"$1\" \"$2\" 2>&1",
                                           program_path("vortel-db"), command, path(table)},
                                          &status);
      EXPECT_EQ(status, std::string(command) == "check" ? 1 : 2) << out;  // check: a finding
      EXPECT_NE(out.find("not a regular file"), std::string::npos) << out;
    }
  }
}

// Messages on standard error show a name's control bytes instead of sending them (a table
// named to set the terminal's title); data written to a pipe keeps every byte.
TEST_F(VortelDbTest, StandardErrorIsShownSafelyAndDataStaysExact) {
  const std::string hostile = "\x1B]0;PW\x07";
  std::rename(path("people.dbf").c_str(), path(hostile + ".dbf").c_str());
  int status = -1;
  std::string out = run_command(
      {"/bin/sh", "-c", "\"$0\" count \"$1\" 2>&1", program_path("vortel-db"), path(hostile)},
      &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("memo file"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1B'), std::string::npos) << out;
  EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
  EXPECT_NE(out.find("←]0;PW•"), std::string::npos) << out;

  std::rename(path(hostile + ".dbf").c_str(), path("people.dbf").c_str());

  // The output itself: to a file every byte as given; for a terminal shown safely, a
  // character cut by a flush of the buffer coming out whole.
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "for a terminal" : "to a file");
    std::FILE* file = std::tmpfile();
    {
      tools::Output out(::fileno(file), terminal);
      out << std::string(65535, 'x') << "\xE2\x95\x94\x1B[2J\x9B";
    }
    std::rewind(file);
    std::string got;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, file)) got.append(buf, n);
    std::fclose(file);
    EXPECT_EQ(got.substr(65535),
              terminal ? std::string("╔←[2J\\x9B") : std::string("\xE2\x95\x94\x1B[2J\x9B"));
  }
}

}  // namespace
}  // namespace vortel
