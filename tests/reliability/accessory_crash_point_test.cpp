// Crash points of the accessories' rewrites: the phone table's conversion to the wider
// number, the appointment pack and the notepad's save run in a child killed before each
// change they make. The next start must find the old table or the new one, whole, finish
// the work where there is work to finish, and leave no work file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "calendar/calendar.h"
#include "platform/core/text.h"
#include "tests/calendar/calendar_fixture.h"
#include "tests/notepad/notepad_fixture.h"
#include "tests/phone/phone_fixture.h"
#include "tests/reliability/fixture.h"
#include "tests/support/faulty_env.h"
#include "tests/support/kill_point.h"

namespace vortel::reliability {
namespace {

class PhoneConversionKilled : public phone::PhoneTest {
 protected:
  PhoneConversionKilled() : PhoneTest(&faulty_) {}
  testing::FaultyEnv faulty_{files::Env::posix()};
};

TEST_F(PhoneConversionKilled, EveryChangeLeavesTheOldTableOrTheConvertedOne) {
  phone::write_directory(dir().path(), phone::kEarlierDirectory, 12);
  const Files original = read_dir(dir().path());
  const std::vector<std::string>& unconverted = phone::kUnconvertedNumbers;
  const std::vector<std::string>& converted = phone::kConvertedNumbers;
  // The changes a whole conversion makes.
  const int before = faulty_.changes();
  keys({"Esc"});
  ASSERT_TRUE(open_from_menu());
  rt().tables().close_all();
  const int changes = faulty_.changes() - before;
  ASSERT_GT(changes, 0);
  ASSERT_EQ(numbers(), converted);

  int violations = 0;
  for (int k = 1; k <= changes; ++k) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes));
    write_dir(dir().path(), original);
    ASSERT_TRUE(testing::killed_before_change(faulty_, k, [&] {
      keys({"Esc"});
      open_from_menu();
    }));
    std::string wrong;
    const std::vector<std::string> found = numbers();  // opened, and so recovered
    if (found != unconverted && found != converted)
      wrong = "half converted: " + ::testing::PrintToString(found);
    if (wrong.empty()) {
      // The next start converts what is still to convert.
      keys({"Esc"});
      if (!open_from_menu()) wrong = "the next start did not open the directory";
      rt().tables().close_all();
    }
    if (wrong.empty() && numbers() != converted) wrong = "not converted by the next start";
    if (wrong.empty() && dir().read("phone.old") != original.at("phone.dbf"))
      wrong = "the old table was not kept whole";
    for (const std::string& w : work_files(files::Env::posix(), dir().path()))
      if (wrong.empty()) wrong = "left after the next start: " + w;
    if (wrong.empty() && file_exists("NEWPHONE.DBF")) wrong = "left after the next start: NEWPHONE";
    if (!wrong.empty()) {
      ++violations;
      ADD_FAILURE() << wrong;
    }
  }
  tally("crash points tried", changes);
  tally("crash point violations", violations);
}

// The appointments as the next open finds them: live ones in record order and the number marked
// deleted; "" in `wrong` unless the files are unsound.
struct Appointments {
  std::vector<std::string> live;
  int deleted = 0;
  std::string wrong;
};

// Works through the plain environment and not a FaultyEnv, so what the reading and its recovery
// change is neither counted nor interrupted.
Appointments read_appointments(const std::string& dir) {
  Appointments a;
  table::TableSettings settings;
  table::Workspace ws(files::Env::posix(), settings);
  ws.set_directory(dir);
  try {
    const std::vector<std::string> index = {"appt"};
    // Being refused counts as unsound, in the same way as a problem found by check or an
    // exception.
    if (!ws.use("appt", index)) return {{}, 0, "refused"};
    table::Table& t = *ws.current();
    for (const std::string& p : t.check())
      if (a.wrong.empty()) a.wrong = p;
    // Record numbers start at 1 and include the records marked deleted, which are counted but not
    // compared.
    for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
      t.go_to(n);
      if (t.deleted()) {
        ++a.deleted;
        continue;
      }
      // Every field's bytes, and memo text instead of the block a memo field points at.
      std::string row;
      // Rows built in this way stay equal when the pack moves a note to another block, and differ
      // if a single byte of any other field changes.
      for (const table::Field& f : t.fields())
        row += f.type == 'M'
                   ? t.get(f.name).text()
                   : std::string(reinterpret_cast<const char*>(t.record_bytes()) + f.offset,
                                 static_cast<std::size_t>(f.length));
      a.live.push_back(row);
    }
    ws.close_all();
  } catch (const std::exception& e) {
    // An exception becomes the round's finding, so the caller can report it and go on to the next
    // crash point.
    a.wrong = e.what();
  }
  return a;
}

TEST(AppointmentPackKilled, EveryChangeLeavesTheOldAppointmentsOrThePackedOnes) {
  using calendar::test::CalendarDesk;
  using calendar::test::ymd;
  Files files;
  {
    CalendarDesk desk;
    desk.today(ymd(2026, 12, 22));
    desk.store(calendar::test::pack_sample());
    files = read_dir(desk.dir().path());
  }
  int changes = 0;
  Appointments before, after;
  {
    testing::FaultyEnv counting(files::Env::posix());
    testing::ScenarioOptions options = testing::whole_desk();
    options.env = &counting;
    CalendarDesk desk(options);
    desk.today(ymd(2026, 12, 22));
    write_dir(desk.dir().path(), files);
    before = read_appointments(desk.dir().path());
    const int base = counting.changes();
    ASSERT_TRUE(desk.calendar({"F5", "Esc"}));
    changes = counting.changes() - base;
    after = read_appointments(desk.dir().path());
  }
  ASSERT_EQ(before.deleted, 2) << before.wrong;
  ASSERT_EQ(after.deleted, 0);
  ASSERT_EQ(after.live, before.live);

  int violations = 0;
  for (int k = 1; k <= changes; ++k) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes));
    testing::FaultyEnv env(files::Env::posix());
    testing::ScenarioOptions options = testing::whole_desk();
    options.env = &env;
    CalendarDesk desk(options);
    desk.today(ymd(2026, 12, 22));
    write_dir(desk.dir().path(), files);
    ASSERT_TRUE(testing::killed_before_change(env, k, [&] { desk.calendar({"F5", "Esc"}); }));
    const Appointments found = read_appointments(desk.dir().path());
    std::string wrong = found.wrong;
    if (wrong.empty() && found.live != before.live) wrong = "live appointments changed";
    if (wrong.empty() && found.deleted != before.deleted && found.deleted != 0)
      wrong = std::to_string(found.deleted) + " deleted appointments";
    // The table's own work files. (Those of the work table TEMPAPPT the pack builds in
    // stay until the next pack, which makes TEMPAPPT afresh and so removes them.)
    for (const std::string& w : work_files(files::Env::posix(), desk.dir().path()))
      if (wrong.empty() && lower(w).rfind("appt.", 0) == 0)
        wrong = "left after the next open: " + w;
    if (!wrong.empty()) {
      ++violations;
      ADD_FAILURE() << wrong;
    }
  }
  tally("crash points tried", changes);
  tally("crash point violations", violations);
}

TEST(NoteSaveKilled, EveryChangeLeavesTheOldTextOrTheNew) {
  const std::string old_text = "old text\x1A", new_text = "new old text\x1A";
  auto save = [](testing::NoteDesk& desk) {
    desk.script({"text:new ", "pause", "Alt-Q"});
    desk.note();
  };
  int changes = 0;
  {
    testing::FaultyEnv counting(files::Env::posix());
    testing::NoteDesk desk(&counting);
    desk.dir().write("TEMP", old_text);
    const int base = counting.changes();
    save(desk);
    changes = counting.changes() - base;
    ASSERT_EQ(desk.file("TEMP"), new_text);
  }
  ASSERT_GT(changes, 0);
  int violations = 0;
  for (int k = 1; k <= changes; ++k) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes));
    testing::FaultyEnv env(files::Env::posix());
    testing::NoteDesk desk(&env);
    desk.dir().write("TEMP", old_text);
    ASSERT_TRUE(testing::killed_before_change(env, k, [&] { save(desk); }));
    std::string wrong;
    const std::string found = desk.file("TEMP");
    if (found != old_text && found != new_text)
      wrong = "neither the old text nor the new: " + ::testing::PrintToString(found);
    // The next save makes its temporary afresh and leaves none. A kill after the typing's
    // recovery copy was made leaves that copy: the notepad offers it, and it is the text
    // typed.
    if (wrong.empty() && desk.exists(".TEMP.recover")) {
      desk.script({"Y", "pause", "Alt-Q"});
      desk.note();
      if (desk.file("TEMP") != new_text)
        wrong = "the recovered text saved: " + ::testing::PrintToString(desk.file("TEMP"));
    } else if (wrong.empty()) {
      save(desk);
      if (desk.file("TEMP") != new_text && desk.file("TEMP") != "new new old text\x1A")
        wrong = "the next save: " + ::testing::PrintToString(desk.file("TEMP"));
    }
    for (const std::string& w : work_files(files::Env::posix(), desk.dir().path()))
      if (wrong.empty()) wrong = "left after the next save: " + w;
    if (!wrong.empty()) {
      ++violations;
      ADD_FAILURE() << wrong;
    }
  }
  tally("crash points tried", changes);
  tally("crash point violations", violations);
}

}  // namespace
}  // namespace vortel::reliability
