// Applying a query: the search, the offer to add records to a table without any, the
// field choice and the printed listing checked byte for byte, and the memo window saved,
// abandoned and refused its lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/create_file.h"
#include "datafiles/memo_window.h"
#include "datafiles/query_files.h"
#include "datafiles/record_search.h"
#include "platform/core/cp437.h"
#include "platform/core/text.h"
#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "platform/table/table.h"
#include "shell/record_editor.h"
#include "shell/state.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/key_names.h"
#include "tests/support/scenario.h"

namespace vortel::datafiles {
namespace {

using testing::Scenario;
using testing::ScenarioOptions;
using testing::start_desk;
using testing::whole_desk;

// The desk's program-wide state, F2 taking snapshots, and a table of three people of whom
// the query "AGE >= 30" selects the first and the last.
class Desk : public Scenario {
 public:
  Desk() : Scenario(whole_desk()) {
    start_desk(rt());
    snap_on(key::kF2);
  }

  void make_staff() {
    table::Workspace& ws = rt().tables();
    const std::vector<table::FieldSpec> fields = {{"NAME", 'C', 10, 0},  {"AGE", 'N', 3, 0},
                                                  {"PAY", 'N', 7, 2},    {"BORN", 'D', 8, 0},
                                                  {"MEMBER", 'L', 1, 0}, {"NOTES", 'M', 10, 0}};
    ASSERT_TRUE(ws.create("STAFF", fields));
    table::Table& t = *ws.current();
    struct Row {
      const char* name;
      int age;
      double pay;
      std::optional<Date> born;
      bool member;
    };
    const Row rows[] = {{"ANN", 30, 1200.5, Date::from_ymd(1989, 4, 5), true},
                        {"CAT", 12, 5, Date::from_ymd(2014, 1, 2), false},
                        {"BOB", 45, 99.99, std::nullopt, false}};
    for (const Row& r : rows) {
      ASSERT_TRUE(t.append_blank());
      ASSERT_TRUE(t.put("NAME", Value::character(r.name)).ok());
      ASSERT_TRUE(t.put("AGE", Value::number(r.age)).ok());
      ASSERT_TRUE(t.put("PAY", Value::number(r.pay, 2)).ok());
      ASSERT_TRUE(t.put("BORN", Value::date(r.born.value_or(Date::empty()))).ok());
      ASSERT_TRUE(t.put("MEMBER", Value::logical(r.member)).ok());
    }
    ws.close();
    add_query({"Thirty and over", "AGE >= 30", "AGE Greater than or equal to 30",
               catalogue_name("STAFF.DBF")});
  }

  void add_query(const Query& q) {
    if (!catalogue_exists(rt())) create_catalogue(rt());
    table::Workspace& ws = rt().tables();
    ws.select(ws.first_free());
    ASSERT_TRUE(ws.use("queries"));
    ASSERT_TRUE(ws.current()->append_blank());
    write_query(rt(), *ws.current(), q);
    ws.close();
  }

  bool query_files() {
    return run([](Runtime& r) { QUERYFILES(r); });
  }
  void pause() { keys(std::vector<int>{key::kNone}); }
  std::string shot_cells(std::size_t i, int r, int col, std::size_t width) {
    if (i >= snaps().size()) return "(no snapshot)";
    return cp437::to_utf8(snaps()[i].row_text(r).substr(static_cast<std::size_t>(col), width));
  }
  std::string shot_row(std::size_t i, int r) {
    return i < snaps().size() ? testing::row_text(snaps()[i], r) : std::string("(no snapshot)");
  }
  // The record of `table` number `n` read afresh.
  Value field_of(std::string_view table, std::uint32_t n, std::string_view field) {
    table::Workspace& ws = rt().tables();
    ws.close_all();
    ws.select(1);
    EXPECT_TRUE(ws.use(table));
    ws.current()->go_to(n);
    Value v = ws.current()->get(field);
    ws.close();
    return v;
  }
};

// A printed page: lines joined by CR LF, ended by the form feed.
std::string page(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out + "\f";
}

std::vector<std::string> heading() {
  return {"",
          "",
          "  10:30:00" + std::string(48, ' ') + "MY DESK ON PAPER",
          std::string(60, ' ') + "Query a File",
          std::string(57, ' ') + "December 22, 2026",
          std::string(10, ' ') + std::string(122, '-'),
          ""};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Values joined by one blank, as line output prints them.
std::string joined(const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) out += (i > 0 ? " " : "") + values[i];
  return out;
}
// A total in the standard display of numbers: the whole part right-aligned in 10.
std::string total(std::string_view number) {
  const std::size_t point = std::min(number.find('.'), number.size());
  return pad_left(number.substr(0, point), 10) + std::string(number.substr(point));
}

const std::string kZero = total("0");

TEST(Listing, PrintsThePageTableExactly) {
  const std::string ann = pad_right("ANN", 10), bob = pad_right("BOB", 10);
  const struct {
    std::string_view what;
    std::vector<std::string> choice;  // keys on the field choice (AGE BORN MEMBER NAME NOTES PAY)
    std::vector<std::string> body;
  } kCases[] = {
      {"three columns, a memo and a repeat passed over",
       {"Down",  "Down", "Down", "Enter", "Down", "Down",  "Down", "Down", "Down", "Enter", "Down",
        "Enter", "Down", "Down", "Down",  "Down", "Enter", "Down", "Down", "Down", "Enter", "Esc"},
       {joined({ann, "1200.50", "04/05/89"}), joined({bob, "  99.99", "  /  /  "}), "", "",
        joined({kZero, total("1300.49"), kZero, kZero, kZero})}},
      {"one column",
       {"Enter", "Esc"},
       {" 30", " 45", "", total("75"), "----------", "", "",
        joined({total("75"), kZero, kZero, kZero, kZero})}},
      {"a logical column and a number",
       {"Down", "Down", "Enter", "Enter", "Esc"},
       {".T.  30", ".F.  45", "", "", joined({kZero, total("75"), kZero, kZero, kZero})}},
      {"nothing chosen", {"Esc"}, {"", "", joined({kZero, kZero, kZero, kZero, kZero})}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Desk d;
    d.make_staff();
    d.keys({"Enter", "Enter", "Y"});  // STAFF.DBF, the query, print
    d.keys(testing::key_script(c.choice));
    d.keys({"Esc"});  // the file list
    EXPECT_TRUE(d.query_files());
    EXPECT_EQ(d.printer().bytes(), page(heading() + c.body));
    EXPECT_EQ(d.printer().jobs().size(), 1u);
    EXPECT_EQ(d.rt().tables().area(1), nullptr);  // closed after printing
  }
}

TEST(Listing, TheFieldChoiceScreen) {
  Desk d;
  d.make_staff();
  d.keys({"Enter", "Enter", "Y", "Enter", "Down", "Down", "Down", "Enter", "F2", "Esc", "Esc"});
  EXPECT_TRUE(d.query_files());
  ASSERT_EQ(d.snaps().size(), 1u);
  const screen::Screen& shown = d.snaps()[0];
  auto cells = [&](int r, int col, std::size_t width) {
    return cp437::to_utf8(shown.row_text(r).substr(static_cast<std::size_t>(col), width));
  };
  EXPECT_EQ(cells(0, 29, 22), " Chose Fields to Print");
  EXPECT_EQ(cells(3, 9, 17), " Field Selection ");
  EXPECT_EQ(cells(4, 1, 9), "AGE,NAME ");
  EXPECT_EQ(cells(1, 58, 6), "Fields");
  EXPECT_EQ(shown.row_text(1)[55], '\xD6');  // the field box: six fields, rows 2 to 9
  EXPECT_EQ(shown.row_text(10)[55], '\xD3');
  EXPECT_EQ(cells(7, 56, 3), "PAY");
  EXPECT_EQ(cells(21, 2, 21), "\xE2\x86\x91\xE2\x86\x93 Move Highlight Bar");
  EXPECT_EQ(cells(22, 6, 17), "To Select A Field");
  EXPECT_EQ(cells(23, 2, 20), "Esc To End Selection");
}

TEST(Listing, SixthFieldEndsTheChoice) {
  Desk d;
  table::Workspace& ws = d.rt().tables();
  std::vector<table::FieldSpec> fields;
  for (char c = 'A'; c <= 'G'; ++c) fields.push_back({std::string(1, c), 'N', 2, 0});
  ASSERT_TRUE(ws.create("SEVEN", fields));
  ASSERT_TRUE(ws.current()->append_blank());
  for (char c = 'A'; c <= 'G'; ++c)
    ASSERT_TRUE(ws.current()->put(std::string(1, c), Value::number(c - 'A' + 1)).ok());
  ws.close();
  d.add_query({"All Records for SEVEN.DBF", "", "", catalogue_name("SEVEN.DBF")});
  // A B C D E, then the choice is over: the next keys belong to the file list.
  d.keys({"Enter", "Enter", "Y", "Enter", "Down", "Enter", "Down", "Down", "Enter", "Down", "Down",
          "Down", "Enter", "Down", "Down", "Down", "Down", "Enter", "Esc"});
  EXPECT_TRUE(d.query_files());
  EXPECT_EQ(
      d.printer().bytes(),
      page(heading() + std::vector<std::string>{
                           joined({" 1", " 2", " 3", " 4", " 5"}), "", "",
                           joined({total("1"), total("2"), total("3"), total("4"), total("5")})}));
}

// A listing longer than the printer holds at once goes out while it prints: the first part
// reaches the print device before the last record is read, and the pieces make the page.
TEST(Listing, ALongListingGoesOutWhileItPrints) {
  Desk d;
  table::Workspace& ws = d.rt().tables();
  const std::vector<table::FieldSpec> fields{{"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}};
  ASSERT_TRUE(ws.create("LONG", fields));
  std::vector<std::string> body;
  long sum = 0;
  for (int i = 1; i <= 6000; ++i) {
    ASSERT_TRUE(ws.current()->append_blank());
    ASSERT_TRUE(ws.current()->put("NAME", Value::character("P" + std::to_string(i))).ok());
    ASSERT_TRUE(ws.current()->put("AGE", Value::number(i % 90)).ok());
    body.push_back(joined({pad_left(std::to_string(i % 90), 3), pad_right("P" + std::to_string(i), 10)}));
    sum += i % 90;
  }
  ws.close();
  body.insert(body.end(), {"", "", joined({total(std::to_string(sum)), kZero, kZero, kZero, kZero})});
  d.add_query({"All Records for LONG.DBF", "", "", catalogue_name("LONG.DBF")});
  std::string first_part;
  std::vector<std::string> shown;  // the screen's last rows when the job ends
  d.printer().on_deliver([&](std::string_view job) {
    if (first_part.empty()) first_part = job;
    shown.clear();
    for (int r = 19; r < screen::kRows; ++r)
      shown.push_back(std::string(trim_right(d.rt().screen().row_text(r))));
  });
  d.keys({"Enter", "Enter", "Y", "Enter", "Down", "Enter", "Esc", "Esc"});  // AGE, NAME
  EXPECT_TRUE(d.query_files());
  EXPECT_EQ(d.printer().bytes(), page(heading() + body));
  EXPECT_GT(d.printer().jobs().size(), 1u);
  EXPECT_NE(first_part.find(body[0]), std::string::npos);
  EXPECT_EQ(first_part.find(body[5999]), std::string::npos);
  // The lines scrolled up the screen as line output does, the totals on the last row.
  auto trimmed = [](std::string_view line) { return std::string(trim_right(line.substr(0, 80))); };
  EXPECT_EQ(shown, (std::vector<std::string>{trimmed(body[5997]), trimmed(body[5998]),
                                             trimmed(body[5999]), "", "", trimmed(body.back())}));
}

TEST(Search, NothingFoundOffersToAddOnlyForAQueryOfEverything) {
  Desk d;
  // A table made here, with its "All Records for" query, then one query that finds nothing.
  d.keys({"text:NAME", "Enter", "C", "text:10", "Esc", "text:address", "Enter"});
  ASSERT_TRUE(d.run([](Runtime& r) { CREATEFILE(r); }));
  d.add_query({"Nobody", "NAME = 'ZZZ'", "NAME Equal to 'ZZZ'", catalogue_name("ADDRESS.DBF")});
  d.rt().speaker().clear_log();
  d.keys({"Enter", "Down", "Enter"});  // ADDRESS.DBF, the query that finds nothing
  d.pause();
  d.keys({"F2", "Up", "Enter"});  // back on the list without a question; then everything
  d.pause();
  d.keys({"F2", "Y", "+", "text:ANN", "Enter", "Esc", "F2", "Esc", "Esc"});
  EXPECT_TRUE(d.query_files());
  ASSERT_EQ(d.snaps().size(), 3u);
  EXPECT_EQ(d.shot_cells(0, 10, 15, 27), "All Records for ADDRESS.DBF");
  EXPECT_EQ(d.shot_row(0, 21), "");
  EXPECT_NE(d.shot_row(1, 21).find("Do you wish to ADD new records ? Y/N"), std::string::npos);
  EXPECT_NE(d.shot_row(2, 3).find("Query a File"), std::string::npos);  // the title as it was
  int low = 0;
  for (const devices::Tone& t : d.rt().speaker().log()) low += t == devices::Tone{400, 1};
  EXPECT_EQ(low, 4);  // two for each query that found nothing
  EXPECT_EQ(d.field_of("ADDRESS", 1, "NAME").text(), "ANN       ");
}

// With changes forbidden the editor could add nothing: the user is told how to allow them.
TEST(Search, NoAddOfferWhileUpdatingIsOff) {
  Desk d;
  d.keys({"text:NAME", "Enter", "C", "text:10", "Esc", "text:address", "Enter"});
  ASSERT_TRUE(d.run([](Runtime& r) { CREATEFILE(r); }));
  d.rt().vars().set_public(shell::vars::UPDATFLG, false);
  const int bells = d.terminal().bells();
  // The wait after "No records meet those criteria.", the message's wait, then the list.
  d.keys({"Enter", "Enter"});
  d.pause();
  d.pause();
  d.keys({"F2", "Esc", "Esc"});
  EXPECT_TRUE(d.query_files());
  EXPECT_EQ(d.terminal().bells(), bells + 1);  // the message, and no question to answer
  ASSERT_EQ(d.snaps().size(), 1u);
  EXPECT_EQ(d.shot_cells(0, 10, 15, 27), "All Records for ADDRESS.DBF");
  // The message went with row 24; the list shows its keys again.
  EXPECT_NE(d.shot_row(0, 24).find("view criteria"), std::string::npos) << d.shot_row(0, 24);
  table::Workspace& ws = d.rt().tables();
  ws.close_all();
  ws.select(1);
  ASSERT_TRUE(ws.use("ADDRESS"));
  EXPECT_EQ(ws.current()->count(), 0u);
}

class MemoWindow : public ::testing::Test {
 protected:
  MemoWindow() {
    d.make_staff();
    d.rt().tables().select(1);
    EXPECT_TRUE(d.rt().use("STAFF"));
    table::Table& t = d.rt().current_table();
    EXPECT_TRUE(t.put("NOTES", Value::character("Old note")).ok());
    t.commit();
    d.rt().screen().say(0, 60, "under the notice");
    d.rt().screen().set_cursor_shape(screen::kHiddenCursor);
  }
  Desk d;
};

TEST_F(MemoWindow, SavedWithCtrlW) {
  const testing::ScreenSnapshot before = d.snapshot();
  d.keys({"F2", "Ctrl-PgDn", "End", "text: and new", "Ctrl-W"});
  bool saved = false;
  EXPECT_TRUE(d.run([&](Runtime& r) { saved = MEMEDIT(r, "NOTES"); }));
  EXPECT_TRUE(saved);
  EXPECT_EQ(d.snapshot(), before);
  const screen::Screen& open = d.snaps().at(0);
  EXPECT_EQ(cp437::to_utf8(open.row_text(19).substr(23, 32)), kMemoFooter);
  EXPECT_EQ(cp437::to_utf8(open.row_text(6).substr(11, 8)), "Old note");
  EXPECT_EQ(open.at(5, 10).attr, 0x4F);  // the frame in bright white on red
  EXPECT_EQ(open.at(6, 11).attr, 0x0F);  // the text in bright white on black
  EXPECT_EQ(open.at(6, 70).attr, 0x08);  // the shadow
  EXPECT_EQ(open.cursor_shape(), screen::kBlockCursor);
  EXPECT_EQ(d.field_of("STAFF", 1, "NOTES").text(), "Old note and new");
}

TEST_F(MemoWindow, AbandonedWithEscNoticedAndUnchanged) {
  const testing::ScreenSnapshot before = d.snapshot();
  d.keys({"text:xyz", "Esc"});
  bool saved = true;
  EXPECT_TRUE(d.run([&](Runtime& r) { saved = MEMEDIT(r, "NOTES"); }));
  EXPECT_FALSE(saved);
  // The notice stood at the top right while the window waited its second.
  EXPECT_EQ(testing::row_text(*d.terminal().last_shown(), 0).substr(60),
            trim_right(kMemoNotUpdated));
  EXPECT_EQ(d.snapshot(), before);
  int tones = 0;
  for (const devices::Tone& t : d.rt().speaker().log()) tones += t == devices::Tone{500, 1};
  EXPECT_EQ(tones, 2);
  EXPECT_EQ(d.field_of("STAFF", 1, "NOTES").text(), "Old note");
}

TEST_F(MemoWindow, ALockRefusedKeepsTheOldText) {
  d.rt().tables().faults().refuse_locks = 1;
  d.keys({"text:xyz", "Ctrl-W", "F2", "Space"});
  bool saved = false;
  EXPECT_TRUE(d.run([&](Runtime& r) { saved = MEMEDIT(r, "NOTES"); }));
  EXPECT_TRUE(saved);
  std::string shown;
  for (int r = 0; r < 25; ++r) shown += testing::row_text(d.snaps().at(0), r) + "\n";
  EXPECT_NE(shown.find(std::string(kMemoNotLocked)), std::string::npos) << shown;
  EXPECT_EQ(d.field_of("STAFF", 1, "NOTES").text(), "Old note");
}

TEST_F(MemoWindow, TitledWindowAndTheRecordEditorsMemoCell) {
  d.keys({"F2", "Esc"});
  ASSERT_TRUE(d.run([](Runtime& r) {
    const Value args[] = {Value::character("NOTES"), Value::number(3),  Value::number(5),
                          Value::number(15),         Value::number(60), Value::character("Notes")};
    r.invoke("MEMEDIT", args);
  }));
  EXPECT_EQ(d.shot_cells(0, 3, 30, 5), "Notes");
  EXPECT_EQ(cp437::to_utf8(d.snaps().at(0).row_text(15).substr(16, 32)), kMemoFooter);

  // Enter on the memo cell of the record editor opens the window on it.
  d.keys({"End", "Enter", "Ins", "text:Edited ", "Ctrl-W", "Esc"});
  d.run([](Runtime& r) { shell::MEMED(r, "Update File"); });
  EXPECT_EQ(d.field_of("STAFF", 1, "NOTES").text(), "Edited Old note");
}

}  // namespace
}  // namespace vortel::datafiles
