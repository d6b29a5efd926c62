// The context help scenarios' fixture: the whole desk with F1 bound to help and F10
// taking snapshots, help records written before a test and read back after it, a host
// screen that waits in a plain wait, a menu or an entry field, and another station.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/modules.h"
#include "help/designer.h"
#include "help/help.h"
#include "help/help_table.h"
#include "platform/core/cp437.h"
#include "platform/core/text.h"
#include "platform/files/env.h"
#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "platform/table/dbf_header.h"
#include "platform/table/table.h"
#include "platform/ui/form.h"
#include "platform/ui/menu.h"
#include "shell/main_menu.h"
#include "tests/support/key_names.h"
#include "tests/support/scenario.h"

namespace vortel::help::testing {

using namespace vortel::testing;

using runtime::Operation;
using runtime::OperationRef;

inline ScenarioOptions whole_desk() {
  ScenarioOptions options;
  options.install = [](runtime::Registry& registry) { app::install_all(registry); };
  return options;
}

// `width` cells of row r from column `col`, as UTF-8.
inline std::string at_cells(const screen::Screen& s, int r, int col, int width) {
  return cp437::to_utf8(
      s.row_text(r).substr(static_cast<std::size_t>(col), static_cast<std::size_t>(width)));
}

struct Help {
  std::string proc, var, text;
  HelpLayout layout = HelpLayout::fresh();
};

// Another station that takes record locks on help.dbf, as a second copy of the desk over a
// file share does.
class Station {
 public:
  explicit Station(const std::string& path)
      : file_(*files::Env::posix().open(path, files::OpenMode::kReadWrite)) {}
  bool lock_record(std::uint32_t n) {
    return *file_->try_lock(table::kLockBase + n, 1, files::LockKind::kExclusive);
  }
  // Holds the file open for its own use, as a copy of the desk does.
  bool open_exclusively() {
    return *file_->try_lock(table::kOpenLockOffset, 1, files::LockKind::kExclusive);
  }

 private:
  std::unique_ptr<files::File> file_;
};

// The host screen: an operation of its own that waits in a plain wait, a menu with the
// variable CHOICE or an entry field NAME, over a screen of its own in its own colours.
enum class Wait { kPlain, kMenu, kField };

inline void host(Runtime& rt, Wait wait) {
  Operation op(rt, "HOSTOP");
  rt.screen().set_colours("GR+/B,W/R");
  rt.screen().clear();
  for (int r = 0; r < 25; ++r) rt.screen().say(r, 0, "host row " + std::to_string(r));
  rt.screen().move_to(7, 9);
  switch (wait) {
    case Wait::kPlain:
      rt.wait_key();
      break;
    case Wait::kMenu: {
      rt.vars().set_private("CHOICE", Value::number(1));
      ui::LightBarMenu menu;
      menu.add(5, 40, "One");
      menu.add(6, 40, "Two");
      menu.run(rt, "CHOICE");
      break;
    }
    case Wait::kField: {
      Value name = Value::character("          ");
      ui::read_field(rt, ui::FieldSpec(9, 40, ui::Target::value("NAME", name)));
      break;
    }
  }
}

class HelpTest : public ScenarioTest {
 protected:
  HelpTest() : ScenarioTest(whole_desk()) {
    rt().hot_keys().bind(key::kF1, OperationRef(std::string(shell::kHelpOperation)));
    snap_on(key::kF10);
  }

  void add_helps(const std::vector<Help>& helps) {
    ASSERT_TRUE(prepare_help_table(rt()));
    table::Workspace& ws = rt().tables();
    const int selected = ws.selected();
    ws.select(ws.first_free());
    ASSERT_TRUE(ws.use("help", std::vector<std::string>{"help"}));
    table::Table& t = *ws.current();
    for (const Help& h : helps) {
      ASSERT_TRUE(t.append_blank());
      const HelpLayout& l = h.layout;
      const std::pair<std::string_view, Value> values[] = {
          {"PROC", Value::character(h.proc)},          {"VAR", Value::character(h.var)},
          {"TEXT", Value::character(h.text)},          {"TOPROW", Value::number(l.top)},
          {"BOTROW", Value::number(l.bottom)},         {"LT_COL", Value::number(l.left)},
          {"RT_COL", Value::number(l.right)},          {"BOXCOLOR", Value::number(l.box_colour)},
          {"TITCOLOR", Value::number(l.title_colour)}, {"TXTCOLOR", Value::number(l.text_colour)},
          {"BOXNO", Value::number(l.box_no)},          {"TITLE", Value::character(l.title)},
      };
      for (const auto& [field, value] : values) ASSERT_TRUE(t.put(field, value).ok()) << field;
    }
    ws.close();
    ws.select(selected);
  }

  std::vector<Help> stored() {
    std::vector<Help> out;
    if (!dir().exists("help.dbf")) return out;
    table::Workspace& ws = rt().tables();
    const int selected = ws.selected();
    ws.select(ws.first_free());
    EXPECT_TRUE(ws.use("help"));
    table::Table& t = *ws.current();
    for (t.go_top(); !t.eof(); t.skip(1))
      out.push_back({std::string(trim_right(t.get("PROC").text())),
                     std::string(trim_right(t.get("VAR").text())), t.get("TEXT").text(),
                     HelpLayout::of(t)});
    ws.close();
    ws.select(selected);
    return out;
  }

  // Keys from F2 on the "No help" screen to a help written and laid out with the designer:
  // the text, then each step's keys (Enter ends each).
  static std::vector<std::string> write_help(std::string_view text,
                                             const std::vector<std::vector<std::string>>& steps) {
    std::vector<std::string> keys = {"F2", "text:" + std::string(text), "Ctrl-W"};
    for (const auto& step : steps) {
      keys.insert(keys.end(), step.begin(), step.end());
      keys.push_back("Enter");
    }
    return keys;
  }

  // The screen as the terminal showed it last: where a script ends inside help, help has
  // put the desk back by the time the run returns.
  const screen::Screen& shown() {
    EXPECT_TRUE(terminal().last_shown().has_value());
    return *terminal().last_shown();
  }

  void script(const std::vector<std::string>& names) { keys(key_script(names)); }

  bool help_at(std::string_view proc, std::string_view var) {
    return run([&](Runtime& rt) { HELPDEV(rt, proc, 10, var); });
  }
};

inline std::vector<std::string> times(int n, const std::string& key) {
  return std::vector<std::string>(static_cast<std::size_t>(n), key);
}

inline std::vector<std::string> operator+(std::vector<std::string> a,
                                          const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace vortel::help::testing
