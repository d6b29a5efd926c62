// Enters the phone directory's operations in the registry, for the names that arrive as
// text: the hot key and the main menu's choice (POPPHONE), the record browser's add/edit
// form (PHONEMAINT) and extra-key function (ADDRESSES), and the dialer's operations.
#pragma once

#include "platform/runtime/registry.h"

namespace vortel::phone {

void install(runtime::Registry& registry);

}  // namespace vortel::phone
