// vortel-db sync between a phone directory table and a vdir of vCards, as vdirsyncer
// leaves the folder: changes travel both ways, a second sync changes nothing, conflicts
// lose nothing, a bad item never deletes a record, and a sync killed at any moment is
// finished by the next without a contact doubled or lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "platform/files/env.h"
#include "platform/table/workspace.h"
#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel {
namespace {

namespace fs = std::filesystem;
using testing::program_path;
using testing::run_command;

// The first number in a test row has a leading blank, so " 215-555-1234" fills the 13 columns of
// PHONE_NO exactly. The card shows it without the blank.
struct Contact {
  const char *first, *last, *number, *company;
};

// Each test gets its own directory with a phone table and a contacts folder. The sync itself runs
// as a separate process, so tests see it only through its output, its exit status and the files on
// disk. The helpers therefore open the table, change it and close it again before the program is
// started.
class SyncTest : public ::testing::Test {
 protected:
  // The three contacts are the base of the counts in the tests: 3 items after a first sync, 4 with
  // a conflict copy, 203 with two hundred cards added.
  void SetUp() override {
    fs::create_directory(vdir());
    make_table({{"John", "Smith", " 215-555-1234", "Acme"},
                {"Zoe", "Adams", " 555-0000", ""},
                {"Ann", "Lee", " 617-555-9876", "Globex"}});
  }

  // A failed ASSERT here leaves only this helper, not the SetUp that called it; gtest still marks
  // the test as failed.
  void make_table(const std::vector<Contact>& contacts) {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir_.path());
    const std::vector<table::FieldSpec> fields = {
        {"FNAME", 'C', 15, 0},  {"LNAME", 'C', 15, 0}, {"PHONE_NO", 'C', 13, 0},
        {"EXT", 'C', 4, 0},     {"COMPANY", 'C', 25, 0}, {"ADDRESS", 'C', 35, 0},
        {"CITY", 'C', 15, 0},   {"STATE", 'C', 2, 0},  {"ZIP", 'C', 5, 0},
        {"SELECTED", 'L', 1, 0}};
    ASSERT_TRUE(ws.create("phone", fields));
    table::Table& t = *ws.current();
    for (const Contact& c : contacts) {
      ASSERT_TRUE(t.append_blank());
      ASSERT_TRUE(t.put("FNAME", Value::character(c.first)).ok());
      ASSERT_TRUE(t.put("LNAME", Value::character(c.last)).ok());
      ASSERT_TRUE(t.put("PHONE_NO", Value::character(c.number)).ok());
      ASSERT_TRUE(t.put("COMPANY", Value::character(c.company)).ok());
    }
    // The table has to be released before vortel-db is run, since a table still open in a
    // workspace makes the sync exit with 2.
    ws.close_all();
  }

  // Changes field `field` of the record whose last name is `last`, as the desk would.
  void change_record(const std::string& last, const char* field, const char* value,
                     bool remove = false) {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir_.path());
    ASSERT_TRUE(ws.use("phone"));
    table::Table& t = *ws.current();
    // The whole table is walked, so every record with that last name is changed, and a name that
    // matches none passes silently.
    for (t.go_top(); !t.eof(); t.skip()) {
      // A character field comes back padded to its width, "Smith" with ten blanks in LNAME's 15
      // columns, so the blanks are cut before comparing.
      std::string l = t.get("LNAME").text();
      while (!l.empty() && l.back() == ' ') l.pop_back();
      if (l != last) continue;
      // When removing, `field` and `value` are not looked at, and callers pass empty strings for
      // them.
      if (remove) {
        t.delete_record();
      } else {
        ASSERT_TRUE(t.put(field, Value::character(value)).ok());
      }
    }
    ws.close_all();
  }

  std::string vdir() const { return dir_.file("contacts"); }

  // Extra options go after the table and the folder. The exit status is checked with EXPECT, so a
  // wrong one fails the test with the program's output shown, yet the output is still returned to
  // the caller.
  std::string sync(std::vector<std::string> more = {}, int expected = 0) {
    std::vector<std::string> args{program_path("vortel-db"), "sync", dir_.file("phone"), vdir()};
    args.insert(args.end(), more.begin(), more.end());
    int status = -1;
    std::string out = run_command(args, &status);
    EXPECT_EQ(status, expected) << out;
    return out;
  }

  // The status is not checked here; a listing that failed shows only in the text the caller
  // searches.
  std::string contacts() {
    int status = -1;
    return run_command({program_path("vortel-db"), "contacts", "--table", dir_.file("phone")},
                       &status);
  }

  // The item holding `text`, by file name; empty when none does.
  std::string item_with(const std::string& text) {
    // Directory order is unspecified and the first match is returned, so `text` should occur in
    // one item only. The result is a full path, ready for read, write or fs::remove.
    for (const auto& e : fs::directory_iterator(vdir()))
      if (read(e.path()).find(text) != std::string::npos) return e.path().string();
    return {};
  }
  // Binary mode keeps the CR LF line ends that the tests compare. A file that cannot be opened
  // reads as an empty string.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
  // bytes are in place before a sync starts.
  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // Conflict copies count too; files without the .vcf extension do not.
  std::size_t items() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(vdir())) n += e.path().extension() == ".vcf";
    return n;
  }

  testing::TempDir dir_;
};

// The tail of the summary line, after the table's name: the first three counts are changes made to
// the table, the next three changes made to the folder.
constexpr const char* kNothing =
    "0 added, 0 changed, 0 deleted; contacts: 0 added, 0 changed, 0 deleted; 0 conflicts";

TEST_F(SyncTest, TheFirstSyncWritesEveryContactAndTheSecondChangesNothing) {
  EXPECT_NE(sync().find("contacts: 3 added"), std::string::npos);
  ASSERT_EQ(items(), 3u);
  const std::string smith = item_with("FN:John Smith");
  ASSERT_FALSE(smith.empty());
  const std::string card = read(smith);
  for (const char* line : {"BEGIN:VCARD\r\n", "N:Smith;John;;;\r\n", "ORG:Acme\r\n",
                           "TEL;TYPE=work,voice:215-555-1234\r\n", "END:VCARD\r\n"})
    EXPECT_NE(card.find(line), std::string::npos) << line << card;
  // Taken after the first sync, so a rewrite with identical bytes would still show as a newer
  // time.
  const auto before = fs::last_write_time(smith);
  EXPECT_NE(sync().find(kNothing), std::string::npos);
  EXPECT_EQ(fs::last_write_time(smith), before);  // an unchanged item is never rewritten
}

TEST_F(SyncTest, ChangesAndDeletesTravelBothWaysKeepingWhatTheTableCannotHold) {
  sync();
  // A phone adds an e-mail address and changes the company; a new card arrives.
  const std::string smith = item_with("FN:John Smith");
  std::string card = read(smith);
  // The 8 is the length of "ORG:Acme". Were the text absent, find would give npos and replace
  // would throw, failing the test.
  card.replace(card.find("ORG:Acme"), 8, "ORG:Acme Corp");
  card.insert(card.find("END:VCARD"), "EMAIL:john@example.com\r\nTEL;TYPE=fax:555-9999\r\n");
  write(smith, card);
  write(vdir() + "/from-phone.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-1\r\nFN:Bo Dee\r\nN:Dee;Bo;;;\r\n"
        "TEL;TYPE=CELL:555-2222\r\nEND:VCARD\r\n");
  // The record added is Bo Dee, the one changed is Smith with the new company.
  EXPECT_NE(sync().find("phone.dbf: 1 added, 1 changed, 0 deleted"), std::string::npos);
  EXPECT_NE(contacts().find("Smith, John  (Acme Corp)"), std::string::npos);
  EXPECT_NE(contacts().find("Dee, Bo  555-2222"), std::string::npos);
  // The desk changes the city: the item keeps its e-mail and fax.
  change_record("Smith", "CITY", "Boston");
  EXPECT_NE(sync().find("contacts: 0 added, 1 changed"), std::string::npos);
  card = read(smith);
  for (const char* kept : {"EMAIL:john@example.com\r\n", "TEL;TYPE=fax:555-9999\r\n", ";Boston;"})
    EXPECT_NE(card.find(kept), std::string::npos) << kept << card;
  // A delete on each side reaches the other.
  fs::remove(item_with("FN:Zoe Adams"));
  change_record("Lee", "", "", true);
  // Zoe's removed item deletes a record, and Ann's deleted record removes an item, so each side
  // counts one delete.
  EXPECT_NE(sync().find("phone.dbf: 0 added, 0 changed, 1 deleted; contacts: 0 added, 0 changed, 1 deleted"),
            std::string::npos);
  EXPECT_EQ(contacts().find("Adams"), std::string::npos);
  EXPECT_TRUE(item_with("FN:Ann Lee").empty());
  EXPECT_NE(sync().find(kNothing), std::string::npos);
}

TEST_F(SyncTest, AConflictKeepsBothVersions) {
  sync();
  const std::string lee = item_with("FN:Ann Lee");
  change_record("Lee", "CITY", "Salem");
  std::string card = read(lee);
  card.replace(card.find("ORG:Globex"), 10, "ORG:Initech");
  write(lee, card);
  // Pushed five seconds ahead so that the item is newer than the table's change whatever the
  // clock's resolution; without --prefer the newer item wins here and its company reaches the
  // table.
  fs::last_write_time(lee, fs::file_time_type::clock::now() + std::chrono::seconds(5));  // newer
  const std::string out = sync();
  EXPECT_NE(out.find("1 conflicts"), std::string::npos) << out;
  EXPECT_NE(out.find("the table's kept as"), std::string::npos) << out;
  EXPECT_NE(contacts().find("Lee, Ann  (Initech)"), std::string::npos);
  EXPECT_EQ(items(), 4u);  // the table's version beside the item
  // Salem was entered only in the table, so the item holding it must be the copy of the losing
  // version.
  EXPECT_NE(item_with("Salem").find(".conflict-"), std::string::npos);

  // With --prefer table the table's change wins, and the item's is told.
  change_record("Smith", "COMPANY", "Acme West");
  const std::string smith = item_with("FN:John Smith");
  card = read(smith);
  card.replace(card.find("ORG:Acme"), 8, "ORG:Acme East");
  write(smith, card);
  const std::string preferred = sync({"--prefer", "table"});
  EXPECT_NE(preferred.find("the table's version is taken"), std::string::npos) << preferred;
  EXPECT_NE(read(smith).find("ORG:Acme West"), std::string::npos);
}

TEST_F(SyncTest, AnItemThatCannotBeReadIsSkippedAndDeletesNothing) {
  sync();
  const std::string smith = item_with("FN:John Smith");
  // The item is still there but no longer parses. The sync must not take that for a delete, and it
  // still exits with 0.
  write(smith, "this is no card\r\n");
  write(vdir() + "/notes.tmp", "BEGIN:VCARD\r\n");  // a write in flight: no item
  write(vdir() + "/displayname", "Contacts");      // metadata: no item
  const std::string out = sync();
  EXPECT_NE(out.find("skipped: " + fs::path(smith).filename().string()), std::string::npos) << out;
  EXPECT_NE(out.find(kNothing), std::string::npos) << out;
  EXPECT_NE(contacts().find("Smith, John"), std::string::npos);
}

TEST_F(SyncTest, ATableHeldByTheDeskIsRefused) {
  table::TableSettings settings;
  table::Workspace ws(files::Env::posix(), settings);
  ws.set_directory(dir_.path());
  ASSERT_TRUE(ws.use("phone"));
  // The workspace above stays open during the call, which is what makes the program refuse; the
  // empty folder afterwards shows that nothing was written first.
  sync({}, 2);
  ws.close_all();
  EXPECT_EQ(items(), 0u);
}

TEST_F(SyncTest, ASyncKilledAtAnyMomentIsFinishedByTheNextWithoutDoublesOrLosses) {
  // Two hundred cards from the server, and the table's three.
  for (int i = 0; i < 200; ++i)
    write(vdir() + "/c" + std::to_string(i) + ".vcf",
          "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-" + std::to_string(i) + "\r\nFN:P" +
              std::to_string(i) + " Q\r\nN:Q" + std::to_string(i) + ";P;;;\r\nTEL:555-" +
              std::to_string(1000 + i) + "\r\nEND:VCARD\r\n");
  // The strings are built before the fork, so the child only has to redirect its output and call
  // execl.
  const std::string db = program_path("vortel-db");
  const std::string table = dir_.file("phone"), folder = vdir();
  for (int round = 0; round < 24; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(db.c_str(), db.c_str(), "sync", table.c_str(), folder.c_str(), nullptr);
      // Reached only if execl fails. _exit skips the exit handlers and stdio buffers the child
      // inherited from the test process.
      _exit(127);
    }
    // The delay grows from 1 ms in round 0 to 58.5 ms in round 23 (1000 + 23 * 2500 microseconds),
    // so the kills fall at different points of the work.
    usleep(static_cast<useconds_t>(1000 + round * 2500));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is gone before the next round opens the same table. Its status is
    // ignored, as it may have finished before the signal.
    waitpid(child, &status, 0);
  }
  sync();
  EXPECT_NE(sync().find(kNothing), std::string::npos);
  const std::string listed = contacts();
  std::set<std::string> lines;
  std::size_t count = 0;
  // Counts the lines ended by a newline. A contact listed twice would raise `count` but not the
  // set, and a lost one would lower both.
  for (std::size_t at = 0, end; (end = listed.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.insert(listed.substr(at, end - at));
    ++count;
  }
  EXPECT_EQ(count, 203u);
  EXPECT_EQ(lines.size(), 203u);  // nothing twice
  EXPECT_EQ(items(), 203u);
}

}  // namespace
}  // namespace vortel

namespace vortel {
namespace {

// The same arrangement for an appointment table: one record, with a memo, and an empty calendar
// folder.
class CalendarSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.file("calendar"));
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir_.path());
    const std::vector<table::FieldSpec> fields = {
        {"DATE", 'D', 8, 0}, {"TIME", 'C', 5, 0}, {"BRIEF", 'C', 50, 0}, {"COMMENTS", 'M', 10, 0}};
    ASSERT_TRUE(ws.create("appt", fields));
    table::Table& t = *ws.current();
    ASSERT_TRUE(t.append_blank());
    ASSERT_TRUE(t.put("DATE", Value::date(*Date::from_ymd(2027, 1, 5))).ok());
    ASSERT_TRUE(t.put("TIME", Value::character("10:00")).ok());
    ASSERT_TRUE(t.put("BRIEF", Value::character("Dentist")).ok());
    ASSERT_TRUE(t.put("COMMENTS", Value::character("bring the card")).ok());
    ws.close_all();
  }

  std::string sync() {
    int status = -1;
    std::string out = run_command(
        {program_path("vortel-db"), "sync", dir_.file("appt"), dir_.file("calendar")}, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  std::string listed() {
    int status = -1;
    return run_command({program_path("vortel-db"), "list", dir_.file("appt"), "--fields",
                        "DATE,TIME,BRIEF", "--csv"},
                       &status);
  }
  std::string item(const std::string& name) {
    std::ifstream in(dir_.file("calendar") + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Changes the appointment of `date` (YYYYMMDD) as the desk would; deletes it without `time`.
  void change(const char* date, const char* time) {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir_.path());
    ASSERT_TRUE(ws.use("appt"));
    table::Table& t = *ws.current();
    for (t.go_top(); !t.eof(); t.skip()) {
      // Each date of a series is a record of its own, so the date alone picks one out.
      if (dtos(t.get("DATE").as_date()) != date) continue;
      if (time == nullptr) {
        t.delete_record();
      } else {
        ASSERT_TRUE(t.put("TIME", Value::character(time)).ok());
      }
    }
    ws.close_all();
  }

  testing::TempDir dir_;
};

TEST_F(CalendarSyncTest, AppointmentsAndTheDatesOfASeriesTravelBothWays) {
  EXPECT_NE(sync().find("calendar: 1 added"), std::string::npos);
  // A weekly series from the server, with an alarm and a place the table has no field for.
  {
    std::ofstream(dir_.file("calendar") + "/series.ics", std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Server//EN\r\nBEGIN:VEVENT\r\n"
           "UID:standup\r\nDTSTAMP:20270101T000000Z\r\nDTSTART:20270104T090000\r\n"
           "DTEND:20270104T093000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nSUMMARY:Standup\r\n"
           "LOCATION:Room 4\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\n"
           "DESCRIPTION:soon\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  }
  EXPECT_NE(sync().find("appt.dbf: 3 added"), std::string::npos);
  // Records are listed in table order, not by date: Dentist was there first and the three weekly
  // dates, 4, 11 and 18 January, were appended after it.
  EXPECT_EQ(listed(),
            "DATE,TIME,BRIEF\r\n2027-01-05,10:00,Dentist\r\n2027-01-04,09:00,Standup\r\n"
            "2027-01-11,09:00,Standup\r\n2027-01-18,09:00,Standup\r\n");
  // One date moved in the desk, another deleted: an override and an excluded date; the
  // series keeps its rule, alarm and place.
  change("20270111", "10:15");
  change("20270118", nullptr);
  // Two records changed, but both belong to series.ics, so one item counts as changed.
  EXPECT_NE(sync().find("calendar: 0 added, 1 changed"), std::string::npos);
  const std::string series = item("series.ics");
  // The moved date keeps its original start in RECURRENCE-ID. Its end follows from the series'
  // length of 30 minutes: 10:15 gives 10:45.
  for (const char* kept :
       {"RRULE:FREQ=WEEKLY;COUNT=3", "BEGIN:VALARM", "LOCATION:Room 4", "EXDATE:20270118T090000",
        "RECURRENCE-ID:20270111T090000", "DTSTART:20270111T101500", "DTEND:20270111T104500"})
    EXPECT_NE(series.find(kept), std::string::npos) << kept << "\n" << series;
  EXPECT_NE(sync().find("0 added, 0 changed, 0 deleted; calendar: 0 added, 0 changed, 0 deleted"),
            std::string::npos);
  EXPECT_EQ(listed(),
            "DATE,TIME,BRIEF\r\n2027-01-05,10:00,Dentist\r\n2027-01-04,09:00,Standup\r\n"
            "2027-01-11,10:15,Standup\r\n");
  // The desk's own appointment went out as an event of its own.
  bool found = false;
  // `found` is set anew for each file other than the series, so the check relies on Dentist's item
  // being the only one.
  for (const auto& e : fs::directory_iterator(dir_.file("calendar")))
    if (e.path().filename() != "series.ics") {
      const std::string text = item(e.path().filename().string());
      found = text.find("DTSTART:20270105T100000") != std::string::npos &&
              text.find("SUMMARY:Dentist") != std::string::npos &&
              text.find("DESCRIPTION:bring the card") != std::string::npos;
    }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace vortel
