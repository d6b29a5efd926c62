// The desk from its start: the setup table made on the first start, the start-up reminder,
// the heading, the main menu's highlight, its dispatch by name, F4 while the phone
// directory runs, leaving with choice 8 and the end of the program when an operation it
// calls does not exist. The accessories, the reminder and the data-file options are fakes
// that note their calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "shell/headings.h"
#include "shell/install.h"
#include "shell/main_menu.h"
#include "shell/setup_table.h"
#include "shell/state.h"
#include "shell/system_setup.h"
#include "shell/top_level.h"
#include "tests/support/key_names.h"
#include "tests/support/scenario.h"
#include "toolkit/install.h"

namespace vortel::shell {
namespace {

using runtime::Args;
using runtime::OperationEntry;
using runtime::Registry;
using testing::Scenario;
using testing::ScenarioOptions;
using testing::ScenarioTest;

struct CallLog {
  std::vector<std::string> calls;  // "NAME/argument count"
};

constexpr std::string_view kFakeNames[] = {"HELPDEV",    "POPNOTE",    "POPCALC",   "POPDATE",
                                           "CHECKAPPTS", "QUERYFILES", "CREATEFILE"};

template <int N>
Value fake(Runtime& rt, const Args& args) {
  std::string call = std::string(kFakeNames[N]) + "/" + std::to_string(args.count());
  // The reminder notes whether the menu was on the screen when it ran.
  if (kFakeNames[N] == "CHECKAPPTS" && rt.screen().row_text(12).find("Phone") != std::string::npos)
    call += " after the menu";
  rt.module_state<CallLog>().calls.push_back(call);
  return Value::nil();
}

// The phone directory waits for one key, as its screens do, and notes what it got.
Value fake_phone(Runtime& rt, const Args& args) {
  auto& calls = rt.module_state<CallLog>().calls;
  calls.push_back("POPPHONE/" + std::to_string(args.count()));
  calls.push_back("POPPHONE got " + std::to_string(rt.wait_key()));
  return Value::nil();
}

constexpr OperationEntry kFakes[] = {
    {"HELPDEV", 0, 3, fake<0>},    {"POPNOTE", 0, 3, fake<1>},     {"POPCALC", 0, 3, fake<2>},
    {"POPDATE", 0, 3, fake<3>},    {"CHECKAPPTS", 0, 0, fake<4>},  {"QUERYFILES", 0, 0, fake<5>},
    {"CREATEFILE", 0, 0, fake<6>}, {"POPPHONE", 0, 3, fake_phone},
};

void install_with_fakes(Registry& registry) {
  toolkit::install(registry);
  install(registry);
  registry.add(kFakes);
}

ScenarioOptions with_fakes() {
  ScenarioOptions options;
  options.install = install_with_fakes;
  return options;
}

class ShellTest : public ScenarioTest {
 protected:
  ShellTest() : ScenarioTest(with_fakes()) {}

  const std::vector<std::string>& calls() { return rt().module_state<CallLog>().calls; }

  // A setup table with one record, written before the desk starts.
  void write_setup(std::string_view heading, bool check_appointments) {
    table::Workspace& ws = rt().tables();
    ASSERT_TRUE(ws.create("setup", setup_fields()));
    table::Table& t = *ws.current();
    ASSERT_TRUE(t.append_blank());
    ASSERT_TRUE(t.put("SCRHEAD", Value::character(std::string(heading))).ok());
    ASSERT_TRUE(t.put("CHECKAPP", Value::logical(check_appointments)).ok());
    ws.close_all();
  }

  table::Table& setup_table() {
    const int area = rt().tables().find_area("SETUP");
    EXPECT_NE(area, 0);
    return *rt().tables().area(area);
  }
};

// The one prompt shown in the highlight colour, by its row (-1 for none or several).
int highlighted_row(Scenario& s) {
  int found = -1;
  for (int row = 10; row <= 18; ++row) {
    if (s.attr(row, 26) != s.rt().screen().colours().enhanced) continue;
    if (found != -1) return -1;
    found = row;
  }
  return found;
}

TEST_F(ShellTest, FirstStartMakesAnEmptySetupTableAndShowsTheMenu) {
  EXPECT_FALSE(run([](Runtime& rt) { VORTEL(rt); }));  // waits on the menu

  EXPECT_TRUE(dir().exists("setup.dbf"));
  EXPECT_FALSE(dir().exists("TMPQUERY.DBF"));
  const table::Table& setup = setup_table();
  EXPECT_EQ(setup.reccount(), 0u);
  ASSERT_EQ(setup.field_count(), 5);
  for (int i = 0; i < 5; ++i) {
    const table::Field& f = setup.fields()[static_cast<std::size_t>(i)];
    const table::FieldSpec& want = setup_fields()[static_cast<std::size_t>(i)];
    EXPECT_EQ(f.name, want.name);
    EXPECT_EQ(f.type, want.type);
    EXPECT_EQ(f.length, want.length);
  }
  EXPECT_TRUE(calls().empty());  // no reminder

  // The heading: the time, a blank screen heading, the title, the date in words.
  EXPECT_EQ(cells(1, 0, 21), "  10:30:00          ╔");
  EXPECT_EQ(cells(2, 20, 41), "║" + std::string(39, ' ') + "║");
  EXPECT_EQ(cells(3, 35, 9), "Main Menu");
  EXPECT_EQ(cells(4, 31, 17), "December 22, 2026");
  // The frame, the prompts, the rule and the first prompt's message.
  EXPECT_EQ(cells(9, 25, 1), "╔");
  EXPECT_EQ(cells(19, 55, 1), "╝");
  EXPECT_EQ(cells(10, 25, 1), "║");
  EXPECT_EQ(cells(10, 26, 26), "   Notepad                ");
  EXPECT_EQ(cells(14, 26, 26), "   Query / Update files   ");
  EXPECT_EQ(cells(16, 26, 26), " ------------------------ ");
  EXPECT_EQ(cells(18, 26, 26), "   EXIT to DOS            ");
  EXPECT_NE(row(kMenuMessageRow).find("Select or use F4 at any time"), std::string::npos);
  EXPECT_EQ(highlighted_row(*this), 10);

  // The start-up state.
  EXPECT_TRUE(rt().set().table.deleted);
  EXPECT_EQ(rt().vars().get(vars::PHONEHEAD), "PHONE LISTING");
  EXPECT_EQ(rt().vars().get(vars::MFILTER), " ");
  EXPECT_FALSE(rt().vars().get(vars::UPDATFLG));
  constexpr struct {
    int key;
    std::string_view operation;
  } kHotKeys[] = {{key::kF1, "HELPDEV"},
                  {key::kF4, "POPNOTE"},
                  {key::kF6, "POPCALC"},
                  {key::kF7, "POPPHONE"},
                  {key::kF8, "POPDATE"}};
  for (const auto& hot : kHotKeys) {
    const runtime::OperationRef* bound = rt().hot_keys().find(hot.key);
    ASSERT_NE(bound, nullptr) << hot.operation;
    EXPECT_EQ(bound->name(), hot.operation);
  }
}

TEST_F(ShellTest, ReminderRunsBeforeTheFirstMenuWhenTheSetupAsksForIt) {
  write_setup("", true);
  run([](Runtime& rt) { VORTEL(rt); });
  EXPECT_EQ(calls(), std::vector<std::string>{"CHECKAPPTS/0"});
}

TEST_F(ShellTest, HeadingWithLeadingBlanksIsWrittenAsHeld) {
  write_setup("   ACME", false);
  run([](Runtime& rt) { VORTEL(rt); });
  // Centred by its trimmed length (4): from column 38, the blanks kept.
  EXPECT_EQ(cells(2, 38, 8), "   ACME ");
  EXPECT_EQ(rt().vars().get(vars::SHD), "   ACME" + std::string(13, ' '));
  EXPECT_TRUE(calls().empty());
}

TEST_F(ShellTest, ASetupTableHeldByAnotherStationIsReportedAtTheStart) {
  write_setup("ACME", true);
  rt().tables().faults().refuse_opens = 1;
  // The notice's bell, its time out, then the menu with a blank heading.
  EXPECT_FALSE(run([](Runtime& rt) { VORTEL(rt); }));
  EXPECT_EQ(terminal().bells(), 1);
  EXPECT_EQ(cells(2, 20, 41), "║" + std::string(39, ' ') + "║");
  EXPECT_TRUE(calls().empty());  // the reminder's switch was not read
}

TEST_F(ShellTest, PrintedHeadingIsCentredOn132Columns) {
  rt().vars().set_public(vars::PHD, "Quarterly" + std::string(21, ' '));
  rt().vars().set_public(vars::TITLE, std::string("Query a File"));
  rt().route_to_printer(true);
  PRTHEAD(rt());
  rt().route_to_printer(false);
  const std::string expected = "\r\n\r\n  10:30:00" + std::string(51, ' ') + "Quarterly" +
                               std::string(21, ' ') + "\r\n" + std::string(60, ' ') +
                               "Query a File\r\n" + std::string(57, ' ') + "December 22, 2026\r\n" +
                               std::string(10, ' ') + std::string(122, '-') + "\r\n";
  EXPECT_EQ(printer().bytes(), expected);
}

TEST(ShellMenu, HighlightsTheLastChoiceAndTheFirstAfterEsc) {
  const struct {
    std::vector<std::string> keys;
    int highlighted_row;
    int sel;
  } kCases[] = {
      {{"Down", "Enter"}, 11, 2},                  // back from the calculator
      {{"Down", "Down", "Down", "Enter"}, 13, 4},  // back from the calendar
      {{"Down", "Enter", "Esc"}, 10, 0},           // Esc after that
      {{"End", "Up", "Up", "Enter"}, 15, 6},       // the rule is passed over
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys.size());
    Scenario s(with_fakes());
    s.keys(testing::key_script(c.keys));
    s.run([](Runtime& rt) { VORTEL(rt); });
    EXPECT_EQ(highlighted_row(s), c.highlighted_row);
    EXPECT_EQ(s.rt().vars().get(vars::SEL), c.sel);
  }
}

TEST_F(ShellTest, MenuCallsEachOptionByNameWithNoArguments) {
  keys({"Enter", "Down", "Enter", "Down", "Enter", "x", "Down", "Enter", "Down", "Enter", "Down",
        "Enter"});
  run([](Runtime& rt) { VORTEL(rt); });
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"POPNOTE/0", "POPCALC/0", "POPPHONE/0", "POPPHONE got 120",
                                      "POPDATE/0", "QUERYFILES/0", "CREATEFILE/0"}));
}

TEST_F(ShellTest, F4ReachesThePhoneDirectoryAndOpensTheNotepadAgainAfterIt) {
  keys({"Down", "Down", "Enter", "F4", "F4"});
  run([](Runtime& rt) { VORTEL(rt); });
  EXPECT_EQ(calls(), (std::vector<std::string>{"POPPHONE/0", "POPPHONE got -3", "POPNOTE/3"}));
  ASSERT_NE(rt().hot_keys().find(key::kF4), nullptr);
  EXPECT_EQ(rt().hot_keys().find(key::kF4)->name(), "POPNOTE");
}

TEST_F(ShellTest, ExitWipesTheScreenAndClosesEveryFile) {
  keys({"End", "Enter"});
  DeskEnd end{-1, "not run"};
  EXPECT_TRUE(run([&](Runtime& rt) { end = run_desk(rt); }));
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_EQ(end.failure, "");
  EXPECT_EQ(screen_text(), std::string(25, '\n'));
  EXPECT_EQ(rt().tables().find_area("SETUP"), 0);
}

TEST(ShellFailure, MissingOperationEndsTheProgramNamingIt) {
  ScenarioOptions options;
  options.install = [](Registry& registry) {
    toolkit::install(registry);
    install(registry);
  };
  Scenario s(options);
  s.keys({"Enter"});  // Notepad, which is not installed
  DeskEnd end;
  EXPECT_TRUE(s.run([&](Runtime& rt) { end = run_desk(rt); }));
  EXPECT_EQ(end.exit_status, 1);
  EXPECT_EQ(end.failure.rfind("Proc VORTEL line ", 0), 0u) << end.failure;
  EXPECT_NE(end.failure.find(", POPNOTE does not exist"), std::string::npos) << end.failure;
  EXPECT_EQ(s.row(0), end.failure);
  EXPECT_EQ(s.rt().tables().find_area("SETUP"), 0);  // closed
}

}  // namespace
}  // namespace vortel::shell
