// Enters the shell's operations in the registry, for the names that arrive as text: the
// record editor's browser callbacks ED and ED2, and VORTEL, SCRHEAD, PRTHEAD, ERROR and
// MEMED for the screens of other modules that call them by name.
#pragma once

#include "platform/runtime/registry.h"

namespace vortel::shell {

void install(runtime::Registry& registry);

}  // namespace vortel::shell
