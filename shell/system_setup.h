// System Setup, the main menu's seventh choice: the setup table in the record editor,
// behind its password when one is set, always open to changes.
#pragma once

#include <string_view>

#include "platform/runtime/runtime.h"

namespace vortel::shell {

using runtime::Runtime;

inline constexpr std::string_view kWrongPassword = "Sorry incorrect password";
inline constexpr std::string_view kSetupInUse = "Setup table in use, not opened at this time";

// Opens SETUP in the selected area and asks for the password when the first record holds
// one ("Enter Password " at row 10, column 20, six characters without echo). A password
// stored as typed by an older desk is replaced by its tag once it has been matched. Then
// MEMED titled "System Setup Table" with changes allowed, whatever UPDATFLG says; UPDATFLG
// is put back afterwards. Changes take effect at the next start.
void system_setup(Runtime& rt);

}  // namespace vortel::shell
