// Enters the notepad's operations in the registry: POPNOTE for the F4 hot key and the main
// menu, the memo-editor callback FROWLFUN, and the status-line, file and printing
// operations, for the screens of other modules that call them by name.
#pragma once

#include "platform/runtime/registry.h"

namespace vortel::notepad {

void install(runtime::Registry& registry);

}  // namespace vortel::notepad
