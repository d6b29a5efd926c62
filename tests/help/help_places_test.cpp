// Every waiting screen of the desk tells help a pair of its own: the walk goes through the
// main menu, System Setup's password and record editor, the query files (the file list,
// the query list and its criteria window, the query builder's pickers, value box and
// description, the record editor on the selected records with its memo window, the
// listing's field choice) and Create a File, noting what F1 would be told at each, and
// checks the pairs against the table users write help from.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/modules.h"
#include "datafiles/create_file.h"
#include "datafiles/query_files.h"
#include "platform/core/text.h"
#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "shell/main_menu.h"
#include "shell/setup_table.h"
#include "shell/state.h"
#include "tests/support/key_names.h"
#include "tests/support/scenario.h"

namespace vortel::help {
namespace {

using runtime::Runtime;
using testing::Scenario;
using testing::ScenarioOptions;

struct Place {
  std::string operation, variable;
  friend bool operator==(const Place&, const Place&) = default;
  friend auto operator<=>(const Place&, const Place&) = default;
};

std::ostream& operator<<(std::ostream& os, const Place& p) {
  return os << "(" << p.operation << ", '" << p.variable << "')";
}

// The hot key of the walk: notes the operation and variable a hot key is called with.
Value note_place(Runtime& rt, const runtime::Args& args) {
  rt.module_state<std::vector<Place>>().push_back(
      {args.text(0), std::string(trim_right(args.text(2)))});
  return Value::nil();
}
constexpr runtime::OperationEntry kNotePlace[] = {{"NOTEPLACE", 0, 3, note_place}};

constexpr std::string_view kHere = "<here>";
constexpr std::string_view kPause = "<pause>";  // a timed wait runs out

class Walk : public Scenario {
 public:
  Walk() : Scenario(options()) {
    rt().hot_keys().bind(key::kF11, runtime::OperationRef("NOTEPLACE"));
    make_people();
  }

  static ScenarioOptions options() {
    ScenarioOptions o;
    o.install = [](runtime::Registry& registry) {
      app::install_all(registry);
      registry.add(kNotePlace);
    };
    return o;
  }

  // Keys by name; kHere marks a place, where the walk asks for the pair.
  void walk(std::initializer_list<std::string_view> names) {
    std::vector<int> codes;
    for (std::string_view n : names) {
      if (n == kHere || n == kPause) {
        codes.push_back(n == kHere ? key::kF11 : key::kNone);
        continue;
      }
      const std::vector<int> more = testing::key_script({n});
      codes.insert(codes.end(), more.begin(), more.end());
    }
    keys(codes);
  }

  std::vector<Place>& places() { return rt().module_state<std::vector<Place>>(); }

 private:
  void make_people() {
    table::Workspace& ws = rt().tables();
    const std::vector<table::FieldSpec> fields = {
        {"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}, {"NOTES", 'M', 10, 0}};
    ASSERT_TRUE(ws.create("people", fields));
    table::Table& t = *ws.current();
    for (const char* name : {"ANN", "BOB"}) {
      ASSERT_TRUE(t.append_blank());
      ASSERT_TRUE(t.put("NAME", Value::character(name)).ok());
      ASSERT_TRUE(t.put("AGE", Value::number(40)).ok());
    }
    ws.close();
  }
};

struct Expected {
  std::string_view screen;
  Place place;
};

TEST(HelpPlaces, EveryWaitingScreenReportsAPairOfItsOwn) {
  Walk w;
  // The main menu; the calculator, which reads its keys directly (F1 is an ordinary key
  // there, so it is no place); System Setup behind its password, the record editor's browse,
  // add and delete modes; then leave.
  {
    table::Workspace& ws = w.rt().tables();
    ASSERT_TRUE(ws.create("setup", shell::setup_fields()));
    ASSERT_TRUE(ws.current()->append_blank());
    ASSERT_TRUE(ws.current()->put("PASSWORD", Value::character("abc")).ok());
    ws.close_all();
  }
  w.walk({kHere, "Down", "Enter", kHere, "Esc"});                  // the menu, the calculator
  w.walk({"End", "Up", "Enter", kHere, "text:abc", "Enter"});      // System Setup's password
  w.walk(
      {kHere, "+", kHere, "Esc"});  // the editor, add mode (Esc on its first prompt adds nothing)
  w.walk({"-", kHere, "Enter", "Esc", "End", "Enter"});            // delete mode, then leave
  EXPECT_TRUE(w.run([](Runtime& rt) { shell::VORTEL(rt); })) << w.screen_text();

  // The query files (with changes allowed): the file list, the query list and its criteria
  // window, the builder, the record editor on the selected records and a memo field's window,
  // and the listing.
  w.rt().vars().assign(shell::vars::UPDATFLG, true);
  w.walk({kHere, "Enter", kHere, "F9", kHere, "Esc"});       // file list, query list, criteria
  w.walk({"F10", kHere, "Enter", kHere, "Enter"});           // the builder: AGE, Equal to
  w.walk({kHere, "text:40", "Enter", kHere, "<", "Enter"});  // the value, <<done>>
  w.walk({kHere, "text:Forty", "Enter"});                    // the description
  w.walk({"Enter", kHere, "N", kHere});                      // applied: print? no: the editor
  w.walk({"Right", "Right", "Enter", kHere, "Esc", kPause, "Esc"});  // NOTES in its window
  w.walk({"Enter", "Enter", "Y", kHere, "Esc", "Esc"});  // applied again: the listing's choice
  EXPECT_TRUE(w.run([](Runtime& rt) { datafiles::QUERYFILES(rt); })) << w.screen_text();

  // The notepad from the menu: the editor, the file picker of a new file (Alt-N), and the
  // status line's question when Esc leaves.
  w.walk({"Home", "Enter", kHere, "Alt-N", kHere, "Esc", "Esc", kHere, "Y"});
  w.walk({"End", "Enter"});
  EXPECT_TRUE(w.run([](Runtime& rt) { shell::VORTEL(rt); })) << w.screen_text();

  // The calendar from the menu: the month grid reads its keys directly (no place); a day
  // with no appointment opens the add form, whose Alt-R offers the recurring series; the
  // day list, an appointment's comments (F2); the range to delete (F4) and its question.
  w.walk({"Down", "Down", "Down", "Enter", kHere, "Enter", kHere, "text:1000", kHere});
  w.walk({"Alt-R", kHere, "Esc", "text:Meet", "Ctrl-W", kHere, "F2", kHere, "Esc", kPause});
  w.walk({"Esc", "F4", kHere, "Enter", kHere, "Enter", kHere, "N", "Esc", "End", "Enter"});
  EXPECT_TRUE(w.run([](Runtime& rt) { shell::VORTEL(rt); })) << w.screen_text();

  // The phone directory from the menu: its list, the add form, the address card, the phone
  // list's order, and the form letters' question, body file and margin.
  w.dir().write("letter.txt", "Dear friend\r\n");
  w.walk({"Down", "Down", "Enter", kHere, "A", kHere, "text:ANN", "Ctrl-W"});
  w.walk({"F2", kHere, "Esc", "F3", kHere, "Esc"});
  w.walk({"F4", kHere, "N", kHere, "Enter", kHere, "Esc"});
  w.walk({"Esc", "End", "Enter"});
  EXPECT_TRUE(w.run([](Runtime& rt) { shell::VORTEL(rt); })) << w.screen_text();

  // Create a File: a row's name, type, width and decimals, then the file's name.
  w.walk({kHere, "text:COUNT", "Enter", kHere, "N", kHere, "text:5", "Enter", kHere, "Enter"});
  w.walk({"Esc", kHere, "Esc"});  // a blank name ends the rows; the file's name
  EXPECT_TRUE(w.run([](Runtime& rt) { datafiles::CREATEFILE(rt); })) << w.screen_text();

  const std::vector<Expected> expected = {
      {"main menu", {"VORTEL", "SEL"}},
      {"System Setup: password", {"VORTEL", "MPASSWORD"}},
      {"record editor", {"MEMED", ""}},
      {"record editor: add mode, first field", {"ED", "SCRHEAD"}},
      {"record editor: delete mode", {"ED", "DELREC"}},
      {"Query / Update files: file list", {"QUERYFILES", ""}},
      {"query list", {"JSETFILT", ""}},
      {"query list: criteria window (F9)", {"QUERYBROW", ""}},
      {"query builder: field list", {"NEWQUERY", ""}},
      {"query builder: operator box", {"OPERATORS", ""}},
      {"query builder: value box", {"ADDFILT", "AGE"}},
      {"query builder: connector box", {"BOOLEANS", ""}},
      {"query builder: description", {"NEWQUERY", "DESCRIP"}},
      {"records: print question", {"YES_NO", ""}},
      {"records: record editor", {"MEMED", ""}},
      {"records: memo window", {"ED", ""}},
      {"listing: field choice", {"LISTFIELDS", ""}},
      {"notepad: the editor", {"POPNOTE", ""}},
      {"notepad: the file picker", {"GETFILE", ""}},
      {"notepad: a question on the status line", {"GETVAR", ""}},
      {"calendar: the add and edit form, time", {"APPTMAINT", "MTIME"}},
      {"calendar: the add and edit form, description", {"APPTMAINT", "MBRIEF"}},
      {"calendar: the recurring series (Alt-R)", {"RECURRING", ""}},
      {"calendar: the day list", {"VIEWAPPTS", ""}},
      {"calendar: an appointment's comments (F2)", {"APPTNOTES", ""}},
      {"calendar: the range to delete (F4), first date", {"POPDATE", "STARTDATE"}},
      {"calendar: the range to delete, last date", {"POPDATE", "ENDDATE"}},
      {"calendar: the question before deleting", {"YES_NO", ""}},
      {"phone directory: the list", {"POPPHONE", ""}},
      {"phone directory: add and edit form", {"PHONEMAINT", "FNAME"}},
      {"phone directory: address card (F2)", {"VIEWADDR", "ADDRESS"}},
      {"phone directory: phone list order (F3)", {"PRINTPHONE", "CHOICE"}},
      {"phone directory: form letters' question (F4)", {"YES_NO", ""}},
      {"phone directory: form letters' body file", {"PHONEMAIL", ""}},
      {"phone directory: form letters' margin", {"PHONEMAIL", "MARGIN"}},
      {"Create a File: field name", {"CREATEFILE", "FIELD_NAME"}},
      {"Create a File: field type", {"CREATEFILE", "FIELD_TYPE"}},
      {"Create a File: width", {"CREATEFILE", "FIELD_LEN"}},
      {"Create a File: decimals", {"CREATEFILE", "FIELD_DEC"}},
      {"Create a File: file name", {"CREATEFILE", "FILEN"}},
  };
  const std::vector<Place>& seen = w.places();
  ASSERT_EQ(seen.size(), expected.size()) << ::testing::PrintToString(seen);
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], expected[i].place) << expected[i].screen;

  // No two screens share a pair, but for the one record editor and the yes/no question,
  // each the same place wherever it is opened.
  std::map<Place, std::string_view> owner;
  for (const Expected& e : expected) {
    const auto [at, added] = owner.emplace(e.place, e.screen);
    if (!added && e.place != Place{"MEMED", ""} && e.place != Place{"YES_NO", ""})
      ADD_FAILURE() << e.screen << " and " << at->second << " share " << e.place;
  }
  // Names are upper case and fit the help table's fields.
  for (const Place& p : seen) {
    EXPECT_EQ(p.operation, upper(p.operation));
    EXPECT_EQ(p.variable, upper(p.variable));
    EXPECT_LE(p.operation.size(), 10u) << p;
    EXPECT_LE(p.variable.size(), 10u) << p;
  }
}

}  // namespace
}  // namespace vortel::help
