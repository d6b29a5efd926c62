// vortel-db import and export: CSV into any table, vCard into the phone directory's
// table, iCalendar into the calendar's, each checked whole before anything is written;
// and the code pages of tables other programs wrote.
#include <gtest/gtest.h>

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

struct Ran {
  int status = -1;
  std::string out;  // standard output and standard error together
};

const std::vector<table::FieldSpec> kPhoneFields = {
    {"FNAME", 'C', 15, 0},  {"LNAME", 'C', 15, 0},   {"PHONE_NO", 'C', 13, 0},
    {"EXT", 'C', 4, 0},     {"COMPANY", 'C', 20, 0}, {"ADDRESS", 'C', 25, 0},
    {"CITY", 'C', 15, 0},   {"STATE", 'C', 2, 0},    {"ZIP", 'C', 5, 0},
    {"SELECTED", 'L', 1, 0}};
const std::vector<table::FieldSpec> kApptFields = {
    {"DATE", 'D', 8, 0}, {"TIME", 'C', 5, 0}, {"BRIEF", 'C', 50, 0}, {"COMMENTS", 'M', 10, 0}};
const std::vector<table::FieldSpec> kPeopleFields = {{"NAME", 'C', 10, 0},
                                                     {"AGE", 'N', 5, 1},
                                                     {"BORN", 'D', 8, 0},
                                                     {"OK", 'L', 1, 0},
                                                     {"NOTE", 'M', 10, 0}};

class InterchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make("phone", kPhoneFields, "lname+fname");
    make("appt", kApptFields, "DTOS(DATE)+TIME");
    make("people", kPeopleFields, "");
  }

  void make(const std::string& name, const std::vector<table::FieldSpec>& fields,
            const std::string& key) {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir_.path());
    ASSERT_TRUE(ws.create(name, fields));
    if (!key.empty()) ws.current()->index_on(key, name);
    ws.close_all();
  }

  std::string path(std::string_view name) const { return dir_.file(name); }

  // vortel-db with TZ set, standard error joined to standard output.
  Ran db(std::vector<std::string> args, const std::string& tz = "America/New_York") {
    std::vector<std::string> argv = {
        "/usr/bin/env",           "TZ=" + tz, "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
        program_path("vortel-db")};
    argv.insert(argv.end(), args.begin(), args.end());
    Ran r;
    r.out = run_command(argv, &r.status);
    return r;
  }

  std::string csv(const std::string& table) { return db({"export", path(table), "--csv"}).out; }

  Ran import(const std::string& table, const std::string& name, const std::string& content,
             std::vector<std::string> options = {}) {
    dir_.write(name, content);
    std::vector<std::string> args = {"import", path(table), path(name)};
    args.insert(args.end(), options.begin(), options.end());
    return db(args);
  }

  void expect_sound(const std::string& table) {
    const Ran r = db({"check", path(table), path(table + ".ntx")});
    EXPECT_EQ(r.status, 0) << r.out;
  }

  testing::TempDir dir_;
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------------------------------
// CSV

TEST_F(InterchangeTest, CsvImportConvertsByFieldType) {
  const Ran r = import("people", "in.csv",
                       "\xEF\xBB\xBFname,Born,AGE,ok,NOTE\r\n"
                       "Ann,1961-10-07,42.5,T,\"two\nlines, \"\"quoted\"\"\"\r\n"
                       "Müller,19991231,-3,no,\n"
                       "\"Bob, Jr\",,,,\n"
                       "\n"
                       "Cy,2000-02-29,0.50,true,\r\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Imported 4 records into people.dbf\n");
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
  ASSERT_EQ(import("people", "good.csv", "NAME\nKeep\n").status, 0);
  const std::string before = dir_.read("people.dbf");
  const struct {
    const char* content;
    std::vector<std::string> options;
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const Ran r = import("people", "bad.csv", c.content, c.options);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.out, "bad.csv " + std::string(c.says))) << r.out;
    EXPECT_TRUE(has(r.out, "bad.csv refused: nothing was imported into people.dbf")) << r.out;
    EXPECT_EQ(dir_.read("people.dbf"), before);
  }
}

TEST_F(InterchangeTest, CuttingAndLeavingOutAreAskedForAndReported) {
  Ran r = import("people", "in.csv", "NAME,AGE,SHOE\nBartholomew Jones,1.26,44\n",
                 {"--truncate", "--ignore-extra", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "line 2: NAME: \"Bartholomew Jones\" cut to \"Bartholome\"")) << r.out;
  EXPECT_TRUE(has(r.out, "line 2: AGE: \"1.26\" rounded to 1 decimals")) << r.out;
  EXPECT_TRUE(has(r.out, "Would import 1 records into people.dbf")) << r.out;
  EXPECT_EQ(csv("people"), "NAME,AGE,BORN,OK,NOTE\r\n");
  r = db({"import", path("people"), path("in.csv"), "--truncate", "--ignore-extra"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(csv("people"), "NAME,AGE,BORN,OK,NOTE\r\nBartholome,1.3,,,\r\n");
}

TEST_F(InterchangeTest, GarbageIsRefusedInEveryFormat) {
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
    EXPECT_TRUE(has(r.out, "refused: nothing was imported")) << r.out.substr(0, 400);
    EXPECT_LT(r.out.size(), 8000u);
    EXPECT_EQ(dir_.read(std::string(c.table) + ".dbf"), before);
  }
}

TEST_F(InterchangeTest, ATableHeldByAnotherProgramIsNotImportedInto) {
  dir_.write("in.csv", "NAME\nAnn\n");
  table::TableSettings settings;
  table::Workspace ws(files::Env::posix(), settings);
  ASSERT_TRUE(ws.use(path("people")));
  const Ran r = db({"import", path("people"), path("in.csv")});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(has(r.out, "people.dbf is in use by another program")) << r.out;
  ws.close_all();
  EXPECT_EQ(csv("people"), "NAME,AGE,BORN,OK,NOTE\r\n");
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
    "END:VCARD\n";

TEST_F(InterchangeTest, CardsOfEveryVersionComeIntoTheDirectory) {
  const Ran r = import("phone", "in.vcf", kCards);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(
      has(r.out,
          "card 1 (line 1): telephone numbers left out (the directory keeps one): +49 170 1234567"))
      << r.out;
  EXPECT_TRUE(has(r.out, "Imported 3 records into phone.dbf (phone.ntx kept in step)")) << r.out;
  EXPECT_EQ(csv("phone"),
            "FNAME,LNAME,PHONE_NO,EXT,COMPANY,ADDRESS,CITY,STATE,ZIP,SELECTED\r\n"
            "Ann,Müller, 215-555-1234,12,\"Acme, Inc.\",1 Main St,Boston,MA,02134,T\r\n"
            "Bob,Zürich, 555-867-5309,,,,,,,F\r\n"
            "Carla,Diaz,+49 30 123456,7,,,,,,T\r\n");
  expect_sound("phone");

  // Exported as 4.0 and imported into an empty table: the same records.
  const std::string cards = db({"export", path("phone"), "--vcard"}).out;
  EXPECT_TRUE(has(cards,
                  "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Müller\r\nN:Müller;Ann;;;\r\n"
                  "ORG:Acme\\, Inc.\r\nTEL;TYPE=work,voice;VALUE=text:215-555-1234 ext. 12\r\n"
                  "ADR;TYPE=work:;;1 Main St;Boston;MA;02134;\r\nX-VORTEL-MAILING:TRUE\r\n"))
      << cards;
  make("copy", kPhoneFields, "lname+fname");
  dir_.write("out.vcf", cards);
  EXPECT_EQ(db({"import", path("copy"), path("out.vcf")}).status, 0);
  EXPECT_EQ(csv("copy"), csv("phone"));
}

TEST_F(InterchangeTest, BadCardsAreRefusedWithNothingWritten) {
  const std::string before = dir_.read("phone.dbf");
  const struct {
    const char* content;
    const char* says;
  } cases[] = {
      {"BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:Bob\n",
       "card 2 (line 5): the card does not end"},
      {"BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nthis line is no property\nEND:VCARD\n",
       "card 1 (line 1): line 4 is no vCard property"},
      {"BEGIN:VCARD\nVERSION:3.0\nNOTE:nobody\nEND:VCARD\n",
       "card 1 (line 1): the card has no name"},
      {"BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nTEL:+49 30 1234 5678 999\nEND:VCARD\n",
       "card 1 (line 1): PHONE_NO: \"+49 30 1234 5678 999\" is longer than the field's 13"},
      {"Name,Phone\nAnn,555\n", "line 1: BEGIN:VCARD expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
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
  const std::string long_summary =
      "Quarterly planning with the whole team and the board, bring the figures";
  const Ran r = import(
      "appt", "in.ics",
      calendar(
          "BEGIN:VEVENT\r\nUID:w\r\nDTSTAMP:20240101T000000Z\r\n"
          "DTSTART;TZID=Europe/Berlin:20240105T100000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n"
          "EXDATE;TZID=Europe/Berlin:20240112T100000\r\nSUMMARY:Weekly\r\n"
          "DESCRIPTION:Line one\\nLine two\\, and more\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:h\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240301\r\n"
          "SUMMARY:Holiday\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:u\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240302T150000Z\r\n"
          "SUMMARY:" +
          long_summary +
          "\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:m\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20241231\r\n"
          "RRULE:FREQ=MONTHLY\r\nSUMMARY:Month end\r\nEND:VEVENT\r\n"),
      {"--until", "2025-03-15"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "event 3 (line 34): SUMMARY longer than 50 characters")) << r.out;
  EXPECT_TRUE(has(r.out, "Imported 7 records into appt.dbf (appt.ntx kept in step)")) << r.out;
  // 10:00 in Berlin is 04:00 in New York; the monthly rule takes each month's last day.
  EXPECT_EQ(csv("appt"),
            "DATE,TIME,BRIEF,COMMENTS\r\n"
            "2024-01-05,04:00,Weekly,\"Line one\r\nLine two, and more\"\r\n"
            "2024-01-19,04:00,Weekly,\"Line one\r\nLine two, and more\"\r\n"
            "2024-01-26,04:00,Weekly,\"Line one\r\nLine two, and more\"\r\n"
            "2024-03-01,  :,Holiday,\r\n"
            "2024-03-02,10:00,Quarterly planning with the whole team and the boa,\"" +
                long_summary +
                "\"\r\n"
                "2024-12-31,  :,Month end,\r\n"
                "2025-01-31,  :,Month end,\r\n");
  expect_sound("appt");
}

}  // namespace
}  // namespace vortel
