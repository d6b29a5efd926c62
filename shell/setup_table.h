// The system setup table setup.dbf: its structure, its creation through the field-
// definition table TMPQUERY when it is missing, and the values the desk takes from its
// first record (a table without records gives blanks and false).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"
#include "platform/table/field.h"

namespace vortel::shell {

using runtime::Runtime;

inline constexpr std::string_view kSetupTable = "SETUP";
// The name the table is created under, which gives the file setup.dbf.
inline constexpr std::string_view kSetupFile = "setup";
// The field that holds the System Setup password (as a tag, see password.h).
inline constexpr std::string_view kPasswordField = "PASSWORD";
inline constexpr std::string_view kSetupDefinitions = "TMPQUERY";

// SCRHEAD C 20, PRTHEAD C 30, PASSWORD C 6, UPDATE L 1, CHECKAPP L 1, in this order.
std::span<const table::FieldSpec> setup_fields();

// True when setup.dbf exists (in any case of its name).
bool setup_table_exists(Runtime& rt);

// Creates the empty setup table: an empty TMPQUERY, one row per setup field, the table
// created from it, TMPQUERY.DBF erased. Nothing is left open in the selected area.
void create_setup_table(Runtime& rt);

// The values of the first record of the table open in the selected area.
struct SetupValues {
  std::string screen_heading;       // SCRHEAD
  std::string print_heading;        // PRTHEAD
  std::string password;             // PASSWORD, as stored
  bool update = false;              // UPDATE
  bool check_appointments = false;  // CHECKAPP
};
SetupValues read_setup(Runtime& rt);

}  // namespace vortel::shell
