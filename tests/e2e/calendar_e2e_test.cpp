// The real desk in tmux: F8 over the main menu opens the calendar on today, Enter opens
// the day's list straight into adding, an appointment is kept with Ctrl-W, Esc and Esc
// give the menu back; another dBASE reader finds the appointment in appt.dbf; with the
// reminder switched on in System Setup the next start announces today's appointments.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {



// Waits until `text` is gone from the pane.
bool wait_gone(const TmuxSession& desk, std::string_view text) {
  for (int i = 0; i < 100; ++i) {
    if (desk.pane_text().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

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
    ASSERT_TRUE(wait_gone(desk, "Appointments for")) << desk.pane_text();
    desk.keys({"Esc"});
    ASSERT_TRUE(wait_gone(desk, "CALENDAR OPTIONS")) << desk.pane_text();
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

  if (!python_module_available("dbfread")) GTEST_SKIP() << "dbfread is not installed: the table is not read";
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

}  // namespace
}  // namespace vortel::testing
