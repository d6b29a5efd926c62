// The real desk in tmux doing its main job: updating switched on in System Setup, a table
// designed in Create a File, three records added in the record editor through the table's
// "All Records for" query, a query built that selects two of them, and their listing
// printed to a file. The printout and the tables are then read back; the tables by
// dbfread, another dBASE reader, when it is installed.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {



TEST(DataFilesEndToEnd, DesignAddQueryAndPrint) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  {
    TmuxSession desk({program_path("vortel")}, dir.path());
    WAIT_FOR(desk, "Select or use F4 at any time");
    desk.keys({"End", "Up", "Enter"});
    WAIT_FOR(desk, "CHECKAPP");
    desk.keys({"+"});
    WAIT_FOR(desk, "Add Mode");
    desk.keys({"text:Home", "Enter", "text:Home Office", "Enter", "Enter", "T", "Enter"});
    WAIT_FOR(desk, "Record 1");
    desk.keys({"Esc"});
    WAIT_FOR(desk, "Main Menu");
    desk.keys({"End", "Enter"});
    ASSERT_TRUE(desk.wait_for_exit()) << desk.pane_text();
  }

  const std::string printout = dir.file("out.txt");
  TmuxSession desk({"env", "VORTEL_PRINTER=" + printout, program_path("vortel")}, dir.path());
  WAIT_FOR(desk, "Select or use F4 at any time");

  // Create a File: NAME C 10, AGE N 3.
  desk.keys({"Down", "Down", "Down", "Down", "Down", "Enter"});
  WAIT_FOR(desk, "Fieldname     Type Length Dec");
  desk.keys(
      {"text:name", "Enter", "c", "text:10", "text:age", "Enter", "n", "text:3", "Enter", "Enter"});
  WAIT_FOR(desk, "AGE              N     3     0");
  desk.keys({"Esc"});
  WAIT_FOR(desk, "Enter the new File's name");
  desk.keys({"text:people", "Enter"});
  WAIT_FOR(desk, "New file PEOPLE.DBF Successfully Created");
  desk.keys({"Space"});
  WAIT_FOR(desk, "Main Menu");

  // Query / Update files: the new table's first query finds nothing and offers to add.
  desk.keys({"Up", "Enter"});
  WAIT_FOR(desk, "Highlight your choice and press <enter>");
  desk.keys({"Enter"});
  WAIT_FOR(desk, "All Records for PEOPLE.DBF");
  desk.keys({"Enter"});
  WAIT_FOR(desk, "Do you wish to ADD new records ? Y/N");
  desk.keys({"Y"});
  WAIT_FOR(desk, "Update File");
  const struct {
    std::string_view name, age, shown;
  } kPeople[] = {{"text:ANN", "text:40", "Record 1"},
                 {"text:BOB", "text:25", "Record 2"},
                 {"text:CAT", "text:33", "Record 3"}};
  for (const auto& p : kPeople) {
    desk.keys({"+"});
    WAIT_FOR(desk, "Add Mode");
    desk.keys({p.name, "Enter", p.age, "Enter"});
    WAIT_FOR(desk, p.shown);
  }
  desk.keys({"Esc"});
  WAIT_FOR(desk, "QUERY DESCRIPTION");

  // A query that selects two of them: AGE Greater than 30.
  desk.keys({"F10"});
  WAIT_FOR(desk, "QUERY BUILDER");
  desk.keys({"Enter"});
  WAIT_FOR(desk, "Greater than or equal to");
  desk.keys({"Down", "Down", "Enter"});
  WAIT_FOR(desk, "AGE Greater than");
  desk.keys({"text:30", "Enter"});
  WAIT_FOR(desk, "<<done>>");
  desk.keys({"<", "Enter"});
  WAIT_FOR(desk, "Please enter a description for this query");
  desk.keys({"text:Over thirty", "Enter"});
  WAIT_FOR(desk, "Over thirty");
  desk.keys({"Down", "Enter"});
  WAIT_FOR(desk, "Do you wish to Print? Y/N");
  desk.keys({"Y"});
  WAIT_FOR(desk, "Chose Fields to Print");
  desk.keys({"Down", "Enter"});
  WAIT_FOR(desk, "\xE2\x95\x91NAME ");
  desk.keys({"Enter"});
  WAIT_FOR(desk, "NAME,AGE");
  desk.keys({"Esc"});
  WAIT_FOR(desk, "Highlight your choice and press <enter>");
  desk.keys({"Esc"});
  WAIT_FOR(desk, "Main Menu");
  desk.keys({"End", "Enter"});
  ASSERT_TRUE(desk.wait_for_exit()) << desk.pane_text();

  const std::string printed = dir.read("out.txt");
  EXPECT_NE(printed.find(std::string(60, ' ') + "Query a File\r\n"), std::string::npos) << printed;
  const std::string blanks(9, ' ');
  EXPECT_NE(printed.find("-\r\n\r\nANN" + blanks + "40\r\nCAT" + blanks + "33\r\n\r\n\r\n" +
                         "         0         73          0          0          0\r\n\f"),
            std::string::npos)
      << printed;
  EXPECT_EQ(printed.find("BOB"), std::string::npos);
  EXPECT_EQ(printed.back(), '\f');

  if (!python_module_available("dbfread")) GTEST_SKIP() << "dbfread is not installed: the tables are not read";
  const std::string script =
      "import dbfread\n"
      "for r in dbfread.DBF('PEOPLE.DBF'):\n"
      "    print(r['NAME'], r['AGE'])\n"
      "for r in dbfread.DBF('queries.dbf'):\n"
      "    print(r['DESCRIP'], '|', r['MFILTER'], '|', r['MEFILTER'], '|', r['FILENAME'])\n";
  int status = -1;
  const std::string out = run_command(
      {"/usr/bin/python3", "-c", "import os; os.chdir('" + dir.path() + "')\n" + script}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "ANN 40\nBOB 25\nCAT 33\n"
            "All Records for PEOPLE.DBF | None | None | PEOPLE.DBF\n"  // empty memos
            "Over thirty | AGE > 30 | AGE Greater than 30 | PEOPLE.DBF\n");
}

// A dBASE III table of two fields, NAME C 10 and BORN D, written byte by byte as another
// program would leave it.
std::string people_with_birthdays(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string dbf(32, '\0');
  dbf[0] = 0x03;
  dbf[1] = 126, dbf[2] = 12, dbf[3] = 31;
  dbf[4] = static_cast<char>(rows.size());
  dbf[8] = 32 + 2 * 32 + 1;  // header length
  dbf[10] = 1 + 10 + 8;      // record length
  for (const auto& [name, type, width] :
       {std::tuple{"NAME", 'C', 10}, std::tuple{"BORN", 'D', 8}}) {
    std::string field(32, '\0');
    std::string(name).copy(field.data(), 4);
    field[11] = type;
    field[16] = static_cast<char>(width);
    dbf += field;
  }
  dbf += '\r';
  for (const auto& [name, born] : rows)
    dbf += " " + name + std::string(10 - name.size(), ' ') + born;
  dbf += '\x1A';
  return dbf;
}

// BORN 1960-05-05, shown 05/05/60 in the browse, confirmed without typing: the table keeps
// its bytes; 01/01/30 typed over 1930 stays in 1930.
TEST(DataFilesEndToEnd, ADateConfirmedUnchangedKeepsItsCentury) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("PEOPLE.DBF", people_with_birthdays({{"ANN", "19600505"}, {"BOB", "19300101"}}));
  const std::string before = dir.read("PEOPLE.DBF");
  TmuxSession desk({program_path("vortel")}, dir.path());
  WAIT_FOR(desk, "Select or use F4 at any time");
  desk.keys({"End", "Up", "Enter"});  // changes allowed in System Setup
  WAIT_FOR(desk, "CHECKAPP");
  desk.keys({"+"});
  WAIT_FOR(desk, "Add Mode");
  desk.keys({"Enter", "Enter", "Enter", "T", "Enter"});
  WAIT_FOR(desk, "Record 1");
  desk.keys({"Esc"});
  WAIT_FOR(desk, "Main Menu");
  desk.keys({"End", "Enter"});
  ASSERT_TRUE(desk.wait_for_exit()) << desk.pane_text();

  TmuxSession again({program_path("vortel")}, dir.path());
  WAIT_FOR(again, "Select or use F4 at any time");
  again.keys({"Down", "Down", "Down", "Down", "Enter"});
  WAIT_FOR(again, "PEOPLE.DBF");
  again.keys({"Enter"});
  WAIT_FOR(again, "QUERY DESCRIPTION");
  again.keys({"F10"});
  WAIT_FOR(again, "ALL RECORDS");
  again.keys({"Esc"});
  WAIT_FOR(again, "Please enter a description for this query");
  again.keys({"text:Everybody", "Enter"});
  WAIT_FOR(again, "Everybody");
  again.keys({"Enter"});
  WAIT_FOR(again, "Do you wish to Print? Y/N");
  again.keys({"N"});
  WAIT_FOR(again, "05/05/60");
  again.keys({"Right", "Enter"});
  WAIT_FOR(again, "05/05/1960");  // the century the two digits would hide
  again.keys({"Enter"});
  WAIT_FOR(again, "05/05/60");
  again.keys({"Down", "Enter"});  // the editor stays on BORN, the last column
  WAIT_FOR(again, "01/01/1930");
  again.keys({"text:010130", "Enter"});
  WAIT_FOR(again, "01/01/30");
  again.keys({"Esc"});
  WAIT_FOR(again, "Highlight your choice and press <enter>");
  again.keys({"Esc"});
  WAIT_FOR(again, "Main Menu");
  again.keys({"End", "Enter"});
  ASSERT_TRUE(again.wait_for_exit()) << again.pane_text();
  EXPECT_EQ(dir.read("PEOPLE.DBF"), before);
}

}  // namespace
}  // namespace vortel::testing
