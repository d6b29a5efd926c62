// Enters the calculator's operations in the registry: POPCALC for the main menu and the
// hot key, PASTE for a host that binds a key to it, and POWER for expression text.
#pragma once

#include "platform/runtime/registry.h"

namespace vortel::calculator {

// POPCALC, PASTE, POWER.
void install(runtime::Registry& registry);

}  // namespace vortel::calculator
