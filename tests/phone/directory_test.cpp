// The phone directory: its files made on first use, the list and its labels, the add and
// edit form, deletion, the hot keys it takes and gives back, and a table held elsewhere.
#include "phone/directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "phone/printing.h"
#include "platform/input/keys.h"
#include "shell/main_menu.h"
#include "tests/phone/phone_fixture.h"
#include "toolkit/dialogs.h"
#include "toolkit/record_browser.h"

namespace vortel::phone {
namespace {

// Tests hand over their whole key script first, then run the directory until the script has closed
// it, and judge the result afterwards. F10 in a script captures the screen at that moment without
// answering anything, so it stands just before the key that dismisses a message. Captures are
// numbered from 0 in script order, and stored contacts are read back once the run is over. Tables
// and injected refusals must therefore be in place before the run starts.
constexpr int kSnapKey = key::kF10;

class Directory : public PhoneTest {
 protected:
  Directory() { snap_on(kSnapKey); }
  // Indexing with at() makes a capture that never happened fail the test with an exception instead
  // of reading past the end.
  const screen::Screen& snap(std::size_t i) { return snaps().at(i); }
  std::string snap_row(std::size_t i, int r) { return testing::row_text(snap(i), r); }
  // Part of a row as code page 437 bytes.
  std::string snap_cells(std::size_t i, int r, int c, int w) {
    // There is one byte per cell, so c and w count screen columns and a frame character such as
    // \xB3 takes one position.
    return snap(i).row_text(r).substr(static_cast<std::size_t>(c), static_cast<std::size_t>(w));
  }
};

TEST_F(Directory, FirstUseMakesTheFilesShowsTheListAndLeavesAllAsFound) {
  // Text, colours, cursor position and cursor shape all get distinctive values, so a directory
  // that restored defaults instead of the caller's state would fail the comparison below.
  rt().screen().say(10, 10, "underneath");
  rt().screen().set_colours("GR/B");
  rt().screen().move_to(4, 9);
  rt().screen().set_cursor_shape(screen::kBlockCursor);
  const int area = rt().tables().selected();
  const testing::ScreenSnapshot before = snapshot();
  keys({"F10", "Esc"});
  ASSERT_TRUE(open_from_menu());
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(rt().tables().selected(), area);
  EXPECT_EQ(rt().tables().current(), nullptr);  // the directory's table is closed

  EXPECT_TRUE(file_exists("phone.dbf"));
  EXPECT_TRUE(file_exists("phone.ntx"));
  EXPECT_FALSE(file_exists("TEMPHONE.DBF"));
  {
    // A separate workspace reads the file back from disk, because the desk has already closed its
    // own table.
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir().path());
    ASSERT_TRUE(ws.use("phone"));
    const table::Table& t = *ws.current();
    EXPECT_EQ(t.record_length(), 116u);
    std::vector<table::FieldSpec> fields;
    for (const table::Field& f : t.fields())
      fields.push_back({f.name, f.type, f.length, f.decimals});
    const std::vector<table::FieldSpec> expected = phone_layout();
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(fields.size(), expected.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].name, expected[i].name);
      EXPECT_EQ(fields[i].type, expected[i].type);
      EXPECT_EQ(fields[i].length, expected[i].length);
    }
  }

  EXPECT_EQ(snap_row(0, 1).substr(31), " PHONE NUMBERS");
  EXPECT_EQ(snap(0).at(1, 32).attr, 0x4F);  // +w/r
  EXPECT_EQ(snap_cells(0, 6, 2, 76), std::string(kListHeading) + "\xB3");
  EXPECT_EQ(snap_row(0, 22),
            "      F2 address info      F3 print report      F4 mass mailing     F5 dial");
  EXPECT_EQ(snap(0).at(22, 6).attr, 0x70);
  // 0x16 is background 1 (blue) with foreground 6 (brown), the GR/B set above. Column 6 holds the
  // F of F2 and column 9 the first letter of its label, so keys are highlighted and labels keep
  // the caller's colour.
  EXPECT_EQ(snap(0).at(22, 9).attr, 0x16);  // the colour in force at the start
  EXPECT_EQ(snap_row(0, 24).substr(8, 5), "A Add");
}

TEST_F(Directory, ListLineAndOrderByLastName) {
  // Young is written before Baker, so the list can only show Baker first by following the index.
  write_directory(dir().path(), {{"Zoe", "Young", "Acme", " 215-555-1234", "12", true},
                                 {"Al", "Baker", "", "    -555-0147", "", false}});
  keys({"F10", "Esc"});
  ASSERT_TRUE(open_from_menu());
  EXPECT_TRUE(file_exists("phone.ntx"));  // made at once for a table without one
  // Within these 75 columns the number starts at 53, the extension at 67 and the mail flag at 72.
  // The four leading blanks of Baker's number put its first dash at 57, and NO is padded to the
  // width of YES.
  EXPECT_EQ(snap_cells(0, 8, 2, 75),
            "Al Baker                                                 -555-0147      NO ");
  EXPECT_EQ(snap_cells(0, 9, 2, 75),
            "Zoe Young                       Acme                  215-555-1234 12   YES");
}

TEST_F(Directory, AddStoresOnCtrlWAndNothingOnEsc) {
  // The number needs no Enter: its 11 typed characters plus the two dashes supplied by the form
  // fill all 13 places, and entry moves on to the extension. The extension 77 does need one.
  keys({"A", "text:ann", "Esc",  // abandoned
        "a", "text:bob", "Enter", "text:smith", "Enter", "text:Acme", "Enter", "text: 2155551234",
        "text:77", "Enter", "N", "Ctrl-W",  // mail flag N
        "A", "text:cy", "Ctrl-W", "Esc"});
  ASSERT_TRUE(open_from_menu());
  // Names gain a capital on the way in. Cy is stored from the first field, so the rest keep their
  // defaults: a number of 13 blanks without dashes, and a mail flag of true.
  const std::vector<Contact> expected = {
      {"Bob", "Smith", "Acme", " 215-555-1234", "77", false},
      {"Cy", "", "", std::string(13, ' '), "", true},
  };
  EXPECT_EQ(contacts(), expected);
}

TEST_F(Directory, EditChangesTheHighlightedContact) {
  write_directory(dir().path(), {{"Al", "Baker", "Old", " 215-555-1234", "", true},
                                 {"Cy", "Dunn", "", "", "", true}});
  // Down moves from Baker to Dunn, and the two Enters pass the first and last name to reach the
  // company.
  keys({"Down", "e", "Enter", "Enter", "text:New Co", "Ctrl-W", "Esc"});
  ASSERT_TRUE(open_from_menu());
  const std::vector<Contact> got = contacts();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].company, "Old");
  EXPECT_EQ(got[1].company, "New Co");
  EXPECT_EQ(got[1].fname, "Cy");
}

TEST_F(Directory, TheListShowsEveryContactOnceAfterAnAddAnEditAndAPrintout) {
  write_directory(dir().path(), {{"Cy", "Dunn"}, {"Ed", "Eve"}});
  // Zorn has as many letters as Dunn, so no tail of the old name can remain in the field.
  keys({"A", "text:al", "Enter", "text:baker", "Ctrl-W", "F10",  // sorts before Dunn
        "Down", "E", "Enter", "text:Zorn", "Ctrl-W", "F10",      // Dunn moves to the end
        "Down", "F3", "1", "F10", "Esc"});                       // the list leaves Eve
  ASSERT_TRUE(open_from_menu());
  const std::vector<std::vector<std::string>> lists = {{"Al Baker", "Cy Dunn", "Ed Eve"},
                                                       {"Al Baker", "Ed Eve", "Cy Zorn"},
                                                       {"Al Baker", "Ed Eve", "Cy Zorn"}};
  ASSERT_EQ(snaps().size(), lists.size());
  for (std::size_t i = 0; i < lists.size(); ++i) {
    std::vector<std::string> names;
    // List lines start at row 8, and their first 32 columns hold the full name.
    for (int r = 8; r < 11; ++r) names.push_back(std::string(trim_right(snap_cells(i, r, 2, 32))));
    EXPECT_EQ(names, lists[i]) << "screen " << i;
  }
}

TEST_F(Directory, RefusedAppendAndLockLeaveTheTableAsItWas) {
  write_directory(dir().path(), {{"Al", "Baker", "Old", "", "", true}});
  // One refusal of each kind is armed: the append meets Bob's add, and the lock must still be
  // pending when the edit of Baker is stored.
  rt().tables().faults().refuse_appends = 1;
  rt().tables().faults().refuse_locks = 1;
  keys({"A", "text:bob", "Ctrl-W", "F10", "Space",  // the add refused
        "E", "Enter", "Enter", "text:New", "Ctrl-W", "F10", "Space", "Esc"});
  ASSERT_TRUE(open_from_menu());
  EXPECT_TRUE(snapped(kCannotAdd)) << shown();
  EXPECT_TRUE(snapped(kCannotEdit));
  const std::vector<Contact> got = contacts();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].company, "Old");
}

TEST_F(Directory, DeleteAsksAndARefusedLockDeletesNothing) {
  write_directory(dir().path(), {{"Al", "Baker"}, {"Cy", "Dunn"}, {"Ed", "Eve"}});
  keys({"D", "N", "Down", "D", "Y", "Esc"});  // Baker kept, Dunn deleted
  ASSERT_TRUE(open_from_menu());
  // Armed only between the two runs, so Dunn's deletion goes through and Baker's is the one
  // refused.
  rt().tables().faults().refuse_locks = 1;
  keys({"D", "Y", "F10", "Space", "Esc"});
  ASSERT_TRUE(open_from_menu());
  EXPECT_TRUE(snapped(toolkit::kCannotLockDelete));
  std::vector<std::string> names;
  for (const Contact& c : contacts()) names.push_back(c.lname);
  EXPECT_EQ(names, (std::vector<std::string>{"Baker", "Eve"}));
}

TEST_F(Directory, TheHotKeyIsTakenInsideAndF4ReachesTheLetters) {
  rt().hot_keys().bind(key::kF7, runtime::OperationRef("POPPHONE"));
  rt().hot_keys().bind(key::kF4, runtime::OperationRef("POPNOTE"));
  write_directory(dir().path(), {{"Al", "Baker"}});
  // F7 in a waiting screen opens the directory; F7 inside it does nothing; F4 asks the
  // letters' first question (answered, then Esc at the file list).
  keys({"F7", "F7", "F4", "F10", "N", "Esc", "x"});
  // The run starts in a plain key wait, not in the directory, because the hot key has to interrupt
  // a waiting screen.
  ASSERT_TRUE(run([](Runtime& r) {
    r.wait_key();  // the interrupted screen
  }));
  EXPECT_TRUE(snapped(kSelectedOnly)) << shown();
  // The directory takes these keys while it is open, so both bindings are checked after it closes,
  // each for presence before its name is read.
  ASSERT_NE(rt().hot_keys().find(key::kF7), nullptr);
  EXPECT_EQ(rt().hot_keys().find(key::kF7)->name(), "POPPHONE");
  ASSERT_NE(rt().hot_keys().find(key::kF4), nullptr);
  EXPECT_EQ(rt().hot_keys().find(key::kF4)->name(), "POPNOTE");
  EXPECT_EQ(rt().last_key(), 'x');  // the interrupted screen got its key afterwards
}

TEST_F(Directory, ATableHeldElsewhereIsReportedAndNothingOpens) {
  write_directory(dir().path(), {{"Al", "Baker"}});
  const testing::ScreenSnapshot before = snapshot();
  rt().tables().faults().refuse_opens = 1;
  keys({"F10", "Space"});
  ASSERT_TRUE(open_from_menu());
  EXPECT_TRUE(snapped(kTableInUse));
  // Equality here also means the message itself was cleared away.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(rt().tables().current(), nullptr);
}

TEST_F(Directory, FromTheMenuF4StartsTheLettersAndOpensTheNotepadAfterwards) {
  // F7 inside it, though bound, does nothing.
  keys({"Down", "Down", "Enter", "F7", "F4", "F10", "N", "Esc", "End", "Enter"});
  ASSERT_TRUE(run([](Runtime& r) { shell::VORTEL(r); }));
  EXPECT_TRUE(snapped(kSelectedOnly)) << shown();
  ASSERT_NE(rt().hot_keys().find(key::kF4), nullptr);
  EXPECT_EQ(rt().hot_keys().find(key::kF4)->name(), "POPNOTE");
}

TEST_F(Directory, AnEmptyListHasNothingToEditDeleteShowOrDial) {
  // Each of the first four keys must be ignored without opening a form or message, which would
  // swallow the keys after it and spoil Ann's record.
  keys({"E", "D", "F2", "F5", "A", "text:ann", "Ctrl-W", "Esc"});
  ASSERT_TRUE(open_from_menu());
  const std::vector<Contact> expected = {{"Ann", "", "", std::string(13, ' '), "", true}};
  EXPECT_EQ(contacts(), expected);
  // Nothing sent on the port shows that F5 stopped before the modem.
  EXPECT_EQ(serial(1).sent(), "");
}

TEST_F(Directory, PhonedirNamesWhereTheTableIs) {
  std::filesystem::create_directory(path("data"));
  // The relative name is resolved against the test's own directory, where the folder was just
  // made.
  rt().vars().set_public("PHONEDIR", Value::character("data"));
  keys({"A", "text:ann", "Ctrl-W", "Esc"});
  ASSERT_TRUE(open_from_menu());
  EXPECT_TRUE(file_exists("data/phone.dbf"));
  EXPECT_TRUE(file_exists("data/phone.ntx"));
  EXPECT_FALSE(file_exists("phone.dbf"));
  EXPECT_EQ(read_directory(path("data")).size(), 1u);
}

}  // namespace
}  // namespace vortel::phone
