// The scenario options of tests that run the whole desk: every module installed, as the
// program installs them.
#pragma once

#include "app/modules.h"
#include "tests/support/scenario.h"

namespace vortel::testing {

inline ScenarioOptions whole_desk() {
  ScenarioOptions options;
  options.install = [](runtime::Registry& registry) { app::install_all(registry); };
  return options;
}

}  // namespace vortel::testing
