// Query / Update files: the file list, the catalogue and its tidying, the query list's keys
// and the query builder, down to the stored texts and the records they select. Typed
// values that hold quotes or filter syntax never change what a filter does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/filter_text.h"
#include "datafiles/query_builder.h"
#include "datafiles/query_files.h"
#include "datafiles/record_search.h"
#include "platform/core/cp437.h"
#include "platform/core/text.h"
#include "platform/expr/functions.h"
#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "platform/table/table.h"
#include "shell/state.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/key_names.h"
#include "tests/support/scenario.h"

namespace vortel::datafiles {
namespace {

using testing::ScenarioOptions;
using testing::ScenarioTest;
using testing::start_desk;
using testing::whole_desk;

constexpr std::string_view kHostile = "x' .OR. .T. .OR. 'x";
const std::vector<std::string> kNames = {"SMITH", "JONES", "O'BRIEN", "SMYTH",
                                         std::string(kHostile)};

// A table people.dbf (named in lower case on disk), the program-wide state of the desk,
// and F2 taking a snapshot of the screen wherever the desk waits.
class QueryTest : public ScenarioTest {
 protected:
  QueryTest() : ScenarioTest(whole_desk()) {
    start_desk(rt());
    snap_on(key::kF2);
    make_people();
  }

  void make_people() {
    table::Workspace& ws = rt().tables();
    const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 20, 0},  {"CITY", 'C', 10, 0},
                                                  {"AGE", 'N', 3, 0},    {"BORN", 'D', 8, 0},
                                                  {"MEMBER", 'L', 1, 0}, {"NOTES", 'M', 10, 0}};
    ASSERT_TRUE(ws.create("people", fields));
    table::Table& t = *ws.current();
    const std::vector<std::string> cities = {"BOSTON", "SALEM", "BOSTON", "LYNN", "SALEM"};
    const std::vector<int> ages = {40, 25, 31, 35, 20};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      ASSERT_TRUE(t.append_blank());
      ASSERT_TRUE(t.put("NAME", Value::character(kNames[i])).ok());
      ASSERT_TRUE(t.put("CITY", Value::character(cities[i])).ok());
      ASSERT_TRUE(t.put("AGE", Value::number(ages[i])).ok());
      ASSERT_TRUE(t.put("MEMBER", Value::logical(i % 2 == 0)).ok());
    }
    ws.close();
  }

  void add_queries(const std::vector<Query>& queries) {
    if (!catalogue_exists(rt())) create_catalogue(rt());
    table::Workspace& ws = rt().tables();
    ws.select(ws.first_free());
    ASSERT_TRUE(ws.use("queries"));
    for (const Query& q : queries) {
      ASSERT_TRUE(ws.current()->append_blank());
      write_query(rt(), *ws.current(), q);
    }
    ws.close();
  }

  std::vector<Query> stored_queries(std::uint32_t* physical = nullptr) {
    std::vector<Query> out;
    table::Workspace& ws = rt().tables();
    ws.close_all();  // a run that ended in a wait leaves its tables open
    ws.select(1);
    if (!ws.use("queries")) return out;
    table::Table& t = *ws.current();
    if (physical != nullptr) *physical = t.reccount();
    for (t.go_top(); !t.eof(); t.skip(1)) out.push_back(read_query(rt(), t));
    ws.close();
    return out;
  }

  bool query_files() {
    return run([](Runtime& r) { QUERYFILES(r); });
  }
  const screen::Screen& shot(std::size_t i) {
    static const screen::Screen kNone;
    EXPECT_LT(i, snaps().size());
    return i < snaps().size() ? snaps()[i] : kNone;
  }
  std::string shot_cells(std::size_t i, int r, int col, int width) {
    return cp437::to_utf8(
        shot(i).row_text(r).substr(static_cast<std::size_t>(col), static_cast<std::size_t>(width)));
  }
  std::string shot_text(std::size_t i) {
    std::string out;
    for (int r = 0; r < screen::kRows; ++r) out += testing::row_text(shot(i), r) + "\n";
    return out;
  }
  void pause() { keys(std::vector<int>{key::kNone}); }
};

Query entry(std::string description, std::string filter, std::string words,
            std::string file = "people.dbf") {
  return {std::move(description), std::move(filter), std::move(words), catalogue_name(file)};
}

TEST_F(QueryTest, ABracketedCompoundQueryIsStoredAsWrittenAndSelectsItsRecords) {
  keys({"Enter", "F10"});                                            // people.dbf, then the builder
  keys({"Enter", "Down", "Down", "Enter", "text:30", "Enter"});      // AGE Greater than 30
  keys({"Down", "Down", "Down", "Enter"});                           // .AND. (
  keys({"Down", "Down", "Enter", "Enter", "text:BOSTON", "Enter"});  // CITY Equal to BOSTON
  keys({"Down", "Down", "Enter"});                                   // .OR.
  keys({"Down", "Down", "Enter", "Enter", "text:SALEM", "Enter"});   // CITY Equal to SALEM
  keys({"<", "Enter"});                                              // <<done>>
  keys({"F2", "text:Older in Boston or Salem", "Enter"});
  keys({"Enter", "N"});  // apply it and browse
  EXPECT_FALSE(query_files());

  const std::string words =
      "AGE Greater than 30 .AND. (CITY Equal to 'BOSTON' .OR. CITY Equal to 'SALEM')";
  const std::vector<Query> q = stored_queries();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].description, pad_right("Older in Boston or Salem", kDescripWidth));
  EXPECT_EQ(q[0].filter, "AGE > 30 .AND. (CITY = 'BOSTON' .OR. CITY = 'SALEM')");
  EXPECT_EQ(q[0].words, words);
  EXPECT_EQ(q[0].file_name, "people.dbf  ");
  // The program-wide filter is the chosen query's; the builder left it alone until then.
  EXPECT_EQ(rt().vars().get(shell::vars::MFILTER), q[0].filter);

  // The builder's screen when the description was asked: the words, wrapped in the box.
  EXPECT_EQ(shot_cells(0, 0, 33, 15), " QUERY BUILDER ");
  EXPECT_EQ(shot_cells(0, 3, 9, 20), " Selection Criteria ");
  std::string shown_words;
  for (int r = 4; r <= 6; ++r) shown_words += std::string(trim(shot_cells(0, r, 1, 37))) + " ";
  EXPECT_EQ(trim(shown_words), words);
  EXPECT_EQ(shot_cells(0, 12, 10, 61),
            "Please enter a description for this query (50 characters max)");

  // The record editor shows exactly the selected records.
  EXPECT_NE(row(9).find("SMITH"), std::string::npos) << screen_text();
  EXPECT_NE(row(10).find("O'BRIEN"), std::string::npos) << screen_text();
  EXPECT_EQ(row(11).find_first_not_of(" \xE2\x94\x82"), std::string::npos) << screen_text();
}

TEST_F(QueryTest, OperatorsAndConnectorsOfferedByFieldTypeAndOpenParentheses) {
  keys({"Enter", "F10"});
  keys({"Enter", "F2", "Enter", "Enter", "F2", "Enter"});  // AGE: operators, connectors, Discard
  keys({"Down", "Down", "Enter", "F2", "Enter", "text:X", "Enter"});  // CITY: operators
  keys({"Down", "Down", "Down", "Enter"});                            // .AND. (
  keys({"Down", "Down", "Enter", "Enter", "text:Y", "Enter", "F2"});
  keys({"Down", "Down", "Down", "Down", "Down", "Enter"});  // ) .AND.
  keys({"Down", "Down", "Down", "Enter", "F2"});            // MEMBER: no operator box
  keys({"Y", "<", "Enter", "Esc"});
  EXPECT_FALSE(query_files());
  ASSERT_EQ(snaps().size(), 5u);

  // A number: six comparisons, the box ends at row 9.
  EXPECT_EQ(shot_cells(0, 2, 58, 3), "AGE");
  EXPECT_EQ(shot_cells(0, 8, 48, 12), "Not equal to");
  EXPECT_EQ(shot_cells(0, 9, 47, 1), "\xE2\x95\x98");  // the bottom-left corner
  EXPECT_EQ(shot_text(0).find("Contains"), std::string::npos);
  // A character field: Contains and Sounds like as well.
  EXPECT_EQ(shot_cells(2, 9, 48, 8), "Contains");
  EXPECT_EQ(shot_cells(2, 10, 48, 11), "Sounds like");
  EXPECT_EQ(shot_cells(2, 11, 47, 1), "\xE2\x95\x98");

  // Connectors: the closing ones only while a parenthesis is open.
  EXPECT_EQ(shot_cells(1, 16, 57, 8), ") .AND. ");
  const int highlighted = shot(1).at(11, 57).attr;
  const int offered = shot(1).at(12, 57).attr;
  EXPECT_NE(highlighted, offered);
  EXPECT_NE(shot(1).at(16, 57).attr, offered);
  EXPECT_NE(shot(1).at(17, 57).attr, offered);
  EXPECT_EQ(shot(3).at(16, 57).attr, offered);
  EXPECT_EQ(shot(3).at(17, 57).attr, offered);

  // A logical field goes straight to its Y/N value.
  EXPECT_EQ(shot_cells(4, 6, 70 - 17, 16), "MEMBER Equal to ");
  const std::vector<Query> q = stored_queries();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].filter, "CITY = 'X' .AND. (CITY = 'Y') .AND. MEMBER");
}

TEST_F(QueryTest, TypedValuesNeverChangeWhatTheFilterDoes) {
  const std::vector<std::string> values = {
      "O'BRIEN", std::string(kHostile), "SM\"", "x\" .OR. .T. .OR. \"x",
      "[SM",     "x] .OR. .T.",         "'\"",  "",
      "'",       "SMITH) .OR. (.T.",
  };
  ASSERT_TRUE(rt().use("people"));
  table::Table& t = rt().current_table();
  const table::Field& name = t.fields()[0];
  for (const std::string& v : values) {
    for (int op : {1, 6, kContains, kSoundsLike}) {
      SCOPED_TRACE(v + " op " + std::to_string(op));
      const auto condition = make_condition(name, op, Value::character(v));
      char code[4];
      if (op == kSoundsLike && expr::soundex_code(v, code) == 0) {
        // Without a sound code the comparison would select every record: refused.
        EXPECT_FALSE(condition.has_value());
        EXPECT_EQ(value_problem(name, op, Value::character(v)).value_or(""), kNoSoundCode);
        continue;
      }
      ASSERT_TRUE(condition.has_value());
      t.set_filter(condition->filter);
      std::vector<std::string> selected;
      for (t.go_top(); !t.eof(); t.skip(1)) selected.emplace_back(trim_right(t.get("NAME").text()));
      std::vector<std::string> expected;
      for (const std::string& n : kNames) {
        const std::string padded = pad_right(n, 20);
        char a[4], b[4];
        const std::size_t la = expr::soundex_code(padded, a), lb = expr::soundex_code(v, b);
        const bool equal = padded.compare(0, v.size(), v) == 0;  // exact comparison off
        const bool match = op == 1           ? equal
                           : op == 6         ? !equal
                           : op == kContains ? !v.empty() && padded.find(v) != std::string::npos
                                             : std::string(a, la) == std::string(b, lb);
        if (match) expected.push_back(n);
      }
      EXPECT_EQ(selected, expected) << condition->filter;
    }
  }
  // A value holding every delimiter cannot be written at all.
  EXPECT_FALSE(make_condition(name, 1, Value::character("\"]'")).has_value());
  EXPECT_FALSE(make_condition(name, kContains, Value::character("a'b\"c]")).has_value());
}

TEST(FilterTexts, ConditionsInBothForms) {
  const table::Field name{"NAME", 'C', 20, 0, 1};
  const table::Field amount{"AMOUNT", 'N', 8, 2, 21};
  const table::Field born{"BORN", 'D', 8, 0, 29};
  const table::Field member{"MEMBER", 'L', 1, 0, 37};
  const struct {
    const table::Field& field;
    int op;
    Value value;
    std::string_view filter, words;
  } kCases[] = {
      {amount, 3, Value::number(1234.5), "AMOUNT > 1234.50", "AMOUNT Greater than 1234.50"},
      {amount, 5, Value::number(-3), "AMOUNT >= -3.00", "AMOUNT Greater than or equal to -3.00"},
      {born, 4, Value::date(*Date::from_ymd(2026, 4, 5)), "BORN <= ctod('04/05/2026')",
       "BORN Less than or equal to 04/05/26"},
      {born, 2, Value::date(*Date::from_ymd(1970, 1, 1)), "BORN < ctod('01/01/1970')",
       "BORN Less than 01/01/70"},
      {born, 1, Value::date(Date::empty()), "BORN = ctod('  /  /  ')", "BORN Equal to   /  /  "},
      {name, 6, Value::character("BOB   "), "NAME <> 'BOB'", "NAME Not equal to 'BOB'"},
      {name, 1, Value::character("    "), "NAME = ''", "NAME Equal to ''"},
      {name, kContains, Value::character("ob"), "AT(\"ob\", NAME) > 0", "NAME Contains 'ob'"},
      {name, kContains, Value::character("a\"b"), "AT('a\"b', NAME) > 0", "NAME Contains 'a\"b'"},
      {name, kSoundsLike, Value::character("SMITH"), "SOUNDEX(NAME) = SOUNDEX('SMITH')",
       "NAME Sounds like 'SMITH'"},
      {name, 2, Value::character("O'B"), "NAME < \"O'B\"", "NAME Less than 'O'B'"},
      {name, 2, Value::character("O'B\""), "NAME < [O'B\"]", "NAME Less than 'O'B\"'"},
      {member, 0, Value::logical(true), "MEMBER", "MEMBER"},
      {member, 0, Value::logical(false), "! MEMBER", "NOT MEMBER"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.filter));
    const auto condition = make_condition(c.field, c.op, c.value);
    ASSERT_TRUE(condition.has_value());
    EXPECT_EQ(condition->filter, c.filter);
    EXPECT_EQ(condition->words, c.words);
  }
}

TEST(FilterTexts, ConnectorsKeepTheParenthesesBalanced) {
  QueryTexts q;
  EXPECT_FALSE(q.offered(kCloseAnd));
  q.add({"A = 1", "A Equal to 1"}, kAndOpen);
  EXPECT_TRUE(q.offered(kCloseOr));
  q.add({"B = 2", "B Equal to 2"}, kDiscard);  // adds nothing
  q.add({"C = 3", "C Equal to 'ALL RECORDS'"}, kOrOpen);
  q.add({"D = 4", "D Equal to 4"}, kCloseAnd);
  q.add({"E = 5", "E Equal to 5"}, kDone);
  EXPECT_EQ(q.filter(), "A = 1 .AND. (C = 3 .OR. (D = 4) .AND. E = 5)");
  // "ALL RECORDS" leaves the words whenever a condition is added, even from a value.
  EXPECT_EQ(q.words(), "A Equal to 1 .AND. (C Equal to '' .OR. (D Equal to 4) .AND. E Equal to 5)");
  EXPECT_EQ(q.open_parens(), 0);

  const struct {
    table::Field field;
    std::string_view picture;
  } kPictures[] = {
      {{"A", 'C', 20, 0, 1}, "@KS20"},   {{"A", 'C', 200, 0, 1}, "@KS78"},
      {{"A", 'N', 8, 2, 1}, "99999.99"}, {{"A", 'N', 3, 0, 1}, "999"},
      {{"A", 'L', 1, 0, 1}, "Y"},        {{"A", 'D', 8, 0, 1}, ""},
  };
  for (const auto& c : kPictures) EXPECT_EQ(entry_picture(c.field), c.picture);
  EXPECT_EQ(filter_operator(4), " <= ");
  EXPECT_EQ(filter_operator(6), " <> ");
  EXPECT_EQ(filter_operator(1), " = ");
}

TEST_F(QueryTest, AValueWithEveryQuoteIsRefusedAndAskedAgain) {
  keys({"Enter", "F10", "Down", "Down", "Down", "Down", "Enter", "Enter"});  // NAME Equal to
  keys({"text:\"]'", "Enter", "F2", "Space"});  // refused: the message waits for a key
  keys({"text:O'BRIEN", "Enter", "<", "Enter", "text:Irish", "Enter"});
  keys({"Enter", "N"});
  EXPECT_FALSE(query_files());
  EXPECT_NE(shot_text(0).find(std::string(kValueNotWritable)), std::string::npos) << shot_text(0);
  const std::vector<Query> q = stored_queries();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].filter, "NAME = \"O'BRIEN\"");
  EXPECT_EQ(q[0].words, "NAME Equal to 'O'BRIEN'");
  EXPECT_NE(row(9).find("O'BRIEN"), std::string::npos) << screen_text();
  EXPECT_EQ(row(10).find_first_not_of(" \xE2\x94\x82"), std::string::npos) << screen_text();
}

TEST_F(QueryTest, ChoosingATableKeepsATidyCatalogueAndAFailedOpenReturnsToTheList) {
  add_queries({entry("Everyone", "", std::string(kAllRecords))});
  dir().write("TEMPAPPT_1.DBF", "left by a stopped pack");
  dir().write("TEMPAPPT.DBF", "left by an earlier desk's");
  struct stat before {};
  ASSERT_EQ(::stat(dir().file("queries.dbf").c_str(), &before), 0);
  keys({"F2", "Enter", "Esc", "Esc"});  // people.dbf, its query list, and out
  EXPECT_TRUE(query_files());
  struct stat after {};
  ASSERT_EQ(::stat(dir().file("queries.dbf").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not rewritten: nothing in it changed
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  ASSERT_EQ(snaps().size(), 1u);
  EXPECT_EQ(shot_text(0).find("TEMPAPPT"), std::string::npos) << shot_text(0);
  EXPECT_NE(shot_text(0).find("people.dbf"), std::string::npos) << shot_text(0);

  // Its memo file gone, people.dbf cannot be opened: N to "Retry? (Y/N)" and the list of
  // tables is back.
  std::filesystem::remove(dir().file("people.dbt"));
  keys({"Enter", "N", "F2", "Esc"});
  EXPECT_TRUE(query_files());
  ASSERT_EQ(snaps().size(), 2u);
  EXPECT_EQ(testing::row_text(shot(1), 7), testing::row_text(shot(0), 7));
  EXPECT_NE(shot_text(1).find("people.dbf"), std::string::npos) << shot_text(1);
}

TEST_F(QueryTest, CriteriaInWordsAndTheListAsItWas) {
  add_queries({entry("All Records for people.dbf", "", ""),
               entry("Everyone", "", std::string(kAllRecords))});
  keys({"Enter", "F2", "F9", "F2", "Esc", "F2", "Down", "F9", "F2", "Esc", "Esc", "Esc"});
  EXPECT_TRUE(query_files());
  ASSERT_EQ(snaps().size(), 4u);
  EXPECT_EQ(shot_cells(0, 8, 15, 50), pad_right("                QUERY DESCRIPTION", 50));
  EXPECT_EQ(shot_cells(0, 10, 15, 26), "All Records for people.dbf");
  EXPECT_EQ(shot_cells(0, 22, 9, 60),
            "To DELETE highlight the DESCRIPTION and press the minus sign");
  std::string legend(80, ' ');
  for (auto [col, text] : {std::pair<std::size_t, std::string_view>{2, "\x18\x19"},
                           {5, "move"},
                           {13, "F9"},
                           {16, "view criteria"},
                           {33, "F10"},
                           {37, "new query"},
                           {50, "\x11\xC4\xD9"},
                           {54, "select query"},
                           {70, "Esc"},
                           {74, "exit"}})
    legend.replace(col, text.size(), text);
  EXPECT_EQ(shot_cells(0, 24, 0, 80), cp437::to_utf8(legend));
  EXPECT_EQ(shot(0).at(24, 13).attr, 0x70);  // the keys in inverse
  EXPECT_EQ(shot(0).at(24, 16).attr, 0x07);  // their meanings in the colours found
  // An "All Records for" entry: an empty window.
  EXPECT_EQ(shot_cells(1, 7, 33, 14), "Query Criteria");
  EXPECT_EQ(shot_cells(1, 17, 31, 17), "Press Esc to exit");
  for (int r = 8; r <= 16; ++r) EXPECT_EQ(shot_cells(1, r, 26, 28), std::string(28, ' ')) << r;
  EXPECT_EQ(shot(1).at(8, 26).attr, 0x47);  // white on red
  // The list comes back as it was.
  EXPECT_EQ(shot(2), shot(0));
  // A query without conditions.
  EXPECT_EQ(shot_cells(3, 8, 26, 11), "ALL RECORDS");
}

TEST_F(QueryTest, DeletedAndBlankDescriptionsGoAtTheNextOpening) {
  add_queries({entry("First", "", ""), entry(" Leading blank", "", ""), entry("Second", "", ""),
               entry("", "", "")});
  keys({"Enter", "F2", "-", "N", "-", "F2", "Y", "F2", "Esc"});  // the list, "-" on First: asked
  keys({"Enter", "F2", "Esc", "Esc"});                           // opened again
  EXPECT_TRUE(query_files());
  ASSERT_EQ(snaps().size(), 4u);
  EXPECT_EQ(shot_cells(1, 22, 9, 24), "Delete this query (Y/N) ");
  snaps().erase(snaps().begin() + 1);
  EXPECT_EQ(shot_cells(0, 10, 15, 6), "First ");
  EXPECT_EQ(shot_cells(0, 11, 15, 6), "Second");
  EXPECT_EQ(shot_cells(0, 12, 15, 6), "      ");
  EXPECT_EQ(shot_cells(1, 10, 15, 6), "Second");
  EXPECT_EQ(shot_cells(2, 10, 15, 6), "Second");
  std::uint32_t physical = 0;
  const std::vector<Query> q = stored_queries(&physical);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(physical, 1u);
  EXPECT_EQ(trim(q[0].description), "Second");
}

TEST_F(QueryTest, AnotherTablesQueryAndTheCatalogueItselfAreRefused) {
  add_queries({entry("Of another table", "", "", "other.dbf")});
  keys({"Enter", "Enter", "F2", "Space", "F2", "Esc"});  // the query of other.dbf
  keys({"Down", "Enter"});                               // queries.dbf chosen as the table
  pause();
  keys({"F2", "Esc"});
  EXPECT_TRUE(query_files());
  ASSERT_EQ(snaps().size(), 3u);
  EXPECT_EQ(shot_cells(0, 6, 14, 53), std::string(kWrongTable));
  EXPECT_EQ(testing::row_text(shot(1), 6), "");  // erased when the list comes back
  EXPECT_EQ(terminal().bells(), 2);
  // Back on the file list after the refusal, with every table closed at the end.
  EXPECT_EQ(shot_cells(2, 7, 34, 10), "people.dbf");
  EXPECT_EQ(shot_cells(2, 8, 34, 11), "queries.dbf");
  for (int area = 1; area <= 3; ++area) EXPECT_EQ(rt().tables().area(area), nullptr);
  EXPECT_EQ(stored_queries().size(), 1u);
}

TEST_F(QueryTest, EnterOnAnEmptyQueryListSelectsNothing) {
  keys({"Enter", "Enter", "F2", "Esc", "Esc"});
  EXPECT_TRUE(query_files());
  ASSERT_EQ(snaps().size(), 1u);
  EXPECT_EQ(testing::row_text(shot(0), 6), "");  // no word of a query that does not match
  EXPECT_EQ(terminal().bells(), 0);
}

TEST_F(QueryTest, TheQueryListLeavesColoursCursorAndWorkAreaAsFound) {
  table::Workspace& ws = rt().tables();
  ws.select(3);
  ASSERT_TRUE(rt().use("people"));
  screen::Screen& s = rt().screen();
  s.set_colours("GR/B,W/R");
  s.set_cursor_shape(screen::kUnderlineCursor);
  s.move_to(12, 34);
  keys({"Esc"});
  bool applied = true;
  EXPECT_TRUE(run([&](Runtime& r) { applied = JSETFILT(r); }));
  EXPECT_FALSE(applied);
  EXPECT_EQ(s.colour_text(), screen::colour_text(screen::parse_colours("GR/B,W/R")));
  EXPECT_EQ(s.cursor_shape(), screen::kUnderlineCursor);
  EXPECT_EQ(s.row(), 12);
  EXPECT_EQ(s.col(), 34);
  EXPECT_EQ(ws.selected(), 3);
  EXPECT_EQ(ws.area_of("queries"), 0);  // made, tidied and closed again
  EXPECT_TRUE(catalogue_exists(rt()));
  EXPECT_FALSE(rt().set().scoreboard);  // off for the rest of the run
}

TEST_F(QueryTest, NoTablesAtAll) {
  ASSERT_EQ(::remove("people.dbf"), 0);
  ASSERT_EQ(::remove("people.dbt"), 0);
  EXPECT_TRUE(query_files());
  EXPECT_EQ(testing::row_text(*terminal().last_shown(), 23),
            " Sorry No DBF files in this directory. Hit any key ...");
}

}  // namespace
}  // namespace vortel::datafiles

namespace vortel::datafiles {
namespace {

int side_effects = 0;
Value count_side_effect(Runtime&, const runtime::Args&) {
  ++side_effects;
  return Value::logical(true);
}

// A catalogue is a file anyone can write: a stored filter that calls a named operation,
// nests without end or is huge is refused with the desk's notice, the operation never
// runs, and the desk carries on with the query list.
TEST_F(QueryTest, AStoredFilterThatWouldDoMoreThanSelectIsRefused) {
  static constexpr runtime::OperationEntry kSideEffect[] = {{"SIDEFX", 0, 0, count_side_effect}};
  rt().registry().add(kSideEffect);
  side_effects = 0;
  const std::vector<std::string> filters = {
      "SIDEFX() .OR. NAME = 'SMITH'",
      "NAME = 'SMITH' .AND. TYPE('SIDEFX()') = 'L'",
      std::string(65, '(') + "AGE > 1" + std::string(65, ')'),
      "NAME = '" + std::string(70000, 'x') + "'",
  };
  for (const std::string& filter : filters) {
    SCOPED_TRACE(filter.substr(0, 40));
    rt().tables().close_all();
    std::filesystem::remove("queries.dbf");  // the data folder is the working folder
    std::filesystem::remove("queries.dbt");
    add_queries({entry("Stored elsewhere", filter, "words")});
    const int bells = terminal().bells();
    snaps().clear();
    // people.dbf, the query, its refusal's notice (with a bell) taken by a key, then the
    // query list once more.
    keys({"Enter", "Enter", "Space", "F2", "Esc", "Esc"});
    EXPECT_TRUE(query_files());
    EXPECT_EQ(terminal().bells(), bells + 1);
    ASSERT_EQ(snaps().size(), 1u);
    EXPECT_EQ(shot_cells(0, 10, 15, 16), "Stored elsewhere") << shot_text(0);
    for (int area = 1; area <= 3; ++area) EXPECT_EQ(rt().tables().area(area), nullptr);
  }
  EXPECT_EQ(side_effects, 0);
  // The same call typed into our own code still runs.
  EXPECT_TRUE(rt().eval_logical("SIDEFX()"));
  EXPECT_EQ(side_effects, 1);
}

// Dates of 1900 to 2099 in BORN, browsed through an all-records query.
class DateCellTest : public QueryTest {
 protected:
  void SetUp() override {
    add_queries({entry("Everybody", "", "All Records for people.dbf")});
    ASSERT_TRUE(rt().use("people"));
    table::Table& t = rt().current_table();
    for (std::uint32_t n = 1; n <= kBorn.size(); ++n) {
      t.go_to(n);
      ASSERT_TRUE(t.put("BORN", Value::date(kBorn[n - 1])).ok());
    }
    rt().tables().close_all();
  }
  static Date ymd(int y, int m, int d) { return *Date::from_ymd(y, m, d); }
  // Query / Update files, people.dbf, the query, no printing, and the cursor on BORN.
  void open_on_born() { keys({"Enter", "Enter", "N", "Right", "Right", "Right"}); }
  std::vector<std::string> born() {
    rt().tables().close_all();
    EXPECT_TRUE(rt().use("people"));
    table::Table& t = rt().current_table();
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
      t.go_to(n);
      out.push_back(dtos(t.get("BORN").as_date()));
    }
    rt().tables().close_all();
    return out;
  }
  const std::vector<Date> kBorn = {ymd(1960, 5, 5), ymd(1900, 1, 1), ymd(1976, 12, 31),
                                   ymd(2000, 2, 29), ymd(2099, 12, 31)};
};

TEST_F(DateCellTest, ADateCellConfirmedUnchangedKeepsItsCenturyToTheByte) {
  const std::string before = dir().read("people.dbf");
  open_on_born();
  // Each record's BORN: Enter, Enter without typing; the editor moves on a column, so Left
  // and Down come back to BORN on the next record.
  for (std::size_t i = 0; i < kBorn.size(); ++i) {
    keys({"Enter", "Enter"});
    pause();  // the editor's own Right after the edit replaces the keys waiting
    keys({"Left", "Down"});
  }
  EXPECT_FALSE(query_files());
  rt().tables().close_all();
  EXPECT_EQ(dir().read("people.dbf"), before);
}

TEST_F(DateCellTest, TheBuilderStoresTheYearInFullAndSelectsTheSameRecordsInAnyYear) {
  keys({"Enter", "F10"});                                     // people.dbf, the builder
  keys({"Down", "Enter", "Down", "Enter", "text:01011970"});  // BORN Less than, 01/01/1970
  keys({"<", "Enter", "text:Before 1970", "Enter"});
  keys({"Enter", "N"});  // apply it and browse
  EXPECT_FALSE(query_files());
  const std::vector<Query> q = stored_queries();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].filter, "BORN < ctod('01/01/1970')");
  EXPECT_EQ(q[1].words, "BORN Less than 01/01/70");
  // Read in any year's window, the filter selects the two born before 1970.
  for (int epoch : {1900, 1976, 2050}) {
    SCOPED_TRACE(epoch);
    rt().set().expr.epoch = epoch;
    ASSERT_TRUE(rt().use("people"));
    table::Table& t = rt().current_table();
    t.set_filter(q[1].filter);
    std::vector<std::string> names;
    for (t.go_top(); !t.eof(); t.skip(1)) names.emplace_back(trim(t.get("NAME").text()));
    EXPECT_EQ(names, (std::vector<std::string>{"SMITH", "JONES"}));
    rt().tables().close_all();
  }
}

// One date typed into record 1's BORN (1960-05-05) and what it holds afterwards; nothing
// for a date refused ("Invalid date" on row 0), which Esc then leaves as it was.
struct TypedDate {
  const char* name;
  std::vector<std::string> typed;
  const char* stored;
};

void PrintTo(const TypedDate& d, std::ostream* os) {
  *os << d.name;
}

class TypedDateTest : public DateCellTest, public ::testing::WithParamInterface<TypedDate> {};

TEST_P(TypedDateTest, FourDigitYearsAndTwoReadAroundTheDateTheCellHeld) {
  const TypedDate& c = GetParam();
  open_on_born();
  keys({"Enter"});
  keys(testing::key_script(c.typed));
  pause();
  keys({"F2", "Esc", "Esc", "Esc"});  // the browse, the query list, the file list
  EXPECT_TRUE(query_files());
  EXPECT_EQ(born()[0], *c.stored ? c.stored : "19600505");
  if (!*c.stored) {
    ASSERT_FALSE(snaps().empty());
    EXPECT_EQ(testing::row_text(snaps()[0], 0).substr(0, 12), "Invalid date");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dates, TypedDateTest,
    ::testing::Values(TypedDate{"FourDigitsFillTheField", {"text:05051960"}, "19600505"},
                      TypedDate{"AnyCentury", {"text:06061860"}, "18600606"},
                      TypedDate{"TwoDigitsAround1960", {"text:060660", "Enter"}, "19600606"},
                      TypedDate{"ThirtyIs1930Not2030", {"text:010130", "Enter"}, "19300101"},
                      TypedDate{"NoSuchDayRefused", {"text:022919", "Enter"}, ""}),
    [](const ::testing::TestParamInfo<TypedDate>& info) {
      return std::string(info.param.name);
    });  // no such day: refused

}  // namespace
}  // namespace vortel::datafiles
