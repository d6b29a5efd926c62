// The desk's main operation VORTEL: start-up (hot keys, the deleted-record switch, the
// setup table, the start-up reminder, the program-wide variables) and the main menu loop
// that dispatches to the accessories, the data-file options and System Setup until the
// user leaves.
#pragma once

#include <string_view>

#include "platform/runtime/runtime.h"

namespace vortel::shell {

using runtime::Runtime;

// The operations the menu calls by name. The accessories and the reminder belong to their
// own modules; the two data-file options to the data-file module.
inline constexpr std::string_view kHelpOperation = "HELPDEV";
inline constexpr std::string_view kNotepadOperation = "POPNOTE";
inline constexpr std::string_view kCalculatorOperation = "POPCALC";
inline constexpr std::string_view kPhoneOperation = "POPPHONE";
inline constexpr std::string_view kCalendarOperation = "POPDATE";
inline constexpr std::string_view kReminderOperation = "CHECKAPPTS";
inline constexpr std::string_view kQueryFilesOperation = "QUERYFILES";  // Query / Update files
inline constexpr std::string_view kCreateFileOperation = "CREATEFILE";  // Create a File

// The row the menu shows the highlighted prompt's message on.
inline constexpr int kMenuMessageRow = 21;

// VORTEL's start-up, once per run: binds the hot keys, sets PHONEHEAD, switches the
// hiding of deleted records on, makes setup.dbf when it is missing and opens it, runs the
// reminder when the setup asks for it, and creates SHD, PHD, UPDATFLG, MFILTER, TITLE,
// CURFILE and SEL from the setup's first record.
void start_up(Runtime& rt);

// Runs the desk until the user chooses "EXIT to DOS": then the screen is wiped and every
// file is closed. Failures of the platform leave as PlatformFailure (see top_level.h).
void VORTEL(Runtime& rt);

}  // namespace vortel::shell
