// The real desk in tmux: F8 over the main menu opens the calendar on today, Enter opens
// the day's list straight into adding, an appointment is kept with Ctrl-W, Esc and Esc
// give the menu back; another dBASE reader finds the appointment in appt.dbf; with the
// reminder switched on in System Setup the next start announces today's appointments; a
// series of the last Friday of every month goes in through Alt-R.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {

TEST(CalendarEndToEnd, AnAppointmentAddedIsRemindedAtTheNextStart) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  {
    TmuxSession desk({program_path("vortel")}, dir.path());
    WAIT_FOR(desk, "Select or use F4 at any time");
    desk.keys({"F8"});
    WAIT_FOR(desk, "CALENDAR OPTIONS");
    desk.keys({"Enter"});
    WAIT_FOR(desk, "add as recurring appointment");
    desk.keys({"text:0930", "text:Dentist", "Ctrl-W"});
    WAIT_FOR(desk, "09:30  Dentist");
    WAIT_FOR(desk, "to view/edit comments");
    desk.keys({"Esc"});
    ASSERT_TRUE(desk.wait_gone("Appointments for")) << desk.pane_text();
    desk.keys({"Esc"});
    ASSERT_TRUE(desk.wait_gone("CALENDAR OPTIONS")) << desk.pane_text();
    WAIT_FOR(desk, "Select or use F4 at any time");

    desk.keys({"End", "Up", "Enter"});
    WAIT_FOR(desk, "CHECKAPP");
    desk.keys({"+"});
    WAIT_FOR(desk, "Add Mode");
    desk.keys({"Enter", "Enter", "Enter", "T", "T"});
    WAIT_FOR(desk, "Record 1");
    desk.keys({"Esc"});
    WAIT_FOR(desk, "Main Menu");
    desk.keys({"End", "Enter"});
    ASSERT_TRUE(desk.wait_for_exit()) << desk.pane_text();
  }
  EXPECT_TRUE(dir.exists("appt.dbf"));
  EXPECT_TRUE(dir.exists("appt.ntx"));
  EXPECT_FALSE(dir.exists("TEMPAPPT.DBF"));

  {
    TmuxSession desk({program_path("vortel")}, dir.path());
    WAIT_FOR(desk, "You have appointments today!");
    desk.keys({"x"});
    WAIT_FOR(desk, "Select or use F4 at any time");
    desk.keys({"End", "Enter"});
    ASSERT_TRUE(desk.wait_for_exit()) << desk.pane_text();
  }

  if (!python_module_available("dbfread"))
    GTEST_SKIP() << "dbfread is not installed: the table is not read";
  int status = -1;
  const std::string out = run_command({"/usr/bin/python3", "-c",
                                       "import datetime, os, dbfread\n"
                                       "os.chdir('" +
                                           dir.path() +
                                           "')\n"
                                           "for r in dbfread.DBF('appt.dbf'):\n"
                                           "    print(r['DATE'] == datetime.date.today(), "
                                           "r['TIME'], r['BRIEF'], repr(r['COMMENTS']))\n"},
                                      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "True 09:30 Dentist None\n");
}

// Three Downs in one write on a day of two appointments, with another day's two after them:
// the list stays on its day, and an edit with nothing changed leaves every appointment on
// its own day.
TEST(CalendarEndToEnd, KeysInOneWriteKeepTheDayListOnItsDay) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  {
    TmuxSession desk({program_path("vortel")}, dir.path());
    WAIT_FOR(desk, "Select or use F4 at any time");
    desk.keys({"F8"});
    WAIT_FOR(desk, "CALENDAR OPTIONS");
    desk.keys({"Enter"});
    WAIT_FOR(desk, "add as recurring appointment");
    desk.keys({"text:0900Alpha", "Ctrl-W"});
    WAIT_FOR(desk, "09:00  Alpha");
    desk.keys({"a"});
    WAIT_FOR(desk, "add as recurring appointment");
    desk.keys({"text:1000Beta", "Ctrl-W"});
    WAIT_FOR(desk, "10:00  Beta");
    desk.keys({"Esc"});
    ASSERT_TRUE(desk.wait_gone("Appointments for")) << desk.pane_text();
    desk.keys({"Right", "Enter"});
    WAIT_FOR(desk, "add as recurring appointment");
    desk.keys({"text:1100Gamma", "Ctrl-W"});
    WAIT_FOR(desk, "11:00  Gamma");
    desk.keys({"a"});
    WAIT_FOR(desk, "add as recurring appointment");
    desk.keys({"text:1200Delta", "Ctrl-W"});
    WAIT_FOR(desk, "12:00  Delta");
    desk.keys({"Esc"});
    ASSERT_TRUE(desk.wait_gone("Appointments for")) << desk.pane_text();
    desk.keys({"Left", "Enter"});
    WAIT_FOR(desk, "10:00  Beta");

    desk.keys_at_once({"Down", "Down", "Down"});
    desk.keys({"F2"});  // the comments window of the highlighted appointment
    WAIT_FOR(desk, "Beta");
    WAIT_FOR(desk, " 10:00 ");
    desk.keys({"Esc"});
    ASSERT_TRUE(desk.wait_gone(" 10:00 ")) << desk.pane_text();
    EXPECT_EQ(desk.pane_text().find("Gamma"), std::string::npos) << desk.pane_text();
    desk.keys({"e"});
    WAIT_FOR(desk, "save edits");
    desk.keys({"Ctrl-W"});
    ASSERT_TRUE(desk.wait_gone("save edits")) << desk.pane_text();
    desk.keys({"Esc"});
    ASSERT_TRUE(desk.wait_gone("Appointments for")) << desk.pane_text();
    desk.keys({"Esc"});
    WAIT_FOR(desk, "Select or use F4 at any time");
    desk.keys({"End", "Enter"});
    ASSERT_TRUE(desk.wait_for_exit()) << desk.pane_text();
  }
  int status = -1;
  const std::string out = run_command({program_path("vortel-db"), "list", dir.file("appt.dbf"),
                                       "--fields", "DATE,TIME,BRIEF", "--csv"},
                                      &status);
  ASSERT_EQ(status, 0) << out;
  // One day for Alpha and Beta, the next for Gamma and Delta.
  std::vector<std::string> day_of;
  for (const char* brief : {"Alpha", "Beta", "Gamma", "Delta"}) {
    const std::size_t at = out.find(brief);
    ASSERT_NE(at, std::string::npos) << out;
    const std::size_t line = out.rfind('\n', at);
    const std::string row = out.substr(line == std::string::npos ? 0 : line + 1, at - line);
    day_of.push_back(row.substr(0, row.find(',')));
  }
  EXPECT_EQ(day_of[0], day_of[1]) << out;
  EXPECT_EQ(day_of[2], day_of[3]) << out;
  EXPECT_NE(day_of[1], day_of[2]) << out;
}

// On February 26, 2027, the 4th and last Friday of its month, the rule list offers both;
// the last Friday up to April 30 adds February 26, March 26 and April 30 (not April 23).
TEST(CalendarEndToEnd, TheLastFridayOfEveryMonthGoesInAsASeries) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  {
    TmuxSession desk({program_path("vortel")}, dir.path());
    WAIT_FOR(desk, "Select or use F4 at any time");
    desk.keys({"F8"});
    WAIT_FOR(desk, "CALENDAR OPTIONS");
    desk.keys({"G", "text:02/26/2027", "Enter"});
    WAIT_FOR(desk, "FEBRUARY 2027");
    ASSERT_TRUE(desk.wait_gone("Go to date")) << desk.pane_text();
    desk.keys({"Enter"});
    WAIT_FOR(desk, "add as recurring appointment");
    desk.keys({"text:1500Review", "Alt-R"});
    WAIT_FOR(desk, "The last Fri each month");
    WAIT_FOR(desk, "The 4th Fri each month");
    WAIT_FOR(desk, "Every year on Feb 26");
    desk.keys({"End", "Enter"});
    WAIT_FOR(desk, "Ending date:");
    desk.keys({"text:04302027", "Enter"});
    ASSERT_TRUE(desk.wait_gone("Appointments for")) << desk.pane_text();
    ASSERT_TRUE(desk.wait_gone("Recurring Appointment")) << desk.pane_text();
    desk.keys({"Esc"});
    WAIT_FOR(desk, "Select or use F4 at any time");
    desk.keys({"End", "Enter"});
    ASSERT_TRUE(desk.wait_for_exit()) << desk.pane_text();
  }
  int status = -1;
  const std::string out = run_command(
      {program_path("vortel-db"), "list", dir.file("appt.dbf"), "--fields", "DATE,BRIEF", "--csv"},
      &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "DATE,BRIEF\r\n2027-02-26,Review\r\n2027-03-26,Review\r\n2027-04-30,Review\r\n");
}

}  // namespace
}  // namespace vortel::testing
