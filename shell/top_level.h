// The top of the program: VORTEL run inside its operation guard, and the way the desk ends
// when the platform fails under it. The failure's text ("Proc VORTEL line 12, POPNOTE does
// not exist") stands on row 0 for a few seconds or until a key, every file is closed, and
// the text is handed back for the caller to print once the terminal is restored.
#pragma once

#include <string>

#include "platform/runtime/runtime.h"

namespace vortel::shell {

using runtime::Runtime;

// How long the failure's text stays on the screen when no key is pressed.
inline constexpr double kFailureSeconds = 5;

struct DeskEnd {
  int exit_status = 0;  // 0 after "EXIT to DOS", 1 after a failure
  std::string failure;  // the failure's text (and any failure closing the files), else empty
};

// Runs the desk to its end. Only failures of the platform are caught here; anything else
// (the end of a test's key script, the loss of the terminal) goes on to the caller.
DeskEnd run_desk(Runtime& rt);

}  // namespace vortel::shell
