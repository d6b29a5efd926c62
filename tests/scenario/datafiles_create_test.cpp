// Create a File: the form, its checks and the new table with its first query in the
// catalogue; names that are no plain file names, the desk's own names, existing files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/create_file.h"
#include "datafiles/session.h"
#include "platform/core/cp437.h"
#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "platform/table/table.h"
#include "shell/state.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/key_names.h"
#include "tests/support/scenario.h"

namespace vortel::datafiles {
namespace {

using testing::Scenario;
using testing::ScenarioOptions;
using testing::ScenarioTest;
using testing::start_desk;
using testing::whole_desk;

// Fixture for running the Create a File form from start to end. A test queues its whole key script
// first and then calls create(), which uses the keys up. What the form showed on the way is read
// from the snapshots, and what it left behind from the tables and the directory.
class CreateFileTest : public ScenarioTest {
 protected:
  CreateFileTest() : ScenarioTest(whole_desk()) {
    start_desk(rt());
    // F2 in a script takes a picture of the screen at that point, so it goes where the screen is
    // worth checking, such as just before the Esc that leaves a page.
    snap_on(key::kF2);
  }

  void script(std::initializer_list<std::string_view> names) { keys(names); }
  // A moment without keys: the notice of a refusal goes by without taking a key.
  void pause() { keys(std::vector<int>{key::kNone}); }
  // True says only that the run ended normally, not that a file was made: a blank first name and a
  // refused file name also give true. Tests must look at the directory for the outcome.
  bool create() {
    return run([](Runtime& r) { CREATEFILE(r); });
  }
  std::string snap_row(std::size_t i, int r) {
    // A missing snapshot gives a text that matches no expected row, so the test fails with a
    // readable message instead of indexing past the end.
    return i < snaps().size() ? testing::row_text(snaps()[i], r) : std::string("(no snapshot)");
  }

  // The fields of a table as "NAME C 30 0" lines.
  std::vector<std::string> structure(std::string_view table) {
    std::vector<std::string> out;
    table::Workspace& ws = rt().tables();
    // A free work area is taken so that whatever the form left open stays as it is; closing
    // afterwards frees the area again.
    ws.select(ws.first_free());
    EXPECT_TRUE(ws.use(table));
    for (const table::Field& f : ws.current()->fields())
      out.push_back(f.name + " " + f.type + " " + std::to_string(f.length) + " " +
                    std::to_string(f.decimals));
    ws.close();
    return out;
  }
  std::vector<Query> queries() {
    std::vector<Query> out;
    table::Workspace& ws = rt().tables();
    ws.select(ws.first_free());
    EXPECT_TRUE(ws.use("queries"));
    table::Table& t = *ws.current();
    // read_query() works on the current record, so the order of the result is the order in which
    // the table is walked.
    for (t.go_top(); !t.eof(); t.skip(1)) out.push_back(read_query(rt(), t));
    ws.close();
    return out;
  }
};

TEST_F(CreateFileTest, MakesTheTableWithTheNamedRowsAndItsFirstQuery) {
  // The type takes one key and the width two digits, and each moves on by itself when full: "c"
  // and "text:30" need no Enter, while the single digit "3" does.
  script(
      {"text:name", "Enter",        "c",    "text:30",           // a character field
       "text:age",  "Enter",        "N",    "3",       "Enter",  // a number: its decimals are asked
       "Enter",                                                  // ... and left at 0
       "text:born", "Enter",        "D",    "5",       "Enter",  // a date, whatever the width typed
       "text:gone", "Enter",        "C",    "Esc",               // abandoned with width 0: dropped
       "Esc",                                                    // a blank name ends the form
       "F2",        "text:address", "Enter"});
  EXPECT_TRUE(create());

  // The form as it stood when the name was asked: decimals only on the number's row.
  EXPECT_EQ(snap_row(0, 8), "          Fieldname     Type Length Dec");
  // The name was typed in lower case and stands in capitals.
  EXPECT_EQ(snap_row(0, 10), "          NAME             C    30");
  EXPECT_EQ(snap_row(0, 11), "          AGE              N     3     0");
  // The form still shows the width as typed, 5; only the finished table has the 8 of a date.
  EXPECT_EQ(snap_row(0, 12), "          BORN             D     5");
  EXPECT_EQ(snap_row(0, 22), std::string(22, ' ') + "Enter the new File's name");
  EXPECT_EQ(snap_row(0, 23), std::string(22, ' ') + "(eg. ADDRESS, NAME, BILLS, etc..)");

  EXPECT_TRUE(dir().exists("ADDRESS.DBF"));
  EXPECT_EQ(structure("ADDRESS"),
            (std::vector<std::string>{"NAME C 30 0", "AGE N 3 0", "BORN D 8 0"}));
  const std::vector<Query> q = queries();
  ASSERT_EQ(q.size(), 1u);
  // The description comes back at its full width: 27 characters of text and 23 blanks make 50. The
  // file name likewise fills 12, room for eight, a dot and three.
  EXPECT_EQ(q[0].description, "All Records for ADDRESS.DBF" + std::string(23, ' '));
  EXPECT_EQ(q[0].file_name, "ADDRESS.DBF ");
  EXPECT_EQ(q[0].filter, "");
  EXPECT_EQ(q[0].words, "");
  // After a success neither work table may stay behind.
  EXPECT_FALSE(dir().exists("TMPCREAT.DBF"));
  EXPECT_FALSE(dir().exists("NEFILE.DBF"));
  EXPECT_NE(screen_text().find("New file ADDRESS.DBF Successfully Created"), std::string::npos)
      << screen_text();
}

TEST_F(CreateFileTest, RefusedEntriesKeepTheCursorUntilCorrected) {
  script({"text:NAME", "Enter", "C", "text:10"});
  script({"text:name", "Enter"});  // a duplicate, typed in lower case
  pause();
  // The refused text is still in the entry. Home and Ctrl-Y empty it first, or letters of the
  // longer old name could remain behind the new one.
  script({"Home", "Ctrl-Y", "text:1ST", "Enter"});  // no dBASE name
  pause();
  // The bad type needs no such clearing: the N that follows the pause simply takes the place of
  // the X.
  script({"Home", "Ctrl-Y", "text:AMOUNT", "Enter", "X"});  // a bad type
  pause();
  script({"N", "text:25"});  // too wide for a number
  pause();
  // Width 5 is accepted here and 4 decimals are not; the next line puts 2 in their place, which
  // gives the N 5 2 expected below.
  script({"Home", "Ctrl-Y", "text:5", "Enter", "text:4", "Enter"});  // too many decimals
  pause();
  script({"Home", "Ctrl-Y", "text:2", "Enter", "Esc", "text:money", "Enter"});
  EXPECT_TRUE(create());
  // One bell for each refusal: the duplicate, 1ST, type X, width 25 and 4 decimals.
  EXPECT_EQ(terminal().bells(), 5);
  EXPECT_EQ(structure("MONEY"), (std::vector<std::string>{"NAME C 10 0", "AMOUNT N 5 2"}));
}

TEST_F(CreateFileTest, AfterAnErrorTheFieldIsTypedAgainFromItsStart) {
  // 21 is too wide; the space closes the message and is not typed; 19 is then the width.
  script({"text:AMOUNT", "Enter", "N", "text:21", " ", "text:19", "text:2", "Enter", "Esc",
          "text:money", "Enter"});
  EXPECT_TRUE(create());
  EXPECT_EQ(structure("MONEY"), (std::vector<std::string>{"AMOUNT N 19 2"}));
}

TEST_F(CreateFileTest, ChecksGiveTheirMessages) {
  ASSERT_TRUE(rt().tables().create_definition_table("TMPCREAT"));
  ASSERT_TRUE(rt().use("TMPCREAT"));
  table::Table& defs = rt().current_table();
  ASSERT_TRUE(defs.append_blank());
  ASSERT_TRUE(defs.put("FIELD_NAME", Value::character("NAME")).ok());
  ASSERT_TRUE(defs.append_blank());
  // Fields are listed from screen row 10, so the blank second record belongs to row 11. The first
  // record, NAME, is there to be found as the duplicate.
  rt().vars().set_public(vars::R, 11);
  const struct {
    std::string_view name, type, check;
    bool accepted;
    std::string_view message;
  } kCases[] = {
      {"NAME", "C", "checknm(field_name)", false, kDuplicateField},
      {"", "C", "checknm(field_name)", false, ""},  // blank after the first row: silently
      {"2ND", "C", "checknm(field_name)", false, kBadFieldName},
      {"A-B", "C", "checknm(field_name)", false, kBadFieldName},
      {"CITY_2", "C", "checknm(field_name)", true, ""},
      {"CITY", "X", "checkty(field_type)", false, kBadType},
      {"CITY", "D", "checkty(field_type)", true, ""},
      {"", "X", "checkty(field_type)", true, ""},  // no name: any type
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::string(c.check));
    ASSERT_TRUE(defs.put("FIELD_NAME", Value::character(std::string(c.name))).ok());
    ASSERT_TRUE(defs.put("FIELD_TYPE", Value::character(std::string(c.type))).ok());
    // The terminal's count runs on through all the cases, so each one compares with the count at
    // its own start.
    const int bells = terminal().bells();
    bool accepted = false;
    ASSERT_TRUE(run([&](Runtime& r) { accepted = r.eval_logical(c.check); }));
    EXPECT_EQ(accepted, c.accepted);
    const std::string shown = testing::row_text(*terminal().last_shown(), 23);
    // No message covers two outcomes, accepted and silently refused; neither may ring.
    if (c.message.empty()) {
      EXPECT_EQ(terminal().bells(), bells);
    } else {
      // The terminal's last painted picture still holds the message, while row() reads the screen
      // as it stands after the check has cleared it.
      EXPECT_EQ(shown, " " + std::string(c.message) + " Hit any key ...");
      EXPECT_EQ(row(23), "");  // gone again
    }
  }
  // On the first row any name may stay, blank included.
  defs.go_to(1);
  // Record and screen row are moved back together, so that the check sees the first line of the
  // form.
  rt().vars().set_public(vars::R, 10);
  ASSERT_TRUE(defs.put("FIELD_NAME", Value::character("")).ok());
  EXPECT_TRUE(rt().eval_logical("checknm(field_name)"));
}

// These rules differ from those for field names: 123 may start with a digit, and a trailing blank
// is accepted though one inside is not. Reserved names are caught in lower case too, as "setup"
// shows.
TEST(CreateFileNames, OnlyPlainDosNamesThatAreNotTheDesks) {
  const struct {
    std::string_view name;
    std::string_view problem;  // empty: accepted
  } kCases[] = {
      {"ADDRESS", ""},
      {"A_B-1$", ""},
      {"123", ""},
      {"{X}~`", ""},
      {"ADDRESS ", ""},
      {"../X", kBadFileName},
      {"A/B", kBadFileName},
      {"A\\B", kBadFileName},
      {".", kBadFileName},
      {"..", kBadFileName},
      {"A.B", kBadFileName},
      {"AB CD", kBadFileName},
      {"A*", kBadFileName},
      {"A?", kBadFileName},
      {"A\"B", kBadFileName},
      {"TOOLONGNAME", kBadFileName},
      {"\x82T\xE9", kBadFileName},
      {"QUERIES", kReservedName},
      {"setup", kReservedName},
      {"TMPCREAT", kReservedName},
      {"NEFILE", kReservedName},
      {"PHONE", kReservedName},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto problem = file_name_problem(c.name);
    // No value means the name is accepted, which the table of cases writes as an empty problem.
    EXPECT_EQ(problem.value_or(""), c.problem);
  }
}

TEST_F(CreateFileTest, ARefusedNameMakesNothingAnywhere) {
  script({"text:NAME", "Enter", "C", "text:10", "Esc", "text:../X", "Enter"});
  pause();
  script({"Esc"});
  EXPECT_TRUE(create());
  EXPECT_EQ(terminal().bells(), 1);
  EXPECT_FALSE(dir().exists("X.DBF"));
  // The catalogue is not made either: it must not appear without a table to list.
  EXPECT_FALSE(dir().exists("queries.dbf"));
  EXPECT_TRUE(dir().exists("TMPCREAT.DBF"));  // kept until the next run, as on a blank name
}

TEST_F(CreateFileTest, AnExistingFileInAnyCaseIsNotReplaced) {
  // The name on disk is in lower case and the typed one in capitals, so a lookup that minds case
  // would miss it. The content is no table, which shows that the file's mere presence is enough to
  // refuse.
  dir().write("address.dbf", "not a table of ours");
  script({"text:NAME", "Enter", "C", "text:10", "Esc", "text:ADDRESS", "Enter"});
  EXPECT_TRUE(create());
  EXPECT_EQ(testing::row_text(*terminal().last_shown(), 23), " File already exist Hit any key ...");
  EXPECT_EQ(dir().read("address.dbf"), "not a table of ours");
  // Nor may a second file appear beside it that differs only in case.
  EXPECT_FALSE(dir().exists("ADDRESS.DBF"));
  EXPECT_FALSE(dir().exists("queries.dbf"));
  // Unlike after a blank or refused name, the work table is removed here.
  EXPECT_FALSE(dir().exists("TMPCREAT.DBF"));
  EXPECT_FALSE(dir().exists("NEFILE.DBF"));
}

// A date's width follows from its type: Enter over the untouched 0 must not drop the field.
TEST_F(CreateFileTest, ADateLeftAtWidthZeroIsKept) {
  script({"text:seen", "Enter", "D", "Enter", "Esc", "text:dates", "Enter"});
  EXPECT_TRUE(create());
  EXPECT_EQ(structure("DATES"), (std::vector<std::string>{"SEEN D 8 0"}));
}

TEST_F(CreateFileTest, ABlankFirstNameCreatesNothing) {
  script({"Esc"});
  EXPECT_TRUE(create());
  EXPECT_FALSE(dir().exists("queries.dbf"));
  // The form's title is still on the screen, and the definition table, made before the first name
  // is asked, stays.
  EXPECT_NE(row(3).find("Create a New File"), std::string::npos);
  EXPECT_TRUE(dir().exists("TMPCREAT.DBF"));
}

TEST_F(CreateFileTest, MoreThanFiveFieldsGoOnOnAFurtherPage) {
  for (std::string_view name :
       {"text:F1", "text:F2", "text:F3", "text:F4", "text:F5", "text:F6", "text:F7"})
    script({name, "Enter", "C", "text:10"});
  // F2 comes while the eighth name is asked, so the snapshot shows the second page.
  script({"F2", "Esc", "text:wide", "Enter"});
  EXPECT_TRUE(create());
  EXPECT_EQ(snap_row(0, 10), "          F6               C    10");
  EXPECT_EQ(snap_row(0, 11), "          F7               C    10");
  // F4 stood on this row of the first page (F1 on row 10, F4 on 13); blank proves that the page
  // was cleared.
  EXPECT_EQ(snap_row(0, 13), "");
  EXPECT_EQ(snap_row(0, 16), "          Fields 6 to 10");
  // The fields of both pages reach the table, not just those on the last one.
  EXPECT_EQ(structure("WIDE").size(), 7u);
}

}  // namespace
}  // namespace vortel::datafiles
