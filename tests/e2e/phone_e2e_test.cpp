// The real desk in tmux: F7 over the main menu opens the phone directory, a contact is
// added and stored with Ctrl-W, Esc brings the menu back; another dBASE reader (dbfread,
// when installed) then reads the contact from phone.dbf.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {



// Runs the desk through tmux sessions, each in a fresh temporary directory, so every table found
// there was made by the run. Each batch of keys is followed by a wait for text that proves the
// desk has reached the next state. The first test lets the program exit before it looks at the
// files; the second stops at an open question.
TEST(PhoneEndToEnd, F7OverTheMenuAddAContactAndReadItBack) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  {
    TmuxSession desk({program_path("vortel")}, dir.path());
    WAIT_FOR(desk, "Select or use F4 at any time");
    desk.keys({"F7"});
    WAIT_FOR(desk, "CONTACT NAME");
    desk.keys({"a"});
    WAIT_FOR(desk, "(first)");
    // The phone text has no Enter after it: a blank and ten digits fill the field, giving "
    // 215-555-1234", and 42 lands in the next one.
    desk.keys({"text:ada", "Enter", "text:lovelace", "Enter", "text:Engines Ltd", "Enter",
               "text: 2155551234", "text:42", "Enter", "N", "Ctrl-W"});
    WAIT_FOR(desk, "Ada Lovelace");
    WAIT_FOR(desk, "215-555-1234 42   NO");
    desk.keys({"Esc"});
    WAIT_FOR(desk, "Phone Directory");
    EXPECT_EQ(desk.pane_text().find("CONTACT NAME"), std::string::npos) << desk.pane_text();
    desk.keys({"End", "Enter"});
    ASSERT_TRUE(desk.wait_for_exit()) << desk.pane_text();
  }
  EXPECT_TRUE(dir.exists("phone.ntx"));
  EXPECT_FALSE(dir.exists("TEMPHONE.DBF"));

  if (!python_module_available("dbfread")) GTEST_SKIP() << "dbfread is not installed: the table is not read";
  const std::string script =
      "import dbfread\n"
      "for r in dbfread.DBF('phone.dbf'):\n"
      "    print(r['FNAME'], r['LNAME'], r['COMPANY'], repr(r['PHONE_NO']), r['EXT'],"
      " r['SELECTED'])\n";
  int status = -1;
  // run_command takes no working directory, so the script changes to it before opening phone.dbf
  // by its bare name.
  const std::string out = run_command(
      {"/usr/bin/python3", "-c", "import os; os.chdir('" + dir.path() + "')\n" + script}, &status);
  EXPECT_EQ(status, 0);
  // repr keeps the phone's leading blank visible; the N typed in the form reads back as False.
  EXPECT_EQ(out, "Ada Lovelace Engines Ltd ' 215-555-1234' 42 False\n");
}

TEST(PhoneEndToEnd, APrintCommandThatFailsIsAPrinterFaultWithItsMessage) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  // TmuxSession takes no environment, so env sets the printer for this program.
  TmuxSession desk({"/usr/bin/env", "VORTEL_PRINTER=|/bin/false", program_path("vortel")},
                   dir.path());
  WAIT_FOR(desk, "Select or use F4 at any time");
  desk.keys({"F7"});
  WAIT_FOR(desk, "F3 print report");
  desk.keys({"F3"});
  WAIT_FOR(desk, "Sort report by");
  desk.keys({"Enter"});
  // wait_for matches a substring, so this text cut mid-word is enough.
  WAIT_FOR(desk, "Printer error: |/bin/false: print comman");
  WAIT_FOR(desk, "Retry? (Y/N)");
}

}  // namespace
}  // namespace vortel::testing
