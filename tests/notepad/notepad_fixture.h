// The notepad's scenario tests: the whole desk installed, F4 bound to the notepad as the
// start-up binds it, key scripts with pauses (where the editor finds no key waiting and
// updates its status line), and the files of the data directory.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "notepad/notepad.h"
#include "platform/core/cp437.h"
#include "platform/input/keys.h"
#include "tests/scenario/desk_options.h"
#include "tests/support/key_names.h"
#include "tests/support/scenario.h"

namespace vortel::testing {

// The snapshot key: a copy of the screen wherever the desk waits for input.
inline constexpr int kSnapKey = key::kF9;

inline ScenarioOptions notepad_desk(files::Env* env = nullptr) {
  ScenarioOptions options = whole_desk();
  options.env = env;
  return options;
}

class NoteDesk : public Scenario {
 public:
  explicit NoteDesk(files::Env* env = nullptr) : Scenario(notepad_desk(env)) {
    start_desk(rt());
    rt().hot_keys().bind(key::kF4, runtime::OperationRef("POPNOTE"));
    snap_on(kSnapKey);
  }

  // Key names as the scenario tests read them; "pause" is a moment without a key. The
  // first script starts with one, as a user looks at the screen before typing.
  void script(std::initializer_list<std::string_view> items) {
    std::vector<int> codes;
    if (!started_) codes.push_back(key::kNone);
    started_ = true;
    for (std::string_view item : items) {
      if (item == "pause") {
        codes.push_back(key::kNone);
        continue;
      }
      for (int c : key_script({item})) codes.push_back(c);
    }
    keys(codes);
  }

  // Runs the notepad; true when it returned before the script ran out.
  bool note() {
    return run([](runtime::Runtime& r) { notepad::POPNOTE(r); });
  }

  std::string file(std::string_view name) const {
    std::ifstream in(dir().file(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  bool exists(std::string_view name) const { return dir().exists(name); }

  // Row r of the n-th snapshot, as UTF-8 without trailing blanks.
  std::string snap_row(std::size_t n, int r) {
    if (n >= snaps().size()) return "<no snapshot " + std::to_string(n) + ">";
    return row_text(snaps()[n], r);
  }
  std::string status(std::size_t n) { return snap_row(n, 23); }
  // Part of row r of the n-th snapshot: `width` cells from column `col`, as UTF-8.
  std::string snap_cells(std::size_t n, int r, int col, int width) {
    if (n >= snaps().size()) return "<no snapshot " + std::to_string(n) + ">";
    return cp437::to_utf8(snaps()[n].row_text(r).substr(static_cast<std::size_t>(col),
                                                        static_cast<std::size_t>(width)));
  }

 private:
  bool started_ = false;
};

class NotepadTest : public ::testing::Test, public NoteDesk {};

}  // namespace vortel::testing
