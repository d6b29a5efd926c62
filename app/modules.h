// Every module of the desk, installed into one registry: the program and the scenario
// tests start from the same set of named operations.
#pragma once

#include "platform/runtime/registry.h"

namespace vortel::app {

void install_all(runtime::Registry& registry);

}  // namespace vortel::app
