#include "shell/setup_table.h"

#include <array>

#include "platform/core/value.h"

namespace vortel::shell {
namespace {

const std::array<table::FieldSpec, 5> kSetupFields = {{
    {"SCRHEAD", 'C', 20, 0},
    {"PRTHEAD", 'C', 30, 0},
    {"PASSWORD", 'C', 6, 0},
    {"UPDATE", 'L', 1, 0},
    {"CHECKAPP", 'L', 1, 0},
}};

// Stores a definition value; a refusal here means the definition table is not what the
// engine made, which the desk cannot go on from.
void put(Runtime& rt, table::Table& t, std::string_view field, const Value& value) {
  Status stored = t.put(field, value);
  if (!stored.ok()) rt.fail(stored.error().describe());
}

std::string text_of(const table::Table& t, std::string_view field) {
  const Value v = t.get(field);
  return v.is_character() ? v.text() : std::string();
}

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
  table::Workspace& ws = rt.tables();
  rt.guarded([&] {
    if (!ws.create_definition_table(kSetupDefinitions))
      rt.fail(std::string(kSetupDefinitions) + " is in use by another station");
  });
  if (!rt.use(kSetupDefinitions))
    rt.fail(std::string(kSetupDefinitions) + " is in use by another station");
  rt.guarded([&] {
    table::Table& definitions = rt.current_table();
    for (const table::FieldSpec& field : kSetupFields) {
      if (!definitions.append_blank())
        rt.fail("Cannot add a field to " + std::string(kSetupDefinitions));
      put(rt, definitions, "FIELD_NAME", Value::character(field.name));
      put(rt, definitions, "FIELD_TYPE", Value::character(std::string(1, field.type)));
      put(rt, definitions, "FIELD_LEN", Value::number(field.length));
      put(rt, definitions, "FIELD_DEC", Value::number(field.decimals));
    }
    ws.close();
    if (!ws.create_from(kSetupFile, kSetupDefinitions))
      rt.fail("setup.dbf is in use by another station");
    ws.close();
    const std::string definitions_path = ws.file_path(kSetupDefinitions, ".dbf");
    Status erased = rt.env().remove(definitions_path);
    if (!erased.ok()) rt.fail(erased.error().describe());
  });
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
