/*
 * Defines the setup table's fields, creates the table from them and reads its values into
 * SetupValues. read_setup takes whichever table is current, so the caller has to open the setup
 * table first, as start_up does.
 */
#include "shell/setup_table.h"

#include <array>

#include "platform/core/value.h"
#include "toolkit/table_making.h"

namespace vortel::shell {
namespace {

// read_setup looks these fields up by name, so a renamed field must change there too.
const std::array<table::FieldSpec, 5> kSetupFields = {{
    {"SCRHEAD", 'C', 20, 0},
    {"PRTHEAD", 'C', 30, 0},
    {"PASSWORD", 'C', 6, 0},
    {"UPDATE", 'L', 1, 0},
    {"CHECKAPP", 'L', 1, 0},
}};

std::string text_of(const table::Table& t, std::string_view field) {
  const Value v = t.get(field);
  return v.is_character() ? v.text() : std::string();
}

// The type test comes first so that as_bool is reached only for a logical value; anything else
// counts as false.
bool logical_of(const table::Table& t, std::string_view field) {
  const Value v = t.get(field);
  return v.is_logical() && v.as_bool();
}

}  // namespace

std::span<const table::FieldSpec> setup_fields() {
  return kSetupFields;
}

bool setup_table_exists(Runtime& rt) {
  return rt.env().exists(rt.tables().file_path(kSetupFile, ".dbf"));
}

void create_setup_table(Runtime& rt) {
  toolkit::create_through_definitions(rt, kSetupDefinitions, kSetupFile, kSetupFields);
}

SetupValues read_setup(Runtime& rt) {
  SetupValues values;
  rt.guarded([&] {
    const table::Table& t = rt.current_table();
    values.screen_heading = text_of(t, "SCRHEAD");
    values.print_heading = text_of(t, "PRTHEAD");
    values.password = text_of(t, "PASSWORD");
    values.update = logical_of(t, "UPDATE");
    values.check_appointments = logical_of(t, "CHECKAPP");
  });
  return values;
}

}  // namespace vortel::shell
