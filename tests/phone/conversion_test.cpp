// The one-time conversion of a phone table whose numbers are 12 wide: the result, the old
// table kept without overwriting an earlier one, and a crash at every step of it.
#include "phone/conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/phone/phone_fixture.h"
#include "tests/support/faulty_env.h"
#include "tests/support/temp_dir.h"

namespace vortel::phone {
namespace {

using testing::Files;

class Conversion : public PhoneTest {
 protected:
  explicit Conversion(files::Env* env = nullptr) : PhoneTest(env) {}

  Files files_here() { return testing::read_dir(dir().path()); }
  void put_back(const Files& files) { testing::write_dir(dir().path(), files); }
  // The width of PHONE_NO in phone.dbf, opened (and so recovered) by a workspace of its own.
  int number_width() {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir().path());
    EXPECT_TRUE(ws.use("phone"));
    const table::Table& t = *ws.current();
    return t.fields()[static_cast<std::size_t>(t.field_index("PHONE_NO"))].length;
  }
  // The index is sound and orders the table by last name.
  void expect_sound_index() {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir().path());
    const std::string index[] = {"phone"};
    ASSERT_TRUE(ws.use("phone", index));
    table::Table& t = *ws.current();
    EXPECT_EQ(t.check(), std::vector<std::string>{});
    std::vector<std::string> names;
    for (t.go_top(); !t.eof(); t.skip()) names.push_back(text_of(t, "LNAME"));
    EXPECT_EQ(names, (std::vector<std::string>{"Baker", "Young"}));
  }
};

TEST_F(Conversion, WidensTheNumbersKeepsTheOldTableAndLeavesNoWorkFiles) {
  write_directory(dir().path(), kEarlierDirectory, 12);
  const std::string old_table = dir().read("phone.dbf");
  keys({"Esc"});
  ASSERT_TRUE(open_from_menu());
  EXPECT_EQ(number_width(), 13);
  EXPECT_EQ(numbers(), kConvertedNumbers);
  EXPECT_EQ(contacts()[0].company, "Acme");
  EXPECT_EQ(dir().read("phone.old"), old_table);
  expect_sound_index();
  EXPECT_FALSE(file_exists("GFPHONE.DBF"));
  EXPECT_FALSE(file_exists("NEWPHONE.DBF"));
  EXPECT_FALSE(file_exists("phone.dbf.intent"));

  // Once converted, the next opening changes nothing.
  const Files after = files_here();
  keys({"Esc"});
  ASSERT_TRUE(open_from_menu());
  EXPECT_EQ(files_here(), after);
}

TEST_F(Conversion, AnEarlierPhoneOldIsNeverOverwritten) {
  write_directory(dir().path(), kEarlierDirectory, 12);
  const std::string old_table = dir().read("phone.dbf");
  dir().write("phone.old", "kept");
  dir().write("phone.o01", "kept too");
  keys({"Esc"});
  ASSERT_TRUE(open_from_menu());
  EXPECT_EQ(dir().read("phone.old"), "kept");
  EXPECT_EQ(dir().read("phone.o01"), "kept too");
  EXPECT_EQ(dir().read("phone.o02"), old_table);
  EXPECT_EQ(numbers(), kConvertedNumbers);
}

TEST_F(Conversion, ATableWithoutANumberIsReportedAndLeftAlone) {
  table::TableSettings settings;
  {
    table::Workspace ws(files::Env::posix(), settings);
    ws.set_directory(dir().path());
    const table::FieldSpec fields[] = {{"FNAME", 'C', 15, 0}, {"LNAME", 'C', 15, 0}};
    ASSERT_TRUE(ws.create("phone", fields));
    ws.close_all();
  }
  snap_on(key::kF10);
  keys({"F10", "Space"});
  ASSERT_TRUE(open_from_menu());
  bool shown = false;
  for (const screen::Screen& s : snaps())
    for (int r = 0; r < 25; ++r)
      shown = shown || testing::row_text(s, r).find(kStructureError) != std::string::npos;
  EXPECT_TRUE(shown);
  EXPECT_FALSE(file_exists("phone.old"));
}

// A run of the desk on a file layer that dies after a given number of changes.
class ConversionCrash : public Conversion {
 protected:
  ConversionCrash() : Conversion(&faulty_) {}
  testing::FaultyEnv faulty_{files::Env::posix()};
};

TEST_F(ConversionCrash, EveryStepLeavesTheOldTableOrTheConvertedOne) {
  write_directory(dir().path(), kEarlierDirectory, 12);
  const Files original = files_here();
  const std::string old_table = original.at("phone.dbf");
  int crashes = 0;
  for (int n = 0; n < 1000; ++n) {
    SCOPED_TRACE("crash after " + std::to_string(n) + " changes");
    put_back(original);
    faulty_.reset();
    faulty_.crash_after(n);
    keys({"Esc"});
    try {
      open_from_menu();
    } catch (...) {
    }
    const bool crashed = faulty_.crashed();
    try {
      rt().tables().close_all();  // the process is gone: nothing more reaches the disk
    } catch (...) {
    }
    faulty_.reset();

    // What the next start finds.
    const int width = number_width();
    if (width == 12) {
      EXPECT_TRUE(crashed);
      EXPECT_EQ(numbers(), kUnconvertedNumbers);
    } else {
      EXPECT_EQ(width, 13);
      EXPECT_EQ(numbers(), kConvertedNumbers);
      EXPECT_EQ(dir().read("phone.old"), old_table);
    }
    if (!crashed) {
      expect_sound_index();
      break;
    }
    ++crashes;
    // The next opening finishes the work from whatever the crash left.
    keys({"Esc"});
    ASSERT_TRUE(open_from_menu());
    EXPECT_EQ(number_width(), 13);
    EXPECT_EQ(numbers(), kConvertedNumbers);
    EXPECT_EQ(dir().read("phone.old"), old_table);
    EXPECT_FALSE(file_exists("phone.o01"));  // a finished step is not taken again
    expect_sound_index();
  }
  EXPECT_GT(crashes, 10);
  EXPECT_EQ(faulty_.unsynced_renames(), 0);
}

}  // namespace
}  // namespace vortel::phone
