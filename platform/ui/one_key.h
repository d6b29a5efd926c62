// The one-key read: waits for one key without echo (hot keys run during the wait) and
// gives the character typed, or an empty text for a key that is no character (function,
// Alt and cursor keys with codes outside 1-255).
#pragma once

#include <string>

#include "platform/runtime/runtime.h"

namespace vortel::ui {

std::string read_one_key(runtime::Runtime& rt);

// A question answered on the row it stands on: the row is cleared from `col` on and
// `question` written there, then one key read until it is Y or N (either case) or Esc,
// which answers no. The row is put back as it was.
bool ask_on_row(runtime::Runtime& rt, int row, int col, std::string_view question);

}  // namespace vortel::ui
