// The one-key read: waits for one key without echo (hot keys run during the wait) and
// gives the character typed, or an empty text for a key that is no character (function,
// Alt and cursor keys with codes outside 1-255).
#pragma once

#include <string>

#include "platform/runtime/runtime.h"

namespace vortel::ui {

std::string read_one_key(runtime::Runtime& rt);

}  // namespace vortel::ui
