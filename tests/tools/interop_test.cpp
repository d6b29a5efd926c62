// Tables and memo files shared with other dBASE readers: Debian's python3-dbf and
// python3-dbfread read what the engine writes (every field type, several memos, deleted
// records, code page 437 text), and the engine reads what python3-dbf writes, through
// vortel-db. The Python side is in tests/interop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/core/cp437.h"
#include "platform/core/value.h"
#include "platform/files/env.h"
#include "platform/table/table_error.h"
#include "platform/table/workspace.h"
#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel {
namespace {

using testing::program_path;
using testing::run_command;

// Debian installs the two packages for the system interpreter, so the path is absolute; another
// python3 earlier in PATH might not find the modules.
constexpr const char* kPython = "/usr/bin/python3";

// VORTEL_SOURCE_DIR wins when it is set. Otherwise the directory comes from the path this source
// was compiled under: tests/tools/interop_test.cpp, up two levels to tests, then interop. A
// relative __FILE__ therefore works only from the matching working directory.
std::string interop_dir() {
  if (const char* source = std::getenv("VORTEL_SOURCE_DIR")) {
    return std::string(source) + "/tests/interop";
  }
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "interop").string();
}

// The memo the Python side writes too: forty lines, four blocks of the memo file.
std::string long_memo() {
  std::string text;
  // Each line comes to 40 bytes with its CR LF, so the buffer has room to spare. Forty of them
  // make 1600 bytes, just over the 1536 that three 512-byte blocks hold.
  char line[64];
  for (int n = 0; n < 40; ++n) {
    std::snprintf(line, sizeof line, "line %03d of a memo longer than a block\r\n", n);
    text += line;
  }
  return text;
}

// Text as read_table.py shows it (a JSON string).
std::string json(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// GoogleTest builds a new fixture for each test, so each one starts with its own directory and
// makes its own tables there. Scripts are given names with .dbf, while the engine and vortel-db
// get the bare name.
class InteropTest : public ::testing::Test {
 protected:
  std::string path(std::string_view name) const { return dir_.file(name); }

  // A failing script is recorded with EXPECT and its output is still returned, so the caller's
  // comparison also shows what was printed.
  std::string python(const std::string& script, std::vector<std::string> args) {
    args.insert(args.begin(), {kPython, interop_dir() + "/" + script});
    int status = -1;
    std::string out = run_command(args, &status);
    EXPECT_EQ(status, 0) << script << " failed";
    return out;
  }

  // The command name must come first in args: after the insert it is args[1], which labels a
  // failure. What comes back is standard output alone; warnings that vortel-db sends to standard
  // error are not in it.
  std::string db(std::vector<std::string> args, int expected_status = 0) {
    args.insert(args.begin(), program_path("vortel-db"));
    int status = -1;
    std::string out = run_command(args, &status);
    EXPECT_EQ(status, expected_status) << args[1];
    return out;
  }

  // The engine's table: every field type, a deleted record, a memo that spans blocks,
  // an empty one and one written twice (the second text in new blocks).
  void write_ours() {
    // The ASSERT macros leave the function with a plain return, so this helper has to stay void.
    // The order of the records matters as well: ours_as_read() lists the same four, and the tests
    // rely on their numbers.
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 12, 0}, {"AGE", 'N', 5, 1},
                                                  {"BAL", 'N', 10, 2},  {"BORN", 'D', 8, 0},
                                                  {"OK", 'L', 1, 0},    {"NOTE", 'M', 10, 0}};
    ASSERT_TRUE(ws.create(path("ours"), fields));
    table::Table& t = *ws.current();
    // Literals in this source are UTF-8 and the table holds code page 437, so text has to be
    // converted first. Its characters must exist in that page, as ü, ß, the box lines and the
    // shades do. long_memo() is plain ASCII and goes in unconverted.
    auto text = [](const char* utf8) { return Value::character(cp437::from_utf8(utf8)); };
    // The result of from_ymd is dereferenced unchecked, so pass only dates that exist.
    auto date = [](int y, int m, int d) { return Value::date(*Date::from_ymd(y, m, d)); };

    ASSERT_TRUE(t.append_blank());
    ASSERT_TRUE(t.put("NAME", text("Müller")).ok());
    ASSERT_TRUE(t.put("AGE", Value::number(42.5, 1)).ok());
    ASSERT_TRUE(t.put("BAL", Value::number(-1234.56, 2)).ok());
    ASSERT_TRUE(t.put("BORN", date(1961, 10, 7)).ok());
    ASSERT_TRUE(t.put("OK", Value::logical(true)).ok());
    ASSERT_TRUE(t.put("NOTE", text("Straße ╔═╗\r\nzweite Zeile")).ok());

    ASSERT_TRUE(t.append_blank());
    ASSERT_TRUE(t.put("NAME", text("O'Brien")).ok());
    // AGE has one decimal, so this -3 is read back as -3.0. BAL, BORN and OK are never put in this
    // record and stay blank, which the readers show as None.
    ASSERT_TRUE(t.put("AGE", Value::number(-3)).ok());
    ASSERT_TRUE(t.put("NOTE", Value::character(long_memo())).ok());

    ASSERT_TRUE(t.append_blank());
    ASSERT_TRUE(t.put("NAME", text("Gone")).ok());
    ASSERT_TRUE(t.put("NOTE", text("deleted memo")).ok());
    // This only marks the record. It stays in the file as number 3, and the readers show it with a
    // leading "*", until a pack removes it.
    t.delete_record();

    ASSERT_TRUE(t.append_blank());
    ASSERT_TRUE(t.put("NAME", text("Ann")).ok());
    ASSERT_TRUE(t.put("OK", Value::logical(false)).ok());
    ASSERT_TRUE(t.put("NOTE", text("first text")).ok());
    // The commit comes between the two puts so that the second text replaces a memo already
    // written, not one still pending.
    t.commit();
    ASSERT_TRUE(t.put("NOTE", text("second text, ░▒▓")).ok());
    // Closed here because other processes open the files next.
    ws.close_all();
  }

  std::vector<std::string> ours_as_read() const {
    // Each row starts with the deletion mark, a space or "*", followed by the fields in table
    // order. Keep the rows in step with write_ours().
    return {
        " NAME=\"Müller\" AGE=42.5 BAL=-1234.56 BORN=1961-10-07 OK=T NOTE=" +
            json("Straße ╔═╗\r\nzweite Zeile"),
        " NAME=\"O'Brien\" AGE=-3.0 BAL=None BORN=None OK=None NOTE=" + json(long_memo()),
        "*NAME=\"Gone\" AGE=None BAL=None BORN=None OK=None NOTE=\"deleted memo\"",
        " NAME=\"Ann\" AGE=None BAL=None BORN=None OK=F NOTE=\"second text, ░▒▓\"",
    };
  }

  static std::string lines(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& line : v) out += line + "\n";
    return out;
  }

  testing::TempDir dir_;
};

TEST_F(InteropTest, TheyReadOurTablesAndMemos) {
  write_ours();
  for (const char* reader : {"dbfread", "dbf"}) {
    SCOPED_TRACE(reader);
    EXPECT_EQ(python("read_table.py", {reader, path("ours.dbf")}), lines(ours_as_read()));
  }
  // Packing rewrites the records and the memo file.
  db({"pack", path("ours")});
  std::vector<std::string> packed = ours_as_read();
  // Index 2 is "Gone", the one record marked deleted. The other three must come through the pack
  // with their fields and memos unchanged.
  packed.erase(packed.begin() + 2);
  for (const char* reader : {"dbfread", "dbf"}) {
    SCOPED_TRACE(std::string(reader) + " after pack");
    EXPECT_EQ(python("read_table.py", {reader, path("ours.dbf")}), lines(packed));
  }
}

TEST_F(InteropTest, WeReadTheirTablesAndMemos) {
  python("write_table.py", {"create", path("theirs.dbf")});
  std::string memo = long_memo();
  // The name is given in capitals though the file is theirs.dbf, so the lookup must ignore case.
  // In the CSV only values with a comma or a line break are quoted, records end in CR LF, and
  // blank dates, logicals and memos are empty. Gone is listed because of --deleted.
  EXPECT_EQ(db({"list", path("THEIRS"), "--csv", "--deleted"}),
            "NAME,CITY,AGE,BAL,BORN,ACTIVE,NOTES\r\n"
            "Müller,Köln,42,-1234.50,1983-04-05,T,\"Straße ╔═╗\r\nzweite Zeile\"\r\n"
            "\"O'Brien, Pat\",BOSTON,7,0.00,,F,\"" +
                memo +
                "\"\r\n"
                "Gone,NOWHERE,99,1.00,2001-01-01,,deleted memo\r\n"
                "Ann,AUSTIN,30,12.25,1995-12-31,T,\r\n");
  // Deleted records are not counted: four in the file, one marked, leaves 3.
  EXPECT_EQ(db({"count", path("theirs")}), "3\n");
  const std::string info = db({"info", path("theirs")});
  EXPECT_NE(info.find("Records     4 (1 marked deleted)\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Memo file   theirs.dbt\n"), std::string::npos) << info;
  // With nothing to report, check prints nothing and exits with 0.
  EXPECT_EQ(db({"check", path("theirs")}), "");

  // Indexed, sought and packed here, the table is still theirs to read.
  db({"index", path("theirs"), "UPPER(NAME)", path("names")});
  // Part of a key is enough: "O'B" matches the start of "O'BRIEN, PAT", and the answer is the
  // record number.
  EXPECT_EQ(db({"seek", path("theirs"), path("names"), "O'B"}), "2\n");
  EXPECT_EQ(db({"pack", path("theirs"), path("names")}), "Kept 3 records, removed 1\n");
  // Ann was record 4 and moves up to 3 when Gone is removed. The answer is right only if pack also
  // brought the index it was given up to date.
  EXPECT_EQ(db({"seek", path("theirs"), path("names"), "ANN"}), "3\n");
  for (const char* reader : {"dbfread", "dbf"}) {
    SCOPED_TRACE(reader);
    EXPECT_EQ(python("read_table.py", {reader, path("theirs.dbf")}),
              lines({" NAME=\"Müller\" CITY=\"Köln\" AGE=42 BAL=-1234.50 BORN=1983-04-05 "
                     "ACTIVE=T NOTES=" +
                         json("Straße ╔═╗\r\nzweite Zeile"),
                     " NAME=\"O'Brien, Pat\" CITY=\"BOSTON\" AGE=7 BAL=0.00 BORN=None ACTIVE=F "
                     "NOTES=" +
                         json(memo),
                     " NAME=\"Ann\" CITY=\"AUSTIN\" AGE=30 BAL=12.25 BORN=1995-12-31 ACTIVE=T "
                     "NOTES=\"\""}));
  }
}

// Both write memos into one file: each appends after the other's blocks.
TEST_F(InteropTest, MemosAddedInTurnByThemAndByUs) {
  write_ours();
  // Adds Zoë, with a memo, and Yves, without one, as records 5 and 6.
  python("write_table.py", {"append", path("ours.dbf")});
  {
    // The workspace lives in its own block so that it is closed and gone before vortel-db and the
    // Python readers open the table.
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ASSERT_TRUE(ws.use(path("ours")));
    table::Table& t = *ws.current();
    ASSERT_TRUE(t.append_blank());
    ASSERT_TRUE(t.put("NAME", Value::character("Xia")).ok());
    ASSERT_TRUE(t.put("NOTE", Value::character("ours again")).ok());
    ws.close_all();
  }
  // No --deleted this time, so Gone is absent here, while the Python readers below still show it.
  // The earlier memos are compared too, since an append at the wrong block would overwrite one of
  // them.
  EXPECT_EQ(db({"list", path("ours"), "--csv", "--fields", "NAME,NOTE"}),
            "NAME,NOTE\r\n"
            "Müller,\"Straße ╔═╗\r\nzweite Zeile\"\r\n"
            "O'Brien,\"" +
                long_memo() +
                "\"\r\n"
                "Ann,\"second text, ░▒▓\"\r\n"
                "Zoë,added by python3-dbf ░▒▓\r\n"
                "Yves,\r\n"
                "Xia,ours again\r\n");
  EXPECT_EQ(db({"check", path("ours")}), "");
  std::vector<std::string> expected = ours_as_read();
  expected.push_back(
      " NAME=\"Zoë\" AGE=None BAL=None BORN=None OK=None NOTE=\"added by python3-dbf ░▒▓\"");
  expected.push_back(" NAME=\"Yves\" AGE=None BAL=None BORN=None OK=None NOTE=\"\"");
  expected.push_back(" NAME=\"Xia\" AGE=None BAL=None BORN=None OK=None NOTE=\"ours again\"");
  for (const char* reader : {"dbfread", "dbf"}) {
    SCOPED_TRACE(reader);
    EXPECT_EQ(python("read_table.py", {reader, path("ours.dbf")}), lines(expected));
  }
}

// python3-dbf changes the table and leaves our index alone: the seek after it finds
// the index out of step, rebuilds it and answers from the table as it is.
TEST_F(InteropTest, OurIndexAfterTheyAppendAndChangeKeys) {
  write_ours();
  // The index is built over four records, before the other writer adds two more.
  db({"index", path("ours"), "NAME", path("names")});
  python("write_table.py", {"append", path("ours.dbf")});
  // Yves is the second record appended after our four, hence 6.
  EXPECT_EQ(db({"seek", path("ours"), path("names"), "Yves"}), "6\n");
  // Record 1 changes from Müller to Zed. The number of records stays the same, so a comparison of
  // counts alone would not show that the index is stale.
  python("write_table.py", {"rename", path("ours.dbf")});
  EXPECT_EQ(db({"seek", path("ours"), path("names"), "Zed"}), "1\n");
  // The old key must be gone as well: exit status 1 is how seek reports that nothing was found.
  db({"seek", path("ours"), path("names"), "Müller"}, 1);
  EXPECT_EQ(db({"check", path("ours"), path("names")}), "");
}

// The language driver marks that dBASE IV and 5, FoxPro and the GDAL writers put in
// byte 29, with the code page each stands for (the published table), and their text read
// as Python's codecs read it. The marks of pages not held here are read as 437 and said so.
TEST(CodePageMarks, EveryMarkOfAPageWeHoldDecodesAsPythonsCodecDoes) {
  const std::map<int, std::string> published = {
      {0x01, "cp437"},  {0x02, "cp850"},  {0x03, "cp1252"}, {0x08, "cp865"},  {0x09, "cp437"},
      {0x0A, "cp850"},  {0x0B, "cp437"},  {0x0D, "cp437"},  {0x0E, "cp850"},  {0x0F, "cp437"},
      {0x10, "cp850"},  {0x11, "cp437"},  {0x12, "cp850"},  {0x14, "cp850"},  {0x15, "cp437"},
      {0x16, "cp850"},  {0x17, "cp865"},  {0x18, "cp437"},  {0x19, "cp437"},  {0x1A, "cp850"},
      {0x1B, "cp437"},  {0x1D, "cp850"},  {0x1F, "cp852"},  {0x22, "cp852"},  {0x23, "cp852"},
      {0x25, "cp850"},  {0x26, "cp866"},  {0x37, "cp850"},  {0x40, "cp852"},  {0x57, "cp1252"},
      {0x58, "cp1252"}, {0x59, "cp1252"}, {0x64, "cp852"},  {0x65, "cp866"},  {0x66, "cp865"},
      {0x87, "cp852"},  {0xC8, "cp1250"}, {0xC9, "cp1251"}, {0xCA, "cp1254"}, {0xCB, "cp1253"}};
  // Python's reading of bytes 128 to 255, one line a codec: "cp865 <utf-8 as hex>".
  std::set<std::string> codecs;
  // Many marks share a page, so the set asks Python for each codec once.
  for (const auto& [mark, codec] : published) codecs.insert(codec);
  // The script prints hex so that its output is plain ASCII and does not depend on the locale.
  // With errors='replace' a byte the codec leaves undefined, such as 0x81 in cp1252, becomes
  // U+FFFD, or efbfbd in hex, and to_utf8 must give the same.
  std::string script = "import sys\n";
  for (const std::string& c : codecs)
    script += "print('" + c + "', bytes(range(128, 256)).decode('" + c +
              "', errors='replace').encode('utf-8').hex())\n";
  int status = -1;
  const std::string out = run_command({kPython, "-c", script}, &status);
  ASSERT_EQ(status, 0) << out;
  std::map<std::string, std::string> python;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    // A last line without a newline is handled too: find gives npos, substr stops at the end of
    // the text, and at is set to the size to end the loop.
    at = end == std::string::npos ? out.size() : end + 1;
    python[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
  }
  // The same 128 bytes in the same order as the script's range(128, 256), so the two hex strings
  // can be compared whole.
  std::string high;
  for (int b = 128; b < 256; ++b) high += static_cast<char>(b);
  // The counter is an int because a std::uint8_t would wrap to 0 after 255 and the loop would not
  // end.
  for (int mark = 1; mark < 256; ++mark) {
    SCOPED_TRACE(mark);
    const CodePage* cp = CodePage::of_mark(static_cast<std::uint8_t>(mark));
    const auto it = published.find(mark);
    if (it == published.end()) {
      // A mark outside the table must give no page at all, not a silent substitute.
      EXPECT_EQ(cp, nullptr);
      continue;
    }
    ASSERT_NE(cp, nullptr);
    std::string hex;
    // The bytes are taken as unsigned: a negative char would be widened and print as ffffffc3
    // instead of c3, which does not fit buf.
    for (unsigned char c : cp->to_utf8(high)) {
      char buf[3];
      std::snprintf(buf, sizeof buf, "%02x", c);
      hex += buf;
    }
    EXPECT_EQ(hex, python[it->second]) << it->second;
  }
}

// What python3-dbf leaves when it is killed between appending and counting: fifty records
// and a header that counts two. No command cuts them; each says so, nothing is added or
// packed over them, and recover counts them in as one step.
TEST_F(InteropTest, RecordsAnotherWriterNeverCountedAreKeptUntilRecovered) {
  int status = -1;
  // Bytes 4 to 7 of the header hold the record count, low byte first. Setting it to 2 after fifty
  // appends leaves 48 records in the file that the header does not count.
  run_command({kPython, "-c",
               "import dbf, sys\n"
               "t = dbf.Table(sys.argv[1], 'NAME C(20); AGE N(3,0)', dbf_type='db3')\n"
               "t.open(dbf.READ_WRITE)\n"
               "for i in range(50): t.append(('n%d' % i, i))\n"
               "t.close()\n"
               "b = bytearray(open(sys.argv[1], 'rb').read())\n"
               "b[4:8] = (2).to_bytes(4, 'little')\n"
               "open(sys.argv[1], 'wb').write(b)\n",
               path("short.dbf")},
              &status);
  ASSERT_EQ(status, 0);
  const auto size = std::filesystem::file_size(path("short.dbf"));
  // The shell is there for 2>&1, since the warning goes to standard error. Arguments after the
  // script text arrive as $0, $1 and $2, and the quotes keep a path with spaces in one piece.
  auto with_errors = [&](const std::string& command, int expected) {
    int got = -1;
    std::string out = run_command({"/bin/sh", "-c", "\"$0\" \"$1\" \"$2\" 2>&1",
                                   program_path("vortel-db"), command, path("short")},
                                  &got);
    EXPECT_EQ(got, expected) << command << ": " << out;
    return out;
  };
  for (const char* command : {"count", "list", "info", "check", "pack"}) {
    SCOPED_TRACE(command);
    const std::string command_text = command;
    // Reading still works on the two counted records and exits with 0; check reports the finding
    // with 1, and pack refuses with 2.
    const int expected = command_text == "check" ? 1 : command_text == "pack" ? 2 : 0;
    const std::string out = with_errors(command, expected);
    EXPECT_NE(out.find("48 records past the"), std::string::npos) << out;
    EXPECT_NE(out.find("vortel-db recover short"), std::string::npos) << out;
    EXPECT_EQ(std::filesystem::file_size(path("short.dbf")), size);
  }
  // Standard output alone carries just the number, so a script that reads it is not upset by the
  // warning.
  EXPECT_EQ(db({"count", path("short")}), "2\n");
  {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ASSERT_TRUE(ws.use(path("short")));
    EXPECT_EQ(ws.current()->uncounted(), 48u);
    // By the header the next record would be number 3, on top of one that is already there. The
    // append is refused instead, and neterr() tells the caller.
    EXPECT_FALSE(ws.current()->append_blank());
    EXPECT_TRUE(ws.neterr());
    ws.close_all();
  }
  dir_.write("more.csv", "NAME,AGE\nzed,7\n");
  db({"import", path("short"), path("more.csv")}, 2);  // refused: the copy would drop them
  EXPECT_EQ(std::filesystem::file_size(path("short.dbf")), size);

  EXPECT_NE(db({"recover", path("short")}).find("took in 48 of 48"), std::string::npos);
  EXPECT_EQ(db({"count", path("short")}), "50\n");
  EXPECT_EQ(db({"check", path("short")}), "");
  // n49 is the last of the fifty, so finding it through another reader shows that the new header
  // count reaches the end.
  EXPECT_NE(python("read_table.py", {"dbfread", path("short.dbf")}).find("NAME=\"n49\" AGE=49"),
            std::string::npos);
}

}  // namespace
}  // namespace vortel
