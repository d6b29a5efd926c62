// The scenario options of tests that run the whole desk: every module installed, as the
// program installs them, and the program-wide state its start-up makes.
#pragma once

#include <string>

#include "app/modules.h"
#include "shell/state.h"
#include "tests/support/scenario.h"

namespace vortel::testing {

inline ScenarioOptions whole_desk() {
  ScenarioOptions options;
  options.install = [](runtime::Registry& registry) { app::install_all(registry); };
  return options;
}

// The state VORTEL sets up before its menu: deleted records hidden, the headings, updating
// allowed, a blank filter, title and current file.
inline void start_desk(runtime::Runtime& rt) {
  rt.set().table.deleted = true;
  runtime::Vars& v = rt.vars();
  v.set_public(shell::vars::SHD, std::string("MY DESK"));
  v.set_public(shell::vars::PHD, std::string("MY DESK ON PAPER"));
  v.set_public(shell::vars::UPDATFLG, true);
  v.set_public(shell::vars::MFILTER, std::string(" "));
  v.set_public(shell::vars::TITLE, std::string());
  v.set_public(shell::vars::CURFILE, std::string(12, ' '));
}

}  // namespace vortel::testing
