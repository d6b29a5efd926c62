// vortel-db import and export: CSV into any table, vCard into the phone directory's
// table, iCalendar into the calendar's, each checked whole before anything is written;
// and the code pages of tables other programs wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/cp437.h"
#include "platform/core/value.h"
#include "platform/files/env.h"
#include "platform/table/workspace.h"
#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel {
namespace {

using testing::program_path;
using testing::run_command;

// The status starts at -1, a value none of the tests expects, so a run that never stored its
// status cannot pass for a success. The tests tell three outcomes apart: 0 for done, 1 for content
// that was refused or an export that had to leave something out as a failure, and 2 for a run that
// could not go ahead, such as a table in use, a name already taken or an encoding that contradicts
// the table.
struct Ran {
  int status = -1;
  std::string out;  // standard output and standard error together
};

// The entries are name, type, width and decimals, and the expected texts below depend on the
// widths. PHONE_NO holds 13 characters: " 215-555-1234" fills it with its leading blank, "+49 30
// 123456" fits as written, and "+44 20 7946 0958" fits once its blanks are gone. Changing a width
// changes which numbers and addresses are accepted.
const std::vector<table::FieldSpec> kPhoneFields = {
    {"FNAME", 'C', 15, 0},  {"LNAME", 'C', 15, 0},   {"PHONE_NO", 'C', 13, 0},
    {"EXT", 'C', 4, 0},     {"COMPANY", 'C', 20, 0}, {"ADDRESS", 'C', 25, 0},
    {"CITY", 'C', 15, 0},   {"STATE", 'C', 2, 0},    {"ZIP", 'C', 5, 0},
    {"SELECTED", 'L', 1, 0}};
// TIME is five characters, so an appointment at ten is "10:00" and an all-day one is stored with
// just its colon, which the CSV shows as "  :". BRIEF cuts a summary at 50 characters; the whole
// text then goes to the COMMENTS memo.
const std::vector<table::FieldSpec> kApptFields = {
    {"DATE", 'D', 8, 0}, {"TIME", 'C', 5, 0}, {"BRIEF", 'C', 50, 0}, {"COMMENTS", 'M', 10, 0}};
// One field of each type the CSV import converts: character, number, date, logical and memo. AGE
// is five wide with one decimal, which leaves three places before the point, so 42.5 fits and
// 12345 does not.
const std::vector<table::FieldSpec> kPeopleFields = {{"NAME", 'C', 10, 0},
                                                     {"AGE", 'N', 5, 1},
                                                     {"BORN", 'D', 8, 0},
                                                     {"OK", 'L', 1, 0},
                                                     {"NOTE", 'M', 10, 0}};

// The environment variable names the root of the source tree and wins when it is set. Otherwise
// the directory is worked out from the path the compiler recorded:
// tests/tools/interchange_test.cpp loses its file name, then "tools", and gains "interop". A
// relative recorded path holds only from the directory the build used, which is when the variable
// is needed.
std::string interop_dir() {
  if (const char* source = std::getenv("VORTEL_SOURCE_DIR")) {
    return std::string(source) + "/tests/interop";
  }
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "interop").string();
}

// GoogleTest builds a new fixture for each test, so the tests share no tables and may reuse names
// such as in.csv. The helpers make tables through the library in this process, but imports and
// exports go through the separate vortel-db program, and the results are judged from its output
// and from the bytes on disk.
class InterchangeTest : public ::testing::Test {
 protected:
  // phone and appt get an index of their own name beside the table, which an import is expected to
  // find and keep in step without being told. people gets none, so the CSV tests can decide
  // whether an index takes part.
  void SetUp() override {
    make("phone", kPhoneFields, "lname+fname");
    make("appt", kApptFields, "DTOS(DATE)+TIME");
    make("people", kPeopleFields, "");
  }

  // Makes an empty table in the test's directory, with an index of the same name when a key is
  // given. The tests that run through a list of cases call it again on a name already in use, and
  // their expected records hold because this starts the table afresh.
  void make(const std::string& name, const std::vector<table::FieldSpec>& fields,
            const std::string& key) {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir_.path());
    // A failed ASSERT leaves this helper, not the test that called it. From SetUp the failure
    // still keeps the test's body from running, but a test that calls make itself goes on to its
    // next line.
    ASSERT_TRUE(ws.create(name, fields));
    // The index takes the table's name, giving phone.ntx beside phone.dbf. expect_sound builds its
    // path from that, and the import's report names the same file.
    if (!key.empty()) ws.current()->index_on(key, name);
    // The table has to be let go here, because vortel-db runs as another process and refuses to
    // import into a table that is held open, as ATableHeldByAnotherProgramIsNotImportedInto shows.
    ws.close_all();
  }

  std::string path(std::string_view name) const { return dir_.file(name); }

  // vortel-db with TZ set, standard error joined to standard output.
  Ran db(std::vector<std::string> args, const std::string& tz = "America/New_York") {
    // env sets TZ for the child alone, so the test process keeps its own clock. The shell receives
    // the program as "$0" and the arguments as "$@", both quoted, so blanks, semicolons and quotes
    // in an argument arrive untouched. exec puts the program in the shell's place, which makes the
    // status returned the program's own.
    std::vector<std::string> argv = {
        "/usr/bin/env",           "TZ=" + tz, "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
        program_path("vortel-db")};
    argv.insert(argv.end(), args.begin(), args.end());
    Ran r;
    r.out = run_command(argv, &r.status);
    return r;
  }

  // The status is dropped, but a failed export does not go unseen: its message is joined to the
  // output and spoils the comparison the caller makes.
  std::string csv(const std::string& table) { return db({"export", path(table), "--csv"}).out; }

  // Writes the content to a file in the test's directory and imports it, with the options after
  // the two paths. The file stays there, so a test can import it again through db, as
  // CuttingAndLeavingOutAreAskedForAndReported does with in.csv after its dry run.
  Ran import(const std::string& table, const std::string& name, const std::string& content,
             std::vector<std::string> options = {}) {
    dir_.write(name, content);
    std::vector<std::string> args = {"import", path(table), path(name)};
    args.insert(args.end(), options.begin(), options.end());
    return db(args);
  }

  // Another program, in the test's directory as its home; its standard output.
  std::string run(std::vector<std::string> argv, int expected_status = 0) {
    // HOME points into the temporary directory so that a program which reads or writes settings
    // there does not meet those of the person running the tests. The zone is the same as db's
    // default, so both sides read local times alike.
    argv.insert(argv.begin(), {"/usr/bin/env", "HOME=" + dir_.path(), "TZ=America/New_York"});
    int status = -1;
    std::string out = run_command(argv, &status);
    // Three arguments were put in front, so argv[3] is the name of the program that was asked for.
    // env ends with 127 when it cannot find a program, so a peer that is not installed fails the
    // test here instead of passing it over.
    EXPECT_EQ(status, expected_status) << argv[3];
    return out;
  }
  // The first argument is a command of peers.py and the rest belong to it. The call goes through
  // run, so the script must end with status 0, and what it prints is returned for comparison.
  std::string peer(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/python3", interop_dir() + "/peers.py"});
    return run(args);
  }

  // Checks the table together with the index of its own name, which catches an import that wrote
  // records without their keys. It suits tables made with a key; people has no people.ntx to
  // check.
  void expect_sound(const std::string& table) {
    const Ran r = db({"check", path(table), path(table + ".ntx")});
    EXPECT_EQ(r.status, 0) << r.out;
  }

  // The helpers all work inside this directory: make puts tables there, import its input files,
  // and run uses it as a home.
  testing::TempDir dir_;
};

// The records of a CSV text in sorted order (calcurse keeps its own order).
std::vector<std::string> sorted_records(const std::string& csv) {
  // Starting with one empty record keeps back() valid from the first character. A text that ends
  // in CR LF leaves an empty record at the end, which sorts to the front. Both sides of a
  // comparison carry it, as they do the header line, so neither disturbs the result.
  std::vector<std::string> records(1);
  bool quoted = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    // A doubled quote inside a value flips the state twice and leaves it as it was, so escaped
    // quotes need no case of their own. Line breaks inside a quoted memo therefore stay part of
    // their record.
    if (csv[i] == '"') quoted = !quoted;
    // compare stops at the end of the text, so a lone last character is simply unequal. The extra
    // step past the CR keeps the LF from starting the next record.
    if (!quoted && csv.compare(i, 2, "\r\n") == 0) {
      records.emplace_back();
      ++i;
    } else {
      records.back() += csv[i];
    }
  }
  std::sort(records.begin(), records.end());
  return records;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------------------------------
// CSV

TEST_F(InterchangeTest, CsvImportConvertsByFieldType) {
  // The index is built while the table is empty, so each key in it afterwards must have come from
  // the import. It is named names and not people, which is why the import has to be given it with
  // --index.
  ASSERT_EQ(db({"index", path("people"), "UPPER(NAME)", path("names")}).status, 0);
  // The input mixes what real files mix: a byte order mark, column names in another case and
  // order, CR LF beside plain LF, two ways to write a date, several words for a logical value and
  // an empty line. The empty line makes no record, so four come in. 0.50 is accepted in a field of
  // one decimal because its last digit is a zero, whereas 1.25 is refused in the next test.
  const Ran r = import("people", "in.csv",
                       "\xEF\xBB\xBFname,Born,AGE,ok,NOTE\r\n"
                       "Ann,1961-10-07,42.5,T,\"two\nlines, \"\"quoted\"\"\"\r\n"
                       "Müller,19991231,-3,no,\n"
                       "\"Bob, Jr\",,,,\n"
                       "\n"
                       "Cy,2000-02-29,0.50,true,\r\n",
                       {"--index", path("names")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Imported 4 records into people.dbf (4 added, 0 updated; names.ntx kept in step)\n");
  EXPECT_EQ(db({"check", path("people"), path("names")}).status, 0);
  // Seeking through the index gives record 4, which shows both that the key was added under
  // UPPER(NAME) and that the empty line before Cy took no record number.
  EXPECT_EQ(db({"seek", path("people"), path("names"), "CY"}).out, "4\n");
  // The export writes the table's own column order and one form per type: -3 becomes -3.0,
  // 19991231 becomes 1999-12-31, "no" becomes F. Bob's empty logical value stays empty and does
  // not turn into F, and the LF inside Ann's note comes back as CR LF.
  EXPECT_EQ(csv("people"),
            "NAME,AGE,BORN,OK,NOTE\r\n"
            "Ann,42.5,1961-10-07,T,\"two\r\nlines, \"\"quoted\"\"\"\r\n"
            "Müller,-3.0,1999-12-31,F,\r\n"
            "\"Bob, Jr\",,,,\r\n"
            "Cy,0.5,2000-02-29,T,\r\n");
  // Exported, imported into an empty table and exported again: the same records.
  make("copy", kPeopleFields, "");
  dir_.write("out.csv", csv("people"));
  EXPECT_EQ(db({"import", path("copy"), path("out.csv")}).status, 0);
  EXPECT_EQ(csv("copy"), csv("people"));
}

TEST_F(InterchangeTest, BadCsvIsRefusedWithNothingWritten) {
  // One good record goes in first, so that "nothing written" is tested on a table with something
  // to lose.
  ASSERT_EQ(import("people", "good.csv", "NAME\nKeep\n").status, 0);
  // The whole file is kept, header included, so a changed record count would show as surely as a
  // changed record.
  const std::string before = dir_.read("people.dbf");
  const struct {
    // A string_view with a given length carries the zero bytes in the last two cases, where a
    // plain literal would end at the first one. The lengths count the bytes: 10 for the header
    // line, 6 for "Ann,x" and its line end and 6 for the line with the zero make 22. Editing such
    // a text means counting again.
    std::string_view content;
    // --truncate permits cutting text and rounding decimals, not losing the whole part of a
    // number. That is why 12345 is given with the option and must still be refused.
    std::vector<std::string> options;
    // Matched directly after the file's name and a blank, so the message has to open with the line
    // number. Lines are counted from 1 with the header as the first.
    const char* says;
  } cases[] = {
      {"NAME,AGE\nAnn,1\nBob,2,3\n", {}, "line 3: 3 values, but the header has 2 columns"},
      {"NAME,AGE\nAnn,1\nBob\n", {}, "line 3: 1 values, but the header has 2 columns"},
      {"NAME,COLOUR\nAnn,red\n", {}, "line 1: the column \"COLOUR\" names no field"},
      {"NAME,AGE\nAnn,12345\n", {"--truncate"}, "line 2: AGE: \"12345\" does not fit the field"},
      {"NAME,AGE\nAnn,1.25\n", {}, "line 2: AGE: \"1.25\" has more decimals than the field's 1"},
      {"NAME,AGE\nAnn,12a\n", {}, "line 2: AGE: \"12a\" is not a number"},
      {"NAME,BORN\nAnn,1999-02-30\n", {}, "line 2: BORN: \"1999-02-30\" is not a date"},
      {"NAME,OK\nAnn,maybe\n", {}, "line 2: OK: \"maybe\" is not a logical value"},
      {"NAME\nAnn\nBartholomew Jones\n", {}, "line 3: NAME: \"Bartholomew Jones\" is longer"},
      {"NAME\nAnn €\n",
       {},
       "line 2: NAME: the character \"€\" (U+20AC) cannot be stored in code page 437"},
      {"NAME,NOTE\nAnn,\"open\n", {}, "line 2: a quoted value is not closed"},
      {"NAME\nA\"nn\n", {}, "line 2: a double quote inside a value that is not quoted"},
      {"NAME\n\xff\xfe\n", {}, "line 2: NAME: the text is not UTF-8"},
      {std::string_view("NAME,NOTE\nAnn,x\nab\0c,\n", 22), {}, "line 3: NAME: the character 0"},
      {std::string_view("NAME,NOTE\nAnn,a\0b\n", 18), {}, "line 2: NOTE: the character 0"},
  };
  // The table is not made anew between cases. Each refusal must leave it byte for byte as it was,
  // so the same copy serves for all of them, and a case that wrote something would fail the ones
  // after it too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const Ran r = import("people", "bad.csv", std::string(c.content), c.options);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.out, "bad.csv " + std::string(c.says))) << r.out;
    EXPECT_TRUE(has(r.out, "bad.csv refused: nothing was imported into people.dbf")) << r.out;
    EXPECT_EQ(dir_.read("people.dbf"), before);
  }
}

TEST_F(InterchangeTest, CuttingAndLeavingOutAreAskedForAndReported) {
  // With both options the import would cut the name to ten characters, round 1.26 to 1.3 and pass
  // over the unknown column SHOE. The dry run has to report the first two and write nothing.
  Ran r = import("people", "in.csv", "NAME,AGE,SHOE\nBartholomew Jones,1.26,44\n",
                 {"--truncate", "--ignore-extra", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "line 2: NAME: \"Bartholomew Jones\" cut to \"Bartholome\"")) << r.out;
  EXPECT_TRUE(has(r.out, "line 2: AGE: \"1.26\" rounded to 1 decimals")) << r.out;
  // The preview shows the values as the file gives them, before cutting and rounding: the full
  // name and 1.26, where the record written later holds Bartholome and 1.3.
  EXPECT_TRUE(has(r.out,
                  "Would import 1 records into people.dbf (1 added, 0 updated):\n"
                  "  line 2 adds: NAME=Bartholomew Jones AGE=1.26\n"))
      << r.out;
  // The header alone proves that the dry run left the table empty. The real import that follows
  // reads the same in.csv, still in the directory.
  EXPECT_EQ(csv("people"), "NAME,AGE,BORN,OK,NOTE\r\n");
  r = db({"import", path("people"), path("in.csv"), "--truncate", "--ignore-extra"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(csv("people"), "NAME,AGE,BORN,OK,NOTE\r\nBartholome,1.3,,,\r\n");
}

TEST_F(InterchangeTest, GarbageIsRefusedInEveryFormat) {
  // Ten mebibytes, filled below from a fixed seed so that each run meets the same bytes and a
  // failure can be repeated. The multiplication wraps at 32 bits, which unsigned arithmetic
  // defines. The top byte is taken because the low bits of such a generator repeat after a few
  // steps.
  std::string garbage(10 << 20, '\0');
  std::uint32_t x = 12345;
  for (char& c : garbage) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  const struct {
    const char* table;
    const char* file;
  } cases[] = {{"people", "junk.csv"}, {"phone", "junk.vcf"}, {"appt", "junk.ics"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string before = dir_.read(std::string(c.table) + ".dbf");
    const Ran r = import(c.table, c.file, garbage);
    EXPECT_EQ(r.status, 1);
    // The failure message prints the first 400 bytes at most, since a report on this input could
    // be long and full of unreadable bytes.
    EXPECT_TRUE(has(r.out, "refused: nothing was imported")) << r.out.substr(0, 400);
    // Random bytes hold tens of thousands of line feeds, and so about as many lines that could be
    // complained of. The report has to stop after a bounded number of them.
    EXPECT_LT(r.out.size(), 8000u);
    EXPECT_EQ(dir_.read(std::string(c.table) + ".dbf"), before);
  }
}

TEST_F(InterchangeTest, ATableHeldByAnotherProgramIsNotImportedInto) {
  dir_.write("in.csv", "NAME\nAnn\n");
  table::TableSettings settings;
  table::Workspace ws(files::Env::posix(), settings);
  // This process holds the table while db starts the program, so the hold must begin before that
  // call and last until it returns. The answer is status 2 and not 1: there is nothing wrong with
  // the file being imported.
  ASSERT_TRUE(ws.use(path("people")));
  const Ran r = db({"import", path("people"), path("in.csv")});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(has(r.out, "people.dbf is in use by another program")) << r.out;
  ws.close_all();
  EXPECT_EQ(csv("people"), "NAME,AGE,BORN,OK,NOTE\r\n");
}

TEST_F(InterchangeTest, AWriteThatFailsLeavesTheTableAsItWas) {
  // The table starts with one record and its index key, so a rollback has to bring back real
  // content and not just an empty file.
  ASSERT_EQ(import("phone", "one.csv", "FNAME,LNAME\nAnn,Smith\n").status, 0);
  std::string rows = "FNAME,LNAME,COMPANY,ADDRESS\n";
  for (int i = 0; i < 2000; ++i)
    rows += "Bo" + std::to_string(i) + ",Lee,Acme Widgets,1 Main Street\n";
  // The test process writes this file itself, before and outside the limit set below, which is
  // needed because the 2000 rows come to more than 32 KiB as well.
  dir_.write("many.csv", rows);
  // Both files are kept because an import changes both; a table restored beside a changed index
  // would still be broken.
  const std::string dbf = dir_.read("phone.dbf"), ntx = dir_.read("phone.ntx");
  // Files may grow to 32 KiB only: the import runs out of room half way.
  std::vector<std::string> argv = {"/bin/sh",
                                   "-c",
                                   "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\" 2>&1",
                                   program_path("vortel-db"),
                                   "import",
                                   path("phone"),
                                   path("many.csv")};
  // A record takes 116 bytes, the deletion mark and 115 of fields, so some 280 of the 2000 fit
  // under the limit. The trap matters as much as the limit: an ignored signal stays ignored across
  // exec, so a write past the limit returns an error that the program can answer. Without it the
  // signal would end the program in mid-write, with no chance to tidy up or report.
  int status = -1;
  const std::string out = run_command(argv, &status);
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(has(out, "nothing was imported into phone.dbf")) << out;
  EXPECT_EQ(dir_.read("phone.dbf"), dbf);
  EXPECT_EQ(dir_.read("phone.ntx"), ntx);
  // No file with "import" in its name may remain, so the working copy of a failed import has to be
  // removed along with what was written of it.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().find("import"), std::string::npos) << entry.path();
  expect_sound("phone");
  // A file of the copy's name is a table of the user's, never replaced.
  dir_.write("phone_import.dbf", "mine");
  // The working copy of phone would be called phone_import.dbf. With that name taken the import
  // stops with status 2, although one.csv itself was imported without trouble above.
  EXPECT_EQ(db({"import", path("phone"), path("one.csv")}).status, 2);
  EXPECT_EQ(dir_.read("phone_import.dbf"), "mine");
  EXPECT_EQ(dir_.read("phone.dbf"), dbf);
  // So is a file of the name of the copy's index, in whatever case it is written.
  std::filesystem::remove(path("phone_import.dbf"));
  // phone_import.dbf was removed just before, so the index's name is the one thing in the way. On
  // a file system that tells cases apart the program would not collide with this upper-case file
  // by opening its own lower-case name; it has to look for it regardless of case.
  dir_.write("PHONE_IMPORT_1.NTX", "mine too");
  EXPECT_EQ(db({"import", path("phone"), path("one.csv")}).status, 2);
  EXPECT_EQ(dir_.read("PHONE_IMPORT_1.NTX"), "mine too");
  EXPECT_EQ(dir_.read("phone.dbf"), dbf);
}

// ---------------------------------------------------------------------------------------
// vCard

constexpr const char* kCards =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "FN:Ann Müller\r\n"
    "N:Müller;Ann;;;\r\n"
    "ORG:Acme\\, Inc.;Sales\r\n"
    "TEL;TYPE=CELL:+49 170 1234567\r\n"
    "TEL;TYPE=WORK,VOICE:(215) 555-12\r\n"
    " 34 x12\r\n"
    "item1.ADR;TYPE=WORK:;;1 Main St;Boston;MA;02134;USA\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Z=FCrich;Bob\r\n"
    "TEL;WORK;VOICE:+1 555 867 5309\r\n"
    "X-VORTEL-MAILING:FALSE\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\n"
    "VERSION:4.0\n"
    "FN:Carla Diaz\n"
    "TEL;VALUE=uri;TYPE=voice:tel:+49 30 123456;ext=7\n"
    "END:VCARD\n"
    "BEGIN:VCARD\n"
    "VERSION:4.0\n"
    "FN:Dirk Wolf\n"
    "TEL:030 1234567\n"
    "END:VCARD\n";

TEST_F(InterchangeTest, CardsOfEveryVersionComeIntoTheDirectory) {
  // The four cards cover versions 2.1, 3.0 and 4.0 and both line ends. Ann's work number is chosen
  // over the mobile one that stands before it, and it is folded: "(215) 555-12" and "34 x12" join
  // to give 215-555-1234 with extension 12. Bob's name is quoted-printable in ISO-8859-1, where
  // =FC is ü. Carla's number is a tel: URI whose ext parameter goes to EXT.
  const Ran r = import("phone", "in.vcf", kCards);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(
      has(r.out,
          "card 1 (line 1): telephone numbers left out (the directory keeps one): +49 170 1234567"))
      << r.out;
  EXPECT_TRUE(has(r.out, "Imported 4 records into phone.dbf (4 added, 0 updated; phone.ntx kept in step)")) << r.out;
  // North American numbers are stored with a leading blank, and Bob's +1 is dropped; other numbers
  // stay as they were written. SELECTED becomes T on new records whose card does not mention the
  // mailing list, so Bob's explicit FALSE is the one F.
  EXPECT_EQ(csv("phone"),
            "FNAME,LNAME,PHONE_NO,EXT,COMPANY,ADDRESS,CITY,STATE,ZIP,SELECTED\r\n"
            "Ann,Müller, 215-555-1234,12,\"Acme, Inc.\",1 Main St,Boston,MA,02134,T\r\n"
            "Bob,Zürich, 555-867-5309,,,,,,,F\r\n"
            "Carla,Diaz,+49 30 123456,7,,,,,,T\r\n"
            "Dirk,Wolf,030 1234567,,,,,,,T\r\n");
  expect_sound("phone");

  // Exported as 4.0 and imported into an empty table: the same records.
  const std::string cards = db({"export", path("phone"), "--vcard"}).out;
  // The extension has no field of its own in the card and is written into the telephone text as
  // "ext. 12", which the import must take apart again. ORG has lost "Sales", because COMPANY
  // received just the first part of it.
  EXPECT_TRUE(has(cards,
                  "\r\nFN:Ann Müller\r\nN:Müller;Ann;;;\r\n"
                  "ORG:Acme\\, Inc.\r\nTEL;TYPE=work,voice;VALUE=text:215-555-1234 ext. 12\r\n"
                  "ADR;TYPE=work:;;1 Main St;Boston;MA;02134;\r\nX-VORTEL-MAILING:TRUE\r\n"))
      << cards;
  // An empty table makes the cards come in as new records. Imported into phone itself they would
  // be matched with the records they came from and prove less.
  make("copy", kPhoneFields, "lname+fname");
  dir_.write("out.vcf", cards);
  EXPECT_EQ(db({"import", path("copy"), path("out.vcf")}).status, 0);
  EXPECT_EQ(csv("copy"), csv("phone"));
}

TEST_F(InterchangeTest, CompaniesAndLetteredExtensionsComeBackAsTheyWent) {
  // These records are the hard ones for a card. The first has a company and no person, and a
  // number without an area code, stored as four blanks and "-555-1234". The others have letters
  // for an extension, and "x" is also the sign that introduces one in "x12". All three must
  // survive the way out and back.
  ASSERT_EQ(import("phone", "in.csv",
                   "FNAME,LNAME,PHONE_NO,EXT,COMPANY,SELECTED\n"
                   ",,    -555-1234,,Acme Widgets,T\n"
                   "Bob,Lee, 215-555-1234,R&D,Acme Widgets,F\n"
                   "Cy,Ames,030 1234567,x,,T\n")
                .status,
            0);
  make("copy", kPhoneFields, "lname+fname");
  dir_.write("out.vcf", db({"export", path("phone"), "--vcard"}).out);
  const Ran r = db({"import", path("copy"), path("out.vcf")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(csv("copy"), csv("phone"));
}

TEST_F(InterchangeTest, BadCardsAreRefusedWithNothingWritten) {
  // The table is empty here, so the comparison also shows that a refused file does not leave
  // records from its good cards: the first case has a complete card before the broken one.
  const std::string before = dir_.read("phone.dbf");
  const struct {
    // A std::string and not a view, because the last case builds its text when the list is set up
    // and something has to own it.
    std::string content;
    const char* says;
  } cases[] = {
      {"BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:Bob\n",
       "card 2 (line 5): the card does not end"},
      {"BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nthis line is no property\nEND:VCARD\n",
       "card 1 (line 1): line 4 is no vCard property"},
      {"BEGIN:VCARD\nVERSION:3.0\nNOTE:nobody\nEND:VCARD\n",
       "card 1 (line 1): the card has no name"},
      {"BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nTEL:+49 30 1234 5678 999\nEND:VCARD\n",
       "card 1 (line 1): PHONE_NO: \"+493012345678999\" is longer than the field's 13"},
      {"Name,Phone\nAnn,555\n", "line 1: BEGIN:VCARD expected"},
      // A line folded a million times is joined in one pass, not read again at each fold.
      {[] {
         // Each line ends in "=" and the next begins with a blank, so both quoted-printable and
         // ordinary folding could claim the break. The text comes to about 4 MB. A reader that
         // rebuilt the joined line at each of the million folds would move around a million
         // million characters, and the test would appear to hang.
         std::string folded = "NOTE=\n";
         for (int i = 0; i < 1000000; ++i) folded += " x=\n";
         return folded;
       }(),
       "line 1: BEGIN:VCARD expected"},
  };
  for (const auto& c : cases) {
    // The trace is cut to 200 characters because the last case is a text of several megabytes.
    SCOPED_TRACE(c.content.substr(0, 200));
    const Ran r = import("phone", "bad.vcf", c.content);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.out, c.says)) << r.out;
    EXPECT_EQ(dir_.read("phone.dbf"), before);
  }
}

// ---------------------------------------------------------------------------------------
// iCalendar

constexpr const char* kBerlin =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

std::string calendar(const std::string& events) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + std::string(kBerlin) +
         events + "END:VCALENDAR\r\n";
}

TEST_F(InterchangeTest, EventsBecomeAppointmentsOnTheLocalClock) {
  // Longer than the 50 characters of BRIEF, so the record gets a cut summary and the full one in
  // its comments.
  const std::string long_summary =
      "Quarterly planning with the whole team and the board, bring the figures";
  // Four events make eight records. The weekly one has 4 dates less the excluded 12 January, so 3.
  // The holiday ends on 3 March, a day that is not included, so 2. The UTC event gives 1: 15:00
  // there is 10:00 in New York. The month end gives 31 December and 31 January; February has no
  // 31st and the one in March is past --until.
  const Ran r = import(
      "appt", "in.ics",
      calendar(
          "BEGIN:VEVENT\r\nUID:w\r\nDTSTAMP:20240101T000000Z\r\n"
          "DTSTART;TZID=Europe/Berlin:20240105T100000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n"
          "EXDATE;TZID=Europe/Berlin:20240112T100000\r\nSUMMARY:Weekly\r\n"
          "DESCRIPTION:Line one\\nLine two\\, and more\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:h\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240301\r\n"
          "DTEND;VALUE=DATE:20240303\r\nSUMMARY:Holiday\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:u\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240302T150000Z\r\n"
          "SUMMARY:" +
          long_summary +
          "\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:m\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20241231\r\n"
          "RRULE:FREQ=MONTHLY\r\nSUMMARY:Month end\r\nEND:VEVENT\r\n"),
      {"--until", "2025-03-15"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "event 2 (line 28): an event of 2 days: entered on each"))
      << r.out;
  EXPECT_TRUE(has(r.out, "event 3 (line 35): SUMMARY longer than 50 characters")) << r.out;
  EXPECT_TRUE(has(r.out, "Imported 8 records into appt.dbf (8 added, 0 updated; appt.ntx kept in step)")) << r.out;
  // 10:00 in Berlin is 04:00 in New York; a monthly rule on the 31st passes over the
  // shorter months, as iCalendar has it.
  EXPECT_EQ(csv("appt"),
            "DATE,TIME,BRIEF,COMMENTS\r\n"
            "2024-01-05,04:00,Weekly,\"Line one\r\nLine two, and more\"\r\n"
            "2024-01-19,04:00,Weekly,\"Line one\r\nLine two, and more\"\r\n"
            "2024-01-26,04:00,Weekly,\"Line one\r\nLine two, and more\"\r\n"
            "2024-03-01,  :,Holiday,day 1 of 2\r\n"
            "2024-03-02,  :,Holiday,day 2 of 2\r\n"
            "2024-03-02,10:00,Quarterly planning with the whole team and the boa,\"" +
                long_summary +
                "\"\r\n"
                "2024-12-31,  :,Month end,\r\n"
                "2025-01-31,  :,Month end,\r\n");
  expect_sound("appt");
}

TEST_F(InterchangeTest, EventsBeyondTheHorizonAreKeptOrReported) {
  // The horizon limits dates that come from a rule, not those the file spells out. The first event
  // lies in 2030 with an RDATE in 2031 and is taken whole, although --until says 2025. The yearly
  // rule starts beyond the horizon, so nothing is added for it and the report says so.
  const Ran r = import(
      "appt", "far.ics",
      calendar("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20300105T100000\r\nSUMMARY:Once\r\n"
               "RDATE:20310105T100000\r\nEND:VEVENT\r\n"
               "BEGIN:VEVENT\r\nUID:b\r\nDTSTART;VALUE=DATE:20300101\r\nRRULE:FREQ=YEARLY\r\n"
               "SUMMARY:Yearly\r\nEND:VEVENT\r\n"
               // No date of the rule at all: it is followed up to the horizon, not for
               // centuries, and DTSTART counts as ever.
               "BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20251201T100000\r\n"
               "RRULE:FREQ=MINUTELY;BYMONTH=4;BYMONTHDAY=31\r\nSUMMARY:Never\r\nEND:VEVENT\r\n"),
      {"--until", "2025-12-31"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "event 2 (line 25): the event's dates begin after 2025-12-31: none added"))
      << r.out;
  // The records stand in the order of the events in the file, which is why 2025 comes after 2031.
  // Order by date is the index's work, and expect_sound checks that index.
  EXPECT_EQ(csv("appt"),
            "DATE,TIME,BRIEF,COMMENTS\r\n"
            "2030-01-05,10:00,Once,\r\n"
            "2031-01-05,10:00,Once,\r\n"
            "2025-12-01,10:00,Never,\r\n");
  expect_sound("appt");
}

// ---------------------------------------------------------------------------------------
// Files as the real exporters lay them out

struct Fixture {
  // Shown as the trace when a case fails, since the contents themselves are long and much alike.
  const char* what;
  std::string content;
  // Passed to the import after the paths of the table and the file.
  std::vector<std::string> options;
  std::string records;      // the table's records after the import, as CSV without header
  // Each text must occur somewhere in the report. An empty list makes no claim that the report is
  // silent.
  std::vector<const char*> says;  // in the import's report
};

TEST_F(InterchangeTest, EventsAsCalendarProgramsWriteThem) {
  auto event = [](const std::string& lines) {
    return "BEGIN:VEVENT\r\nDTSTAMP:20240101T000000Z\r\n" + lines + "END:VEVENT\r\n";
  };
  // Two cases need working out. With two rules, Wednesdays give 3 and 10 January, Friday gives the
  // 5th, the RDATE repeats the 3rd and is entered once, and DTSTART on the 2nd counts though no
  // rule names it and uses up neither COUNT. With THISANDFUTURE, the daily series from 1 to 4
  // January changes from the 3rd on: the 4th takes the new hour and summary within the series, and
  // the 3rd comes last because the change is the second event.
  const Fixture cases[] = {
      {"Google's empty properties",
       calendar(event("UID:g1\r\nDTSTART:20240105T100000\r\nSUMMARY:Call\r\nDESCRIPTION:\r\n"
                      "LOCATION:\r\nURL:\r\nX-GOOGLE-CONFERENCE:\r\n")),
       {}, "2024-01-05,10:00,Call,\r\n", {}},
      {"Outlook's empty HTML description",
       calendar(event("UID:o1\r\nDTSTART:20240105T100000\r\nSUMMARY:Review\r\n"
                      "X-ALT-DESC;FMTTYPE=text/html:\r\n")),
       {}, "2024-01-05,10:00,Review,\r\n", {}},
      {"a summary of two lines",
       calendar(event("UID:s1\r\nDTSTART:20240105T100000\r\nSUMMARY:Review\\nbring slides\r\n")),
       {}, "2024-01-05,10:00,Review,\"Review\r\nbring slides\"\r\n",
       {"SUMMARY of more than one line: kept whole in the comments"}},
      {"cancelled events and dates",
       calendar(event("UID:c1\r\nDTSTART:20240105T100000\r\nSTATUS:CANCELLED\r\nSUMMARY:Off\r\n") +
                event("UID:c2\r\nDTSTART:20240105T100000\r\nRRULE:FREQ=DAILY;COUNT=3\r\n"
                      "SUMMARY:Daily\r\n") +
                event("UID:c2\r\nRECURRENCE-ID:20240106T100000\r\nDTSTART:20240106T100000\r\n"
                      "STATUS:CANCELLED\r\nSUMMARY:Daily\r\n")),
       {}, "2024-01-05,10:00,Daily,\r\n2024-01-07,10:00,Daily,\r\n",
       {"event 1 (line 19): a cancelled event: left out",
        "event 3 (line 33): a cancelled date of a series: left out"}},
      {"two rules, an RDATE on one of their dates, DTSTART on none",
       calendar(event("UID:r1\r\nDTSTART:20240102T090000\r\n"
                      "RRULE:FREQ=WEEKLY;BYDAY=WE;COUNT=2\r\nRRULE:FREQ=WEEKLY;BYDAY=FR;COUNT=1\r\n"
                      "RDATE:20240103T090000\r\nSUMMARY:Gym\r\n")),
       {}, "2024-01-02,09:00,Gym,\r\n2024-01-03,09:00,Gym,\r\n2024-01-05,09:00,Gym,\r\n"
           "2024-01-10,09:00,Gym,\r\n", {}},
      {"a change of this date and those after it",
       calendar(event("UID:f1\r\nDTSTART:20240101T090000\r\nRRULE:FREQ=DAILY;COUNT=4\r\n"
                      "SUMMARY:Standup\r\n") +
                event("UID:f1\r\nRECURRENCE-ID;RANGE=THISANDFUTURE:20240103T090000\r\n"
                      "DTSTART:20240103T100000\r\nSUMMARY:Standup later\r\n")),
       {}, "2024-01-01,09:00,Standup,\r\n2024-01-02,09:00,Standup,\r\n"
           "2024-01-04,10:00,Standup later,\r\n2024-01-03,10:00,Standup later,\r\n", {}},
      {"a rule that ends before it starts",
       calendar(event("UID:u1\r\nDTSTART:20240105T100000\r\nRRULE:FREQ=DAILY;UNTIL=20240101T000000\r\n"
                      "SUMMARY:Once\r\n")),
       {}, "2024-01-05,10:00,Once,\r\n", {}},
      {"the location and the end",
       calendar(event("UID:l1\r\nDTSTART:20240105T100000\r\nDTEND:20240105T113000\r\n"
                      "SUMMARY:Meet\r\nDESCRIPTION:Agenda\r\nLOCATION:Room 4\\, 2nd floor\r\n")),
       {}, "2024-01-05,10:00,Meet,\"Agenda\r\nLocation: Room 4, 2nd floor\r\nEnds at 11:30\"\r\n", {}},
      {"a birthday on 29 February past the horizon",
       calendar(event("UID:b1\r\nDTSTART;VALUE=DATE:20240229\r\nRRULE:FREQ=YEARLY;COUNT=3\r\n"
                      "SUMMARY:Leap\r\n")),
       {"--until", "2026-12-31"}, "2024-02-29,  :,Leap,\r\n",
       {"event 1 (line 19): the rule has dates after 2026-12-31: those are not added"}},
      {"an event that cannot be read, left out",
       calendar(event("UID:k1\r\nDTSTART:20240105T100000\r\nSUMMARY:Kept\r\n") +
                event("UID:k2\r\nSUMMARY:No start\r\n")),
       {"--skip-bad"}, "2024-01-05,10:00,Kept,\r\n",
       {"event 2 (line 25): the event has no DTSTART: the event is left out"}},
      {"CR CR LF line ends",
       "BEGIN:VCALENDAR\r\r\nVERSION:2.0\r\r\nBEGIN:VEVENT\r\r\nUID:x\r\r\n"
       "DTSTART:20240105T100000\r\r\nSUMMARY:Phone\r\r\nEND:VEVENT\r\r\nEND:VCALENDAR\r\r\n",
       {}, "2024-01-05,10:00,Phone,\r\n", {}},
  };
  for (const Fixture& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty table, since the comparison below is with all its records. Many
    // cases also fall on the same date and hour, so leftovers would be hard to tell from new
    // records.
    make("appt", kApptFields, "DTOS(DATE)+TIME");
    std::vector<std::string> options = c.options;
    const Ran r = import("appt", "in.ics", c.content, options);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* says : c.says) EXPECT_TRUE(has(r.out, says)) << r.out;
    // The whole export is compared, order included, so an extra or doubled record fails as well as
    // a missing one.
    EXPECT_EQ(csv("appt"), "DATE,TIME,BRIEF,COMMENTS\r\n" + c.records);
  }
}

// A calendar is read an event at a time: its time zones, wherever they stand, and the
// changes of a series, before or after it, still reach every event.
TEST_F(InterchangeTest, TheCalendarsPartsReachEveryEventWhereverTheyStand) {
  auto event = [](const std::string& lines) {
    return "BEGIN:VEVENT\r\nDTSTAMP:20240101T000000Z\r\n" + lines + "END:VEVENT\r\n";
  };
  // A zone no library knows by its name: only the file's own VTIMEZONE gives its offset.
  const std::string office =
      "BEGIN:VTIMEZONE\r\nTZID:Office\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  // A header without the Berlin zone, for the case where the zone must come after the event that
  // uses it.
  const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
  // In the first case 10:00 at three hours ahead of UTC is 07:00 UTC and 02:00 in New York, a
  // result that needs the zone found after the event. In the second the changes come before their
  // series and still replace its 2nd and 3rd days and move the 4th; records follow the file, so
  // the changes stand first. In the third the alarm's DESCRIPTION must not become the event's
  // comment, and the task must not become a record.
  const Fixture cases[] = {
      {"the time zone after the events",
       head + event("UID:z1\r\nDTSTART;TZID=Office:20240105T100000\r\nSUMMARY:Early\r\n") +
           office + "END:VCALENDAR\r\n",
       {}, "2024-01-05,02:00,Early,\r\n", {}},
      {"changes of a series before it",
       calendar(event("UID:f1\r\nRECURRENCE-ID;RANGE=THISANDFUTURE:20240103T090000\r\n"
                      "DTSTART:20240103T100000\r\nSUMMARY:Standup later\r\n") +
                event("UID:f1\r\nRECURRENCE-ID:20240102T090000\r\nDTSTART:20240102T080000\r\n"
                      "SUMMARY:Standup early\r\n") +
                event("UID:f1\r\nDTSTART:20240101T090000\r\nRRULE:FREQ=DAILY;COUNT=4\r\n"
                      "SUMMARY:Standup\r\n")),
       {}, "2024-01-03,10:00,Standup later,\r\n2024-01-02,08:00,Standup early,\r\n"
           "2024-01-01,09:00,Standup,\r\n2024-01-04,10:00,Standup later,\r\n", {}},
      {"an alarm inside an event, a task between events",
       calendar(event("UID:a1\r\nDTSTART:20240105T100000\r\nSUMMARY:Call\r\n"
                      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Soon\r\n"
                      "END:VALARM\r\n") +
                "BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Not an appointment\r\nEND:VTODO\r\n" +
                event("UID:a2\r\nDTSTART:20240106T100000\r\nSUMMARY:After\r\n")),
       {}, "2024-01-05,10:00,Call,\r\n2024-01-06,10:00,After,\r\n", {}},
  };
  for (const Fixture& c : cases) {
    SCOPED_TRACE(c.what);
    // The expected text is the entire content of the table, so the records of the case before have
    // to go.
    make("appt", kApptFields, "DTOS(DATE)+TIME");
    const Ran r = import("appt", "in.ics", c.content, c.options);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* says : c.says) EXPECT_TRUE(has(r.out, says)) << r.out;
    EXPECT_EQ(csv("appt"), "DATE,TIME,BRIEF,COMMENTS\r\n" + c.records);
  }
  // Two calendars in one file are refused whole, as before.
  make("appt", kApptFields, "DTOS(DATE)+TIME");
  // Taken after the table is made anew, so it is the state the refused file must leave.
  const std::string before = dir_.read("appt.dbf");
  const std::string one = calendar(event("UID:x\r\nDTSTART:20240105T100000\r\nSUMMARY:A\r\n"));
  const Ran r = import("appt", "two.ics", one + one);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.out, "line 1: the calendar cannot be read")) << r.out;
  EXPECT_EQ(dir_.read("appt.dbf"), before);
}

// Of two rows of a file with one UID the later stands, both named; a second import of
// the file updates the record the later one made.
TEST_F(InterchangeTest, AUidGivenTwiceInAFileTakesTheLaterRow) {
  auto card = [](const std::string& uid, const std::string& first) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + first + " Smith\r\nN:Smith;" +
           first + ";;;\r\nEND:VCARD\r\n";
  };
  // The repeated UID has another card between its two uses, so the match cannot come from
  // comparing neighbours.
  const std::string file = card("same", "Ann") + card("other", "Cy") + card("same", "Bob");
  const Ran dry = import("phone", "in.vcf", file, {"--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.out;
  EXPECT_TRUE(has(dry.out, "card 3 (line 13): the UID of card 1 (line 1) again: this one is taken"))
      << dry.out;
  // Three cards give two records: the earlier card with the repeated UID adds nothing, not even a
  // record that is then updated. The checks below confirm it by the absence of a line for card 1.
  EXPECT_TRUE(has(dry.out, "Would import 2 records into phone.dbf (2 added, 0 updated)")) << dry.out;
  EXPECT_FALSE(has(dry.out, "card 1 (line 1) adds")) << dry.out;
  EXPECT_TRUE(has(dry.out, "card 3 (line 13) adds")) << dry.out;
  const Ran first = import("phone", "in.vcf", file);
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_TRUE(has(first.out, "(2 added, 0 updated")) << first.out;
  EXPECT_TRUE(has(csv("phone"), "Bob,Smith")) << csv("phone");
  EXPECT_FALSE(has(csv("phone"), "Ann,Smith")) << csv("phone");
  const Ran again = import("phone", "in.vcf", file);
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_TRUE(has(again.out, "(0 added, 2 updated")) << again.out;
  // Cy's card becomes record 1 and Bob's record 2, because the first card took no place. The
  // second import must lead the repeated UID to that same record.
  EXPECT_TRUE(has(again.out, "record 2 updated from card 3 (line 13)")) << again.out;
  expect_sound("phone");
}

TEST_F(InterchangeTest, TimesInTheHoursTheClocksChangeAreTakenAsRfc5545Says) {
  // The first occurrence of a time the clocks pass twice; the offset before the change
  // for a time they skip. Both ways: Berlin's times read on a UTC clock, and the desk's
  // times on a Berlin clock written in UTC.
  dir_.write("in.ics",
             calendar("BEGIN:VEVENT\r\nUID:gap\r\nDTSTART;TZID=Europe/Berlin:20240331T023000\r\n"
                      "SUMMARY:gap\r\nEND:VEVENT\r\n"
                      "BEGIN:VEVENT\r\nUID:fold\r\nDTSTART;TZID=Europe/Berlin:20241027T023000\r\n"
                      "SUMMARY:fold\r\nEND:VEVENT\r\n"));
  // Reading on a UTC clock puts the UTC time straight into the table. 02:30 on 31 March does not
  // exist in Berlin; with the offset before the change, one hour, it is 01:30 UTC. On 27 October
  // 02:30 comes twice, and the first, still two hours ahead, is 00:30 UTC.
  ASSERT_EQ(db({"import", path("appt"), path("in.ics")}, "UTC").status, 0);
  EXPECT_EQ(csv("appt"),
            "DATE,TIME,BRIEF,COMMENTS\r\n2024-03-31,01:30,gap,\r\n2024-10-27,00:30,fold,\r\n");
  make("appt", kApptFields, "DTOS(DATE)+TIME");
  // A CSV carries no zone, so these times are stored as they stand, whatever TZ the import runs
  // under. It is the export with TZ set to Berlin that gives them a meaning, and it must reach the
  // same two UTC times as the import above.
  ASSERT_EQ(import("appt", "in.csv", "DATE,TIME,BRIEF\n2024-03-31,02:30,gap\n2024-10-27,02:30,fold\n")
                .status,
            0);
  const std::string out = db({"export", path("appt"), "--ical"}, "Europe/Berlin").out;
  EXPECT_TRUE(has(out, "DTSTART:20240331T013000Z")) << out;
  EXPECT_TRUE(has(out, "DTSTART:20241027T003000Z")) << out;
}

TEST_F(InterchangeTest, CardsAsPhonesAndMailProgramsWriteThem) {
  // The second case follows an address to its fields: the suite is joined behind the street, the
  // name of the state becomes its two letters, and the ZIP loses its four extra digits to fit
  // five. The joined street contains a comma, hence the quotes in the expected CSV. In the third
  // case the number has 16 characters as written and 13 without its blanks, exactly the field's
  // width.
  const Fixture cases[] = {
      {"an iPhone's CR CR LF",
       "BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nN:Smith;Ann;;;\r\r\nTEL:555-0100\r\r\nEND:VCARD\r\r\n",
       {}, "Ann,Smith,    -555-0100,,,,,,,T\r\n", {}},
      {"blanks around components, a suite, a state's name, ZIP+4",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN: Smith ; Ann;;;\r\nFN:Ann Smith\r\n"
       "ADR;TYPE=HOME:;Suite 100;1 Main St;Albany; New York ; 12207-1234 ;USA\r\nEND:VCARD\r\n",
       {}, "Ann,Smith,,,,\"1 Main St, Suite 100\",Albany,NY,12207,T\r\n", {}},
      {"an international number that fits without its blanks",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Tom Hill\r\nTEL;TYPE=work:+44 20 7946 0958\r\n"
       "EMAIL:tom@example.org\r\nNOTE:met in London\r\nEMAIL:t@example.org\r\nEND:VCARD\r\n",
       {}, "Tom,Hill,+442079460958,,,,,,,T\r\n",
       {"left out, the directory has no place for them: EMAIL (2 times), NOTE (1 time)"}},
      {"an Android card with only an e-mail, skipped",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nEMAIL;PREF:x@example.org\r\nEND:VCARD\r\n"
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lee;Bo\r\nTEL;CELL:555-0101\r\nEND:VCARD\r\n",
       {"--skip-bad"}, "Bo,Lee,    -555-0101,,,,,,,T\r\n",
       {"card 1 (line 1): the card has no name (N or FN), ORG, TEL or ADR: skipped"}},
  };
  for (const Fixture& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case because the comparison takes in the whole table, and two of the
    // cases are about an Ann Smith.
    make("phone", kPhoneFields, "lname+fname");
    const Ran r = import("phone", "in.vcf", c.content, c.options);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* says : c.says) EXPECT_TRUE(has(r.out, says)) << r.out;
    EXPECT_EQ(csv("phone"),
              "FNAME,LNAME,PHONE_NO,EXT,COMPANY,ADDRESS,CITY,STATE,ZIP,SELECTED\r\n" + c.records);
  }
  // Without --skip-bad the card of no name refuses the file, and says how to go on.
  const Ran r = import("phone", "in.vcf",
                       "BEGIN:VCARD\r\nVERSION:2.1\r\nEMAIL:x@example.org\r\nEND:VCARD\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.out, "(--skip-bad leaves such cards out)")) << r.out;
}

TEST_F(InterchangeTest, CsvOfOtherSeparatorsAndCodePages) {
  // Read with commas, the header is the single column "NAME;AGE", which names no field. The
  // refusal has to go further and suggest the separator, since a complaint about an unknown column
  // would not lead the user to it.
  Ran r = import("people", "semi.csv", "NAME;AGE\nAnn;42\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.out, "the values seem separated by \";\": --separator ';'")) << r.out;
  r = import("people", "semi.csv", "NAME;AGE\n\"Ann; Jr\";42\n");  // once a quoting problem
  EXPECT_TRUE(has(r.out, "text after the closing quote of a value (the values seem separated by "
                         "\";\": --separator ';')"))
      << r.out;
  // With the separator named, the semicolon inside the quotes belongs to the value, so the name
  // stored is "Ann; Jr".
  r = import("people", "semi.csv", "NAME;AGE\n\"Ann; Jr\";42\n", {"--separator", ";"});
  EXPECT_EQ(r.status, 0) << r.out;
  r = import("people", "tab.csv", "NAME\tAGE\nBob\t7\n", {"--separator", "tab"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The short row is passed over and the good one before it stays, with status 0. Without
  // --skip-bad a row like this refuses the whole file, as in BadCsvIsRefusedWithNothingWritten.
  r = import("people", "short.csv", "NAME,AGE\nCy,3\nDi\n", {"--skip-bad"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "line 3: 1 values, but the header has 2 columns (skipped)")) << r.out;
  // Excel's cp1252: refused as not UTF-8, and read when its code page is named.
  r = import("people", "excel.csv", "NAME\r\nM\xFCller\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.out, "--input-encoding")) << r.out;
  // In code page 1252 the byte FC is ü. Here the option describes the file being read; the table
  // keeps its own code page, and the export below gives the name in UTF-8.
  r = import("people", "excel.csv", "NAME\r\nM\xFCller\r\n", {"--input-encoding", "1252"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The table was not emptied between the imports, so this one comparison covers all of them: one
  // record from each of the four that succeeded, and none from the refusals or from the skipped
  // row Di.
  EXPECT_EQ(csv("people"),
            "NAME,AGE,BORN,OK,NOTE\r\nAnn; Jr,42.0,,,\r\nBob,7.0,,,\r\nCy,3.0,,,\r\nMüller,,,,\r\n");
}

// ---------------------------------------------------------------------------------------
// Identities that last

// "NAME=UID" of each card or event of an export, by its FN or SUMMARY with the
// RECURRENCE-ID's date, in file order.
std::vector<std::string> identities(const std::string& exported) {
  std::vector<std::string> out;
  // These hold what has been read of the current card or event. The loop fills them in whatever
  // order the lines come and uses them at the END line.
  std::string uid, name, rid;
  std::size_t at = 0;
  while (at < exported.size()) {
    std::size_t end = exported.find("\r\n", at);
    // A last line without a line end runs to the end of the text. Setting the position two past it
    // then ends the loop.
    if (end == std::string::npos) end = exported.size();
    const std::string line = exported.substr(at, end - at);
    at = end + 2;
    // Gives the text behind a prefix the line starts with. Folded lines are not joined, so a UID,
    // FN or SUMMARY is expected to fit on one line of the export.
    auto value = [&line](const std::string& prefix) {
      return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : std::string();
    };
    if (line.rfind("UID:", 0) == 0) uid = value("UID:");
    if (line.rfind("FN:", 0) == 0) name = value("FN:");
    if (line.rfind("SUMMARY:", 0) == 0) name = value("SUMMARY:");
    // The value starts behind the colon, past a parameter such as VALUE=DATE if there is one. Its
    // first eight characters are the date in both forms, with and without a time.
    if (line.rfind("RECURRENCE-ID", 0) == 0) rid = line.substr(line.find(':') + 1, 8);
    if (line == "END:VCARD" || line == "END:VEVENT") {
      out.push_back(name + (rid.empty() ? "" : "@" + rid) + "=" + uid);
      // Clearing is needed because not every event has a RECURRENCE-ID; one without would
      // otherwise take over the date of the event before it.
      uid.clear(), name.clear(), rid.clear();
    }
  }
  return out;
}

TEST_F(InterchangeTest, ContactsKeepTheirUidsThroughPacksAndOurOwnExportComesBackAsUpdates) {
  // Five cards go in, and just the first brings a UID. The four of kCards have none, so theirs
  // must be made here and then stay the same from one export to the next.
  ASSERT_EQ(import("phone", "in.vcf",
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:from-the-phone-1\r\nFN:Ann Smith\r\n"
                   "TEL:215-555-1234\r\nEND:VCARD\r\n" +
                       std::string(kCards))
                .status,
            0);
  // These five identities are the measure for the rest of the test. Records 1 to 5 are Ann Smith,
  // Ann Müller, Bob, Carla and Dirk, at indexes 0 to 4.
  const std::vector<std::string> first = identities(db({"export", path("phone"), "--vcard"}).out);
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[0], "Ann Smith=from-the-phone-1");  // kept from the file it came from
  // The identities have no field in the table; they are kept in this file beside it.
  EXPECT_TRUE(dir_.exists("phone.uid"));

  // The desk deletes Bob and packs: the others keep theirs.
  {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir_.path());
    ASSERT_TRUE(ws.use("phone"));
    // Record 3 is Bob. Deleting marks the record, and the pack below removes it, after which Carla
    // and Dirk move from records 4 and 5 to 3 and 4. An identity tied to the record number alone
    // would then be given to the wrong person.
    ws.current()->go_to(3);
    ws.current()->delete_record();
    ws.close_all();
  }
  ASSERT_EQ(db({"pack", path("phone"), path("phone.ntx")}).status, 0);
  const std::string exported = db({"export", path("phone"), "--vcard"}).out;
  EXPECT_EQ(identities(exported),
            (std::vector<std::string>{first[0], first[1], first[3], first[4]}));

  // Our own export imported twice: nothing added; a card changed elsewhere updates its
  // record.
  std::string changed = exported;
  // Both the display name and the structured name are changed, so the card stays consistent, while
  // its UID is left alone. Name and record now match by nothing but that UID.
  changed.replace(changed.find("FN:Carla Diaz"), 13, "FN:Carla Ortiz");
  changed.replace(changed.find("N:Diaz;Carla"), 12, "N:Ortiz;Carla");
  // The second round meets a table that already holds the change and must again add nothing.
  // Record 3 is Carla's place since the pack.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Ran r = import("phone", "ours.vcf", changed);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r.out, "Imported 4 records into phone.dbf (0 added, 4 updated")) << r.out;
    EXPECT_TRUE(has(r.out, "  record 3 updated from card 3 (line ")) << r.out;
  }
  EXPECT_EQ(csv("phone"),
            "FNAME,LNAME,PHONE_NO,EXT,COMPANY,ADDRESS,CITY,STATE,ZIP,SELECTED\r\n"
            "Ann,Smith, 215-555-1234,,,,,,,T\r\n"
            "Ann,Müller, 215-555-1234,12,\"Acme, Inc.\",1 Main St,Boston,MA,02134,T\r\n"
            "Carla,Ortiz,+49 30 123456,7,,,,,,T\r\n"
            "Dirk,Wolf,030 1234567,,,,,,,T\r\n");
  expect_sound("phone");
  // A phone's card of that UID, which does not say whether it is on the mailing list,
  // leaves the record's mailing flag as the desk set it.
  {
    // The flag is set to F through the library, as work at the desk would do, and the workspace is
    // closed before the program is run again. F is the telling value: a new record from a card
    // that is silent about the list gets T.
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir_.path());
    ASSERT_TRUE(ws.use("phone"));
    ws.current()->go_to(1);
    ASSERT_TRUE(ws.current()->put("SELECTED", Value::logical(false)).ok());
    ws.close_all();
  }
  ASSERT_EQ(import("phone", "phone.vcf",
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:from-the-phone-1\r\nFN:Ann Smith\r\n"
                   "TEL:215-555-9999\r\nEND:VCARD\r\n")
                .status,
            0);
  EXPECT_TRUE(has(csv("phone"), "\r\nAnn,Smith, 215-555-9999,,,,,,,F\r\n")) << csv("phone");
  // python3-vobject reads the same UIDs.
  std::string expected_uids;
  // The identity is cut at its first "=", which works because none of the names here contains one.
  for (const std::string& id : identities(exported)) expected_uids += id.substr(id.find('=') + 1) + "\n";
  EXPECT_EQ(peer({"uids", path("ours.vcf")}), expected_uids);
  const Ran dry = import("phone", "ours.vcf", changed, {"--dry-run"});
  EXPECT_TRUE(has(dry.out, "Would import 4 records into phone.dbf (0 added, 4 updated):\n"
                           "  card 1 (line 1) updates record 1:"))
      << dry.out;

  // Another program packs the table behind our back: the records are found by content.
  peer({"drop", path("phone.dbf"), "1"});
  // The records moved up by one while phone.uid was not touched, so going by record number would
  // hand Ann Smith's UID to Ann Müller. Carla's entry is put together from her new name and the
  // UID of the earlier export, because first[3] still carries the old name.
  EXPECT_EQ(identities(db({"export", path("phone"), "--vcard"}).out),
            (std::vector<std::string>{first[1], "Carla Ortiz=" + identities(exported)[2].substr(
                                                                   identities(exported)[2].find('=') + 1),
                                      first[4]}));
}

TEST_F(InterchangeTest, AppointmentsKeepTheirUidsAndDatesOfASeriesTheirRecurrenceIds) {
  // Seven records come from three events: three weekly dates, three days of the trip and one event
  // without a UID, which has to be given one.
  ASSERT_EQ(import("appt", "in.ics",
                   calendar("BEGIN:VEVENT\r\nUID:series\r\nDTSTART:20240105T100000\r\n"
                            "RRULE:FREQ=WEEKLY;COUNT=3\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nUID:trip\r\nDTSTART;VALUE=DATE:20240301\r\n"
                            "DTEND;VALUE=DATE:20240304\r\nSUMMARY:Trip\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nDTSTART:20240401T090000\r\nSUMMARY:No UID\r\n"
                            "END:VEVENT\r\n"))
                .status,
            0);
  EXPECT_EQ(csv("appt"),
            "DATE,TIME,BRIEF,COMMENTS\r\n"
            "2024-01-05,10:00,Weekly,\r\n"
            "2024-01-12,10:00,Weekly,\r\n"
            "2024-01-19,10:00,Weekly,\r\n"
            "2024-03-01,  :,Trip,day 1 of 3\r\n"
            "2024-03-02,  :,Trip,day 2 of 3\r\n"
            "2024-03-03,  :,Trip,day 3 of 3\r\n"
            "2024-04-01,09:00,No UID,\r\n");
  const std::string ours = db({"export", path("appt"), "--ical"}).out;
  const std::vector<std::string> first = identities(ours);
  // Each date of a series is exported as an event of its own, told apart by its RECURRENCE-ID,
  // while the three records of the trip are put together again. That makes 3 + 1 + 1.
  ASSERT_EQ(first.size(), 5u) << ours;  // the trip is one event of three days
  EXPECT_EQ(first[0], "Weekly@20240105=series");
  EXPECT_EQ(first[3], "Trip=trip");
  EXPECT_TRUE(has(ours, "DTEND;VALUE=DATE:20240304")) << ours;
  EXPECT_TRUE(has(ours, "DTSTART:20240105T150000Z")) << ours;  // 10:00 in New York

  // One date of the series deleted in the desk and the table packed by the calendar's own
  // way (a copy of the live records takes the table's place).
  {
    table::TableSettings settings;
    // Makes the workspace pass over records marked as deleted. append_from below then copies the
    // live ones alone, and that is what packs the table.
    settings.deleted = true;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir_.path());
    ASSERT_TRUE(ws.use("appt"));
    // Record 2 is the date of 12 January. The two others of the series must keep their UID and
    // their own RECURRENCE-IDs when the records after it move up.
    ws.current()->go_to(2);
    ws.current()->delete_record();
    ASSERT_TRUE(ws.copy_structure("TEMPAPPT"));
    // The copy is opened in a second work area, so that the first one, which holds appt, is left
    // as it is. Both are closed before replace_table puts the copy in the place of the original.
    ws.select(2);
    ASSERT_TRUE(ws.use("TEMPAPPT"));
    ws.append_from("appt");
    ws.close_all();
    ASSERT_TRUE(ws.replace_table("TEMPAPPT", "appt"));
  }
  const std::string again = db({"export", path("appt"), "--ical"}).out;
  EXPECT_EQ(identities(again),
            (std::vector<std::string>{first[0], first[2], first[3], first[4]}));
  // Six records remain of the seven. Importing them twice must update the same six both times; a
  // date of the series that was not recognised would show as added.
  for (int round = 0; round < 2; ++round) {
    const Ran r = import("appt", "ours.ics", again);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r.out, "Imported 6 records into appt.dbf (0 added, 6 updated")) << r.out;
  }
  EXPECT_EQ(identities(db({"export", path("appt"), "--ical"}).out), identities(again));
  expect_sound("appt");
  // python3-icalendar reads the same UIDs.
  std::string expected_uids;
  for (const std::string& id : identities(again)) expected_uids += id.substr(id.find('=') + 1) + "\n";
  EXPECT_EQ(peer({"uids", path("ours.ics")}), expected_uids);
}

TEST_F(InterchangeTest, ExportWritesNothingOurImportRefuses) {
  // Contacts without a name are the doubtful ones: the export has to write a card for the second
  // and third that the import will accept, and must write none for the first, which holds nothing
  // but its flag.
  ASSERT_EQ(import("phone", "in.csv",
                   "FNAME,LNAME,PHONE_NO,ZIP,SELECTED\n"
                   ",,,,T\n"                   // the desk's Add left empty
                   ",, 215-555-1234,,T\n"      // a number and no name
                   ",,,02134,F\n")             // a ZIP alone
                .status,
            0);
  const Ran cards = db({"export", path("phone"), "--vcard"});
  EXPECT_EQ(cards.status, 0);
  EXPECT_TRUE(has(cards.out, "record 1 is an empty contact and is left out")) << cards.out;
  make("copy", kPhoneFields, "lname+fname");
  // The output of db includes standard error, so the note about record 1 is mixed in. The cut goes
  // from the first BEGIN:VCARD through the last END:VCARD, and 11 is the length of that line with
  // its CR LF. The note must not fall between two cards.
  const std::size_t begin = cards.out.find("BEGIN:VCARD");
  const std::size_t end = cards.out.rfind("END:VCARD\r\n") + 11;
  dir_.write("out.vcf", cards.out.substr(begin, end - begin));  // less the note
  const Ran r = db({"import", path("copy"), path("out.vcf")});
  EXPECT_EQ(r.status, 0) << r.out;
  // Two records and not three: the empty contact is gone, and the other two come back in full, the
  // ZIP by itself included.
  EXPECT_EQ(csv("copy"),
            "FNAME,LNAME,PHONE_NO,EXT,COMPANY,ADDRESS,CITY,STATE,ZIP,SELECTED\r\n"
            ",, 215-555-1234,,,,,,,T\r\n"
            ",,,,,,,,02134,F\r\n");

  // A TIME the desk's form would never take is refused by the import and, stored by
  // another program, left out of the export with a failure.
  const Ran bad = import("appt", "bad.csv", "DATE,TIME,BRIEF\n2024-01-05,25:99,A\n"
                                            "2024-01-05,ab:cd,B\n2024-01-05,9:30,C\n");
  // One run names all three bad times, so the check does not stop at the first. 9:30 is refused
  // for its form, as a time needs two digits for the hour to fill the field.
  EXPECT_EQ(bad.status, 1);
  for (const char* t : {"25:99", "ab:cd", "9:30"})
    EXPECT_TRUE(has(bad.out, std::string("TIME: \"") + t + "\" is not a time of day")) << bad.out;
  {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir_.path());
    ASSERT_TRUE(ws.use("appt"));
    table::Table& t = *ws.current();
    // Written through the library, which does not apply the import's check of times, so the table
    // holds what another program might have stored there. The good 10:30 follows the bad one to
    // show that the export goes on after it.
    for (const char* time : {"25:99", "10:30"}) {
      ASSERT_TRUE(t.append_blank());
      ASSERT_TRUE(t.put("DATE", Value::date(*Date::from_ymd(2024, 1, 5))).ok());
      ASSERT_TRUE(t.put("TIME", Value::character(time)).ok());
      ASSERT_TRUE(t.put("BRIEF", Value::character(time)).ok());
    }
    ws.close_all();
  }
  const Ran events = db({"export", path("appt"), "--ical"});
  // An appointment left out as unreadable makes the export fail with 1, although the rest is
  // written. An empty contact, above, is just a note with status 0.
  EXPECT_EQ(events.status, 1);
  EXPECT_TRUE(has(events.out, "record 1: the time \"25:99\" is not a time of day")) << events.out;
  EXPECT_FALSE(has(events.out, "T013900")) << events.out;
  // The good appointment is still exported: 10:30 in New York in January is 15:30 UTC.
  EXPECT_TRUE(has(events.out, "DTSTART:20240105T153000Z")) << events.out;
}

// ---------------------------------------------------------------------------------------
// Programs no one here wrote

TEST_F(InterchangeTest, AbookAndVobjectTakeOurCardsAndWeTakeAbooks) {
  ASSERT_EQ(import("phone", "in.vcf", kCards).status, 0);
  dir_.write("ours.vcf", db({"export", path("phone"), "--vcard"}).out);
  // The script prints one line for each card as python3-vobject understands it, so escapes, the
  // extension in the TEL text and the mailing property are judged by a reader that shares no code
  // with vortel-db.
  EXPECT_EQ(peer({"vcard", path("ours.vcf")}),
            "FN=Ann Müller N=Müller;Ann ORG=Acme, Inc. TEL=215-555-1234 ext. 12 work,voice "
            "ADR=1 Main St;Boston;MA;02134 MAILING=TRUE\n"
            "FN=Bob Zürich N=Zürich;Bob TEL=555-867-5309 work,voice MAILING=FALSE\n"
            "FN=Carla Diaz N=Diaz;Carla TEL=+49 30 123456 ext. 7 work,voice MAILING=TRUE\n"
            "FN=Dirk Wolf N=Wolf;Dirk TEL=030 1234567 work,voice MAILING=TRUE\n");
  // "-" makes abook write to standard output, which run returns. That our number arrives as
  // workphone shows that the TYPE of the TEL line was understood.
  const std::string book = run({"abook", "--convert", "--informat", "vcard", "--infile",
                                path("ours.vcf"), "--outformat", "abook", "--outfile", "-"});
  EXPECT_TRUE(has(book,
                  "name=Ann Müller\naddress=1 Main St\ncity=Boston\nstate=MA\nzip=02134\n"
                  "workphone=215-555-1234 ext. 12\n"))
      << book;
  EXPECT_TRUE(has(book, "name=Carla Diaz\nworkphone=+49 30 123456 ext. 7\n")) << book;

  // abook's own vCards (no VERSION, a home number before the work one).
  dir_.write("book",
             "[format]\nprogram=abook\nversion=0.6.1\n\n"
             "[0]\nname=Dora Jäger\nemail=dora@example.org\naddress=9 Elm St\ncity=Salem\n"
             "state=OR\nzip=97301\nphone=(503) 555-0100\nworkphone=503-555-0199\n\n"
             "[1]\nname=Eli Stone\nmobile=+1 415 555 0142\n");
  // The way round: abook turns its own address book into vCards, which are then imported into a
  // new table.
  dir_.write("abook.vcf", run({"abook", "--convert", "--informat", "abook", "--infile",
                               path("book"), "--outformat", "vcard", "--outfile", "-"}));
  make("theirs", kPhoneFields, "lname+fname");
  const Ran r = db({"import", path("theirs"), path("abook.vcf")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "telephone numbers left out (the directory keeps one): (503) 555-0100"))
      << r.out;
  // Dora's work number is taken although her home number comes first, and Eli's mobile is taken
  // because he has no other. His +1 is dropped and the number put into the form the directory
  // uses.
  EXPECT_EQ(csv("theirs"),
            "FNAME,LNAME,PHONE_NO,EXT,COMPANY,ADDRESS,CITY,STATE,ZIP,SELECTED\r\n"
            "Dora,Jäger, 503-555-0199,,,9 Elm St,Salem,OR,97301,T\r\n"
            "Eli,Stone, 415-555-0142,,,,,,,T\r\n");
  expect_sound("theirs");
}

TEST_F(InterchangeTest, CalcurseAndIcalendarTakeOurEventsAndWeTakeCalcurses) {
  ASSERT_EQ(import("appt", "in.ics",
                   calendar("BEGIN:VEVENT\r\nUID:w\r\nDTSTAMP:20240101T000000Z\r\n"
                            "DTSTART;TZID=Europe/Berlin:20240105T100000\r\n"
                            "RRULE:FREQ=WEEKLY;COUNT=2\r\nSUMMARY:Weekly\r\n"
                            "DESCRIPTION:Line one\\nLine two\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nUID:h\r\nDTSTAMP:20240101T000000Z\r\n"
                            "DTSTART;VALUE=DATE:20240301\r\nSUMMARY:Holiday\r\nEND:VEVENT\r\n"))
                .status,
            0);
  const std::string ours = db({"export", path("appt"), "--ical"}).out;
  dir_.write("ours.ics", ours);
  const std::string events = peer({"ical", path("ours.ics")});
  // 10:00 in Berlin was stored as 04:00 in New York and leaves as 09:00 UTC, so the moment
  // survived both changes of clock. The series comes out as separate events, each with a
  // RECURRENCE-ID, and the all-day event as a plain date without a zone.
  EXPECT_EQ(events,
            "UID=w RECURRENCE-ID=2024-01-05T09:00:00+00:00 DTSTART=2024-01-05T09:00:00+00:00 "
            "SUMMARY=\"Weekly\" DESCRIPTION=\"Line one\\nLine two\"\n"
            "UID=w RECURRENCE-ID=2024-01-12T09:00:00+00:00 DTSTART=2024-01-12T09:00:00+00:00 "
            "SUMMARY=\"Weekly\" DESCRIPTION=\"Line one\\nLine two\"\n"
            "UID=h DTSTART=2024-03-01 SUMMARY=\"Holiday\"\n");
  // The same UIDs when exported again.
  dir_.write("again.ics", db({"export", path("appt"), "--ical"}).out);
  EXPECT_EQ(peer({"ical", path("again.ics")}), events);

  // Into calcurse and out of it again: the same records here.
  std::filesystem::create_directory(path("cc"));
  // -D gives calcurse a data directory of the test's own. Its report counts the two weekly dates
  // as appointments with a time and the holiday as an event, with nothing skipped.
  const std::string report = run({"calcurse", "-D", path("cc"), "-i", path("ours.ics")});
  EXPECT_TRUE(has(report, "2 apps / 1 event / 0 todos / 0 skipped")) << report;
  dir_.write("theirs.ics", run({"calcurse", "-D", path("cc"), "-xical"}));
  make("theirs", kApptFields, "DTOS(DATE)+TIME");
  const Ran r = db({"import", path("theirs"), path("theirs.ics")});
  EXPECT_EQ(r.status, 0) << r.out;
  // Sorting takes away the one difference allowed, the order of the records. Dates, hours,
  // summaries and comments must still agree exactly.
  EXPECT_EQ(sorted_records(csv("theirs")), sorted_records(csv("appt")));
  expect_sound("theirs");
  // Ours imported into an empty table: the same records again.
  make("copy", kApptFields, "DTOS(DATE)+TIME");
  EXPECT_EQ(db({"import", path("copy"), path("ours.ics")}).status, 0);
  EXPECT_EQ(csv("copy"), csv("appt"));
}

TEST_F(InterchangeTest, BadEventsAreRefusedWithNothingWritten) {
  // One copy serves for all cases, since none of them may change the table.
  const std::string before = dir_.read("appt.dbf");
  const struct {
    std::string content;
    const char* says;
  } cases[] = {
      {calendar("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20240101T100000\r\nSUMMARY:A\r\nEND:VEVENT\r\n"
                "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:No start\r\nEND:VEVENT\r\n"),
       "event 2 (line 24): the event has no DTSTART"},
      {calendar("BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20240101T100000\r\n"
                "RRULE:FREQ=MINUTELY\r\nSUMMARY:Often\r\nEND:VEVENT\r\n"),
       "event 1 (line 19): the event repeats more than 100000 times"},
      {calendar([] {
         std::string events;
         for (int i = 0; i < 3; ++i)
           events += "BEGIN:VEVENT\r\nUID:f" + std::to_string(i) +
                     "\r\nDTSTART:20240101T100000\r\nRRULE:FREQ=MINUTELY;COUNT=99999\r\n"
                     "SUMMARY:Often\r\nEND:VEVENT\r\n";
         return events;
       }()),
       "event 3 (line 31): the events repeat more than 200000 times in all"},
      // Every day of an event of several days counts: a monthly event of a year's length
      // since the year 24 would make millions of appointments.
      {calendar("BEGIN:VEVENT\r\nUID:l\r\nDTSTART:00240331T023000\r\n"
                "DTEND:00250331T010000\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=-1\r\n"
                "SUMMARY:Long\r\nEND:VEVENT\r\n"),
       "event 1 (line 19): the events repeat more than 200000 times in all"},
      {calendar("BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20240101T100000\r\n"
                "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\nSUMMARY:Never\r\nEND:VEVENT\r\n"),
       "event 1 (line 19): a rule repeating by the second on chosen seconds"},
      {"BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n", "BEGIN:VCALENDAR expected"},
      {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n", "no events in the file"},
  };
  for (const auto& c : cases) {
    // The expected message serves as the trace because it tells the cases apart better than their
    // contents.
    SCOPED_TRACE(c.says);
    const Ran r = import("appt", "bad.ics", c.content);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.out, c.says)) << r.out;
    EXPECT_EQ(dir_.read("appt.dbf"), before);
  }
}

// ---------------------------------------------------------------------------------------
// Code pages of tables other programs wrote

TEST_F(InterchangeTest, TablesOfOtherProgramsListInTheirCodePage) {
  dir_.write("in.csv", "NAME,CITY\nMüller,Zürich\nÑandú,Málaga\n");
  // ogr2ogr writes a table from the CSV, once with its default encoding and once in UTF-8. The
  // second names its encoding in a .cpg file beside the table, which is where vortel-db must look
  // for it.
  run({"ogr2ogr", "-f", "ESRI Shapefile", path("gdal.dbf"), path("in.csv")});
  run({"ogr2ogr", "-f", "ESRI Shapefile", path("gdalu.dbf"), path("in.csv"), "-lco",
       "ENCODING=UTF-8"});
  for (const char* cp : {"cp437", "cp850", "cp1252"})
    peer({"table", path(std::string("py") + cp + ".dbf"), cp});
  // The same two rows are stored in five tables under different code pages. info must name the
  // page and also where it learned it, from the mark in the header or from the .cpg file, so a
  // right answer for a wrong reason does not pass.
  const struct {
    const char* table;
    const char* page;
  } cases[] = {{"gdal", "Code page   1252 (the table's language mark 0x57)"},
               {"gdalu", "Code page   UTF-8 (named by gdalu.cpg beside the table)"},
               {"pycp437", "Code page   437 (the table's language mark 0x01)"},
               {"pycp850", "Code page   850 (the table's language mark 0x02)"},
               {"pycp1252", "Code page   1252 (the table's language mark 0x03)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // Naming the fields keeps the comparison to the two columns the tables have in common. The
    // text expected is the same for all five, since the export is UTF-8 whatever the table holds.
    EXPECT_EQ(db({"export", path(c.table), "--csv", "--fields", "NAME,CITY"}).out,
              "NAME,CITY\r\nMüller,Zürich\r\nÑandú,Málaga\r\n");
    EXPECT_TRUE(has(db({"info", path(c.table)}).out, c.page));
  }

  // Written back in the table's own code page, which their reader then reads.
  dir_.write("more.csv", "NAME,CITY\nPreis 5 €,Köln\n");
  // The euro sign can be stored in code page 1252 but not in 437, so this import succeeds only if
  // the table's own page is used for writing as well as reading.
  EXPECT_EQ(db({"import", path("gdal"), path("more.csv"), "--ignore-extra"}).status, 0);
  EXPECT_EQ(peer({"read", path("gdal.dbf")}),
            "NAME=\"Müller\" CITY=\"Zürich\"\nNAME=\"Ñandú\" CITY=\"Málaga\"\n"
            "NAME=\"Preis 5 €\" CITY=\"Köln\"\n");
  // The mark must survive the import; with another one the bytes just written would be read as
  // other characters.
  EXPECT_TRUE(has(db({"info", path("gdal")}).out, "Code page   1252 (the table's language mark 0x57)"));
  dir_.write("bad.csv", "NAME\nŁódź\n");
  // Code page 850 has no Ł. The import must refuse it and name both the character and the page,
  // and not put a similar letter in its place.
  const Ran refused = db({"import", path("pycp850"), path("bad.csv")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(has(refused.out, "the character \"Ł\" (U+0141) cannot be stored in code page 850"))
      << refused.out;
}

TEST_F(InterchangeTest, DbaseFourMarksNamesInTheirCaseAndTheCodePageAWriteMustKeep) {
  // dBASE IV's Danish driver 0x08 is code page 865, not 437.
  peer({"table", path("dk.dbf"), "cp865"});
  {
    // Opened for reading and writing together, because opening for writing alone would empty the
    // file. Byte 29 of the header is the language mark. The field descriptions start at byte 32
    // and take 32 bytes each, beginning with the name, so the second is at 64. The inner block
    // closes the stream, and with that writes the changes, before the next program reads the
    // table.
    std::fstream f(path("dk.dbf"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(29);
    f.put('\x08');
    // Another program's field names in lower case ("name", "city").
    f.seekp(32);
    f.write("name", 4);
    f.seekp(64);
    f.write("city", 4);
  }
  EXPECT_EQ(db({"export", path("dk"), "--csv"}).out,
            "NAME,CITY\r\nMüller,Zürich\r\nÑandú,Málaga\r\n");
  // The CSV header above shows the names in capitals, while info shows them as they stand in the
  // file.
  const Ran info = db({"info", path("dk")});
  EXPECT_TRUE(has(info.out, "Code page   865 (the table's language mark 0x08)")) << info.out;
  EXPECT_TRUE(has(info.out, "name        C")) << info.out;

  // --encoding against the table's own mark: read as asked, never written.
  const std::string before = dir_.read("dk.dbf");
  // ø is in code page 865 but not in 437, so the import further down also proves that the mark
  // 0x08 is read as 865.
  dir_.write("more.csv", "name,city\nSøren,Ærø\n");
  Ran r = db({"--encoding", "1252", "import", path("dk"), path("more.csv")});
  // Status 2, because the option and the table contradict each other and the contents of more.csv
  // do not come into it. Writing 1252 bytes under a mark for 865 would leave a table with two code
  // pages in it.
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(has(r.out, "--encoding 1252 contradicts the code page 865 that dk.dbf's mark 0x08 "
                         "names: nothing was imported"))
      << r.out;
  EXPECT_EQ(dir_.read("dk.dbf"), before);

  // An import and a pack rewrite the table: its names keep their case for the readers
  // that match them so.
  r = db({"import", path("dk"), path("more.csv")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(db({"pack", path("dk")}).status, 0);
  // The same offsets that were written by hand above: the names must still be in lower case after
  // two rewrites of the table.
  EXPECT_EQ(dir_.read("dk.dbf").substr(32, 4), "name");
  EXPECT_EQ(dir_.read("dk.dbf").substr(64, 4), "city");
  EXPECT_EQ(peer({"read", path("dk.dbf")}),
            "name=\"Müller\" city=\"Zürich\"\nname=\"Ñandú\" city=\"Málaga\"\n"
            "name=\"Søren\" city=\"Ærø\"\n");

  // Many writers leave out the 0x1A after the last record: a note of check, no problem.
  std::string bytes = dir_.read("dk.dbf");
  // Makes sure the last byte is the end mark before it is taken off. Were it missing already, the
  // next line would cut into the last record.
  ASSERT_EQ(bytes.back(), '\x1A');
  bytes.pop_back();
  dir_.write("dk.dbf", bytes);
  const Ran check = db({"check", path("dk")});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_TRUE(has(check.out, "note: dk.dbf: no end-of-file mark")) << check.out;
}

TEST_F(InterchangeTest, AnUnknownMarkIsANoteAndTheEncodingCanBeGiven) {
  // UTF-8 text under mark 0, as LibreOffice writes it: code page 437 unless told.
  {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 10, 0}};
    ASSERT_TRUE(ws.create(path("lo"), fields));
    ASSERT_TRUE(ws.current()->append_blank());
    // Stores the bytes as given, so that UTF-8 gets into a table whose own code page is 437. An
    // ordinary put of text is not used, since the point is to have bytes that do not match the
    // table's page.
    ASSERT_TRUE(ws.current()->put_stored(0, "M\xC3\xBCller").ok());
    ws.close_all();
  }
  // Sets the language mark, byte 29 of the header, to a value vortel-db knows no code page for.
  // The stream has no name and is closed at the end of this statement, so the next command sees
  // the changed file.
  std::fstream(path("lo.dbf"), std::ios::in | std::ios::out | std::ios::binary)
      .seekp(29)
      .put('\x9A');
  // The two bytes of the UTF-8 ü, C3 and BC, are ├ and ╝ in code page 437, which shows that the
  // text is read as 437 when nothing else is said.
  EXPECT_EQ(db({"list", path("lo")}).out, "Record# NAME\n      1 M├╝ller\n");
  // The option is accepted after the command and before it, with a blank or an equals sign, and
  // the name of the encoding with or without its hyphen and in either case.
  EXPECT_EQ(db({"list", path("lo"), "--encoding", "UTF-8"}).out, "Record# NAME\n      1 Müller\n");
  EXPECT_EQ(db({"--encoding=utf8", "list", path("lo")}).out, "Record# NAME\n      1 Müller\n");
  const Ran info = db({"info", path("lo")});
  EXPECT_TRUE(has(info.out, "Code page   437 (the table's language mark 0x9A names no code page known here: "
                  "read as 437)\n"))
      << info.out;
  const Ran check = db({"check", path("lo")});
  EXPECT_EQ(check.status, 0) << check.out;
  // check succeeds and prints nothing here; the unknown mark is reported by info.
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(db({"list", path("lo"), "--encoding", "EBCDIC"}).status, 2);
  // An import read in the code page given leaves the mark as it was.
  dir_.write("more.csv", "NAME\nZoë\n");
  // Here --encoding is allowed to govern an import, unlike the case of dk.dbf above: a mark that
  // names no known page cannot contradict it.
  EXPECT_EQ(db({"--encoding", "UTF-8", "import", path("lo"), path("more.csv")}).status, 0);
  EXPECT_EQ(db({"list", path("lo"), "--encoding", "UTF-8"}).out,
            "Record# NAME\n      1 Müller\n      2 Zoë\n");
  EXPECT_TRUE(has(db({"info", path("lo")}).out, "(the table's language mark 0x9A names no code page known here"));
}

}  // namespace
}  // namespace vortel
