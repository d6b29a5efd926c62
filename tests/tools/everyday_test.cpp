// vortel-db's everyday reads: agenda over the calendar's table, contacts over the phone
// directory's, as a status bar or a script calls them.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "platform/files/env.h"
#include "platform/table/workspace.h"
#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel {
namespace {

using testing::program_path;
using testing::run_command;

// The local date, since the appointments have to fall on the days the program counts from its own
// today. The tm fields count years from 1900 and months from 0, hence the two corrections.
Date today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return *Date::from_ymd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// dtos gives eight digits, year first, so 20240105 is cut at 4 and 6 into 2024-01-05, the form the
// CSV output uses.
std::string iso(Date d) {
  const std::string s = dtos(d);
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
}

// Writes an appointment table and a phone table into a directory of its own for each test, then
// runs the built program on them as a separate process. The tests see what a script would: the
// output and the exit status.
class EverydayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir_.path());
    const std::vector<table::FieldSpec> appt = {
        {"DATE", 'D', 8, 0}, {"TIME", 'C', 5, 0}, {"BRIEF", 'C', 50, 0}, {"COMMENTS", 'M', 10, 0}};
    ASSERT_TRUE(ws.create("appt", appt));
    table::Table& a = *ws.current();
    const Date d = today();
    // Days are offsets from today. The rows are out of time order, and one is past, one has no
    // time and one is deleted, so that sorting and leaving out both show in the output.
    const struct {
      int day;
      const char* time;
      const char* brief;
      bool deleted;
    } appointments[] = {
        {0, "10:00", "Dentist, bring card", false}, {0, "08:30", "Standup", false},
        {1, "", "Holiday", false},                  {-1, "09:00", "Yesterday", false},
        {3, "09:00", "Three days on", false},       {1, "11:00", "Cancelled", true},
    };
    for (const auto& r : appointments) {
      ASSERT_TRUE(a.append_blank());
      ASSERT_TRUE(a.put("DATE", Value::date(d.plus_days(r.day))).ok());
      ASSERT_TRUE(a.put("TIME", Value::character(r.time)).ok());
      ASSERT_TRUE(a.put("BRIEF", Value::character(r.brief)).ok());
      if (r.deleted) a.delete_record();
    }
    const std::vector<table::FieldSpec> phone = {
        {"FNAME", 'C', 15, 0},   {"LNAME", 'C', 15, 0},  {"PHONE_NO", 'C', 13, 0},
        {"EXT", 'C', 4, 0},      {"COMPANY", 'C', 25, 0}, {"ADDRESS", 'C', 35, 0},
        {"CITY", 'C', 15, 0},    {"STATE", 'C', 2, 0},   {"ZIP", 'C', 5, 0},
        {"SELECTED", 'L', 1, 0}};
    ASSERT_TRUE(ws.create("phone", phone));
    table::Table& p = *ws.current();
    // The numbers start with a blank, as stored. The expected outputs below have none, so they
    // also check that it is trimmed.
    const struct {
      const char *fname, *lname, *number, *ext, *company;
    } contacts[] = {
        {"John", "Smith", " 215-555-1234", "12", "Acme Tools"},
        {"Zoe", "Adams", " 555-0000", "", ""},
        {"Ann", "Smithers", " 617-555-9876", "", "Globex"},
    };
    for (const auto& c : contacts) {
      ASSERT_TRUE(p.append_blank());
      ASSERT_TRUE(p.put("FNAME", Value::character(c.fname)).ok());
      ASSERT_TRUE(p.put("LNAME", Value::character(c.lname)).ok());
      ASSERT_TRUE(p.put("PHONE_NO", Value::character(c.number)).ok());
      ASSERT_TRUE(p.put("EXT", Value::character(c.ext)).ok());
      ASSERT_TRUE(p.put("COMPANY", Value::character(c.company)).ok());
    }
    // The tables are closed before any test starts the program, which opens the same files from
    // another process.
    ws.close_all();
  }

  // The command must be the first word given: once the program path is put in front it is args[1],
  // which picks the table. Any command but agenda gets the phone table. The arguments are taken by
  // value, so the caller's list stays as it was.
  std::string db(std::vector<std::string> args, int* status) {
    args.insert(args.begin(), program_path("vortel-db"));
    args.push_back("--table");
    args.push_back(dir_.file(args[1] == "agenda" ? "appt" : "phone"));
    return run_command(args, status);
  }

  testing::TempDir dir_;
};

TEST_F(EverydayTest, AgendaShowsTheComingDaysByTime) {
  int status = -1;
  // The heading of a day, in the form "Friday, January 5, 2024".
  const std::string words_today = cdow(today()) + ", " + cmonth(today()) + " " +
                                  std::to_string(today().day()) + ", " +
                                  std::to_string(today().year()) + "\n";
  // With no number given, one day is shown. The 10:00 row was stored first, yet 08:30 comes out
  // ahead of it.
  EXPECT_EQ(db({"agenda"}, &status), words_today + "  08:30  Standup\n  10:00  Dentist, bring card\n");
  EXPECT_EQ(status, 0);
  // Two days: tomorrow's appointment without a time, the deleted one left out.
  const std::string two = db({"agenda", "2", "--csv"}, &status);
  // Lines end in CR LF, and a field is quoted when it holds a comma. Holiday has no time, so two
  // commas stand together, and the empty memo leaves a comma at the end of each row.
  EXPECT_EQ(two, "DATE,TIME,BRIEF,COMMENTS\r\n" + iso(today()) + ",08:30,Standup,\r\n" +
                     iso(today()) + ",10:00,\"Dentist, bring card\",\r\n" +
                     iso(today().plus_days(1)) + ",,Holiday,\r\n");
  // Four days run from today to today plus 3, so the appointment three days on is the last day
  // included and yesterday's is outside.
  EXPECT_EQ(db({"agenda", "4"}, &status).find("Yesterday"), std::string::npos);
  EXPECT_NE(db({"agenda", "4"}, &status).find("  09:00  Three days on\n"), std::string::npos);
  // Zero, a word, a negative number and a number too large are each refused with status 2.
  for (const char* bad : {"0", "x", "-1", "99999"}) {
    SCOPED_TRACE(bad);
    db({"agenda", bad}, &status);
    EXPECT_EQ(status, 2);
  }
}

TEST_F(EverydayTest, ContactsMatchNamesCompanyOrNumberInAnyCase) {
  // Contacts come out by last name, not in stored order, and the company and extension appear when
  // they are filled in. "smith" finds Smithers too, as part of a name. "555-0" finds Zoe alone,
  // since the other numbers go on with 555-1 and 555-9. No match prints nothing and gives status
  // 1, apart from the 2 of a refused command.
  const struct {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{"contacts"},
       "Adams, Zoe  555-0000\nSmith, John  (Acme Tools)  215-555-1234 x12\n"
       "Smithers, Ann  (Globex)  617-555-9876\n",
       0},
      {{"contacts", "smith"},
       "Smith, John  (Acme Tools)  215-555-1234 x12\nSmithers, Ann  (Globex)  617-555-9876\n", 0},
      {{"contacts", "GLOB"}, "Smithers, Ann  (Globex)  617-555-9876\n", 0},
      {{"contacts", "555-0"}, "Adams, Zoe  555-0000\n", 0},
      {{"contacts", "nobody"}, "", 1},
      {{"contacts", "zoe", "--csv"},
       "LNAME,FNAME,COMPANY,PHONE_NO,EXT,ADDRESS,CITY,STATE,ZIP\r\nAdams,Zoe,,555-0000,,,,,\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "all");
    // Reset for each case, so a status left by the case before cannot pass for this one's.
    int status = -1;
    EXPECT_EQ(db(c.args, &status), c.out);
    EXPECT_EQ(status, c.status);
  }
}

TEST_F(EverydayTest, ATableOfAnotherLayoutIsNamed) {
  int status = -1;
  // Built by hand because db() would pair agenda with the appt table. The phone table has none of
  // the DATE, TIME, BRIEF and COMMENTS fields, so the command ends with status 2.
  std::vector<std::string> args{program_path("vortel-db"), "agenda", "--table",
                                dir_.file("phone")};
  run_command(args, &status);
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace vortel
