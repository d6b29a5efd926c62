// Keys are keys, however fast they come: for every screen that waits for keys, a key script
// fed in one burst (every key there at once, as a paste or a slow link brings them, so that
// any look for a waiting key finds one) ends on the same screen, with the same files and
// the same printout, as the same script fed one key at a time (each key typed only once the
// desk waits for it).
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "platform/table/table.h"
#include "shell/main_menu.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/key_names.h"
#include "tests/support/scenario.h"

namespace vortel {
namespace {

using runtime::Runtime;
using testing::Scenario;

// What a run leaves: the screen the desk last waited on (as the terminal showed it; an
// accessory left by the end of the keys puts back the screen under it), the screen as the
// run left it, every file of the data directory and the printout.
struct Outcome {
  testing::ScreenSnapshot waited_on;
  testing::ScreenSnapshot screen;
  std::map<std::string, std::string> files;
  std::string printed;
  bool ended = false;  // the desk returned (false: it was waiting when the keys ran out)
};

std::map<std::string, std::string> files_of(const testing::TempDir& dir) {
  std::map<std::string, std::string> out;
  DIR* d = ::opendir(dir.path().c_str());
  if (d == nullptr) return out;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    out[name] = dir.read(name);
  }
  ::closedir(d);
  return out;
}

// A small table for the data screens: the query list, the builder, the browse and the
// record editor.
void make_people(Runtime& rt) {
  table::Workspace& ws = rt.tables();
  const std::vector<table::FieldSpec> fields = {
      {"NAME", 'C', 12, 0}, {"CITY", 'C', 10, 0}, {"AGE", 'N', 3, 0}};
  ASSERT_TRUE(ws.create("people", fields));
  table::Table& t = *ws.current();
  const char* names[] = {"SMITH", "JONES", "BROWN", "GREEN", "WHITE", "BLACK"};
  const char* cities[] = {"BOSTON", "SALEM", "LYNN", "BOSTON", "SALEM", "LYNN"};
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(t.append_blank());
    ASSERT_TRUE(t.put("NAME", Value::character(names[i])).ok());
    ASSERT_TRUE(t.put("CITY", Value::character(cities[i])).ok());
    ASSERT_TRUE(t.put("AGE", Value::number(20 + 7 * i)).ok());
  }
  ws.close();
}

struct Script {
  const char* screen;
  std::vector<std::string> keys;  // from the main menu
  bool people = false;            // people.dbf in the directory
};

Outcome play(const Script& script, term::Feed feed) {
  Scenario s(testing::whole_desk());
  s.clock().set(*Date::from_ymd(2027, 1, 2), 10 * 3600);
  if (script.people) make_people(s.rt());
  s.terminal().set_feed(feed);
  s.keys(testing::key_script(script.keys));
  Outcome out;
  out.ended = s.run([](Runtime& rt) { shell::VORTEL(rt); });
  out.screen = s.snapshot();
  if (s.terminal().last_shown())
    out.waited_on = testing::ScreenSnapshot::of(*s.terminal().last_shown());
  s.rt().tables().close_all();
  out.files = files_of(s.dir());
  out.printed = s.printer().bytes();
  return out;
}

const std::vector<Script>& scripts() {
  static const std::vector<Script> kScripts = {
      {"main menu", {"Down", "Down", "Down", "Up", "End", "Home", "Down", "Down"}},
      {"main menu into the calculator and back", {"Down", "Enter", "Esc", "Down", "Down"}},
      {"calculator", {"F6", "text:12+30=", "*", "2", "=", "Left", "Left", "Up", "text:7-"}},
      {"notepad",
       {"F4", "text:Hello world", "Enter", "text:second line", "Up", "End", "text:!", "Home",
        "Right", "Right", "Del", "Down", "Down", "Backspace"}},
      {"notepad left with typed text", {"F4", "text:typed fast", "Alt-X"}},
      // Keys typed while the notepad prints are dropped, so none follow the print here: in
      // a burst they would come while it prints, one at a time after it.
      {"notepad printed",
       {"F4", "text:line one", "Enter", "text:line two", "Enter", "text:line three", "Alt-P"}},
      {"notepad saved", {"F4", "text:Kept text", "Enter", "text:more", "Alt-S", "Esc"}},
      {"phone list",
       {"F7", "A", "text:Smith", "Enter", "text:Ann", "Ctrl-W", "A", "text:Jones", "Enter",
        "text:Bob", "Ctrl-W", "Up", "Down", "Up", "Up", "Down"}},
      {"calendar grid", {"F8", "Right", "Right", "Down", "PgDn", "Up", "Left", "PgUp", "Home"}},
      {"day list, three Downs and an edit",
       {"F8",
        "Enter",
        "text:0900Alpha",
        "Ctrl-W",
        "a",
        "text:1000Beta",
        "Ctrl-W",
        "Esc",
        "Right",
        "Enter",
        "text:1100Gamma on the 3rd",
        "Ctrl-W",
        "a",
        "text:1200Delta on the 3rd",
        "Ctrl-W",
        "Esc",
        "Left",
        "Enter",
        "Down",
        "Down",
        "Down",
        "e",
        "Ctrl-W",
        "Down",
        "Down"}},
      {"help written and laid out",
       {"F1", "F2", "text:First line", "Enter", "text:Second", "Ctrl-W", "Down", "Right", "Right",
        "Enter", "Up", "Left"}},
      {"query list",
       {"Down",  "Down", "Down",  "Down",    "Enter", "Enter", "F10",   "Enter",
        "Down",  "Down", "Enter", "text:30", "Enter", "<",     "Enter", "text:Older",
        "Enter", "Down", "Up",    "F9",      "Down",  "Esc",   "Up"},
       true},
      {"query builder",
       {"Down", "Down", "Down", "Down", "Enter", "Enter", "F10", "Enter", "Down", "Down", "Enter",
        "text:30", "Enter", "Down", "Up"},
       true},
      {"browse and record editor",
       {"Down", "Down",  "Down",    "Down",  "Enter", "Enter", "F10",         "Enter", "Down",
        "Down", "Enter", "text:30", "Enter", "<",     "Enter", "text:Older",  "Enter", "Enter",
        "N",    "Down",  "Right",   "Down",  "Up",    "Enter", "text:LOWELL", "Enter", "Down"},
       true},
  };
  return kScripts;
}

TEST(KeysInABurst, EveryScreenEndsAsWithTheKeysOneAtATime) {
  for (const Script& script : scripts()) {
    SCOPED_TRACE(script.screen);
    const Outcome slow = play(script, term::Feed::kOneAtATime);
    const Outcome burst = play(script, term::Feed::kBurst);
    EXPECT_EQ(burst.ended, slow.ended);
    EXPECT_EQ(burst.waited_on, slow.waited_on)
        << testing::describe_difference(slow.waited_on, burst.waited_on);
    EXPECT_EQ(burst.screen, slow.screen) << testing::describe_difference(slow.screen, burst.screen);
    EXPECT_EQ(burst.printed, slow.printed);
    ASSERT_EQ(burst.files.size(), slow.files.size());
    for (const auto& [name, bytes] : slow.files) {
      SCOPED_TRACE(name);
      ASSERT_EQ(burst.files.count(name), 1u);
      EXPECT_TRUE(burst.files.at(name) == bytes) << "the file differs";
    }
    const char* show = std::getenv("VORTEL_SHOW_SCREEN");
    if (show != nullptr && std::string_view(script.screen).starts_with(show))
      for (const std::string& r : slow.waited_on.rows) std::cerr << r << "\n";
    if (show != nullptr && std::string_view(script.screen).starts_with(show))
      for (const auto& [name, bytes] : slow.files) std::cerr << name << " " << bytes.size() << "\n";
  }
}

}  // namespace
}  // namespace vortel
