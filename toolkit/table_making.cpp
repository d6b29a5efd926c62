#include "toolkit/table_making.h"

#include <string>

#include "platform/core/value.h"
#include "platform/table/workspace.h"

namespace vortel::toolkit {
namespace {

// Stores a definition value; a refusal means the definition table is not what the engine
// made, which the desk cannot go on from.
void put(runtime::Runtime& rt, table::Table& t, std::string_view field, const Value& value) {
  Status stored = t.put(field, value);
  if (!stored.ok()) rt.fail(stored.error().describe());
}

}  // namespace

void create_through_definitions(runtime::Runtime& rt, std::string_view definitions,
                                std::string_view name, std::span<const table::FieldSpec> fields) {
  table::Workspace& ws = rt.tables();
  const int selected = ws.selected();
  const std::string in_use = " is in use by another station";
  // Made already (by another station, since the caller looked): nothing to do.
  if (rt.env().exists(ws.file_path(name, ".dbf"))) return;
  rt.guarded([&] {
    if (!ws.create_definition_table(definitions)) rt.fail(std::string(definitions) + in_use);
    ws.select(0);
  });
  const int work = ws.selected();
  if (!rt.use(definitions, {}, work)) rt.fail(std::string(definitions) + in_use);
  rt.guarded([&] {
    table::Table& rows = rt.current_table();
    for (const table::FieldSpec& field : fields) {
      if (!rows.append_blank()) rt.fail("Cannot add a field to " + std::string(definitions));
      put(rt, rows, "FIELD_NAME", Value::character(field.name));
      put(rt, rows, "FIELD_TYPE", Value::character(std::string(1, field.type)));
      put(rt, rows, "FIELD_LEN", Value::number(field.length));
      put(rt, rows, "FIELD_DEC", Value::number(field.decimals));
    }
    ws.close(work);
    ws.select(work);
    if (!ws.create_from_if_missing(name, definitions)) rt.fail(std::string(name) + in_use);
    ws.close(work);
    Status erased = rt.env().remove(ws.file_path(definitions, ".dbf"));
    if (!erased.ok()) rt.fail(erased.error().describe());
    ws.select(selected);
  });
}

}  // namespace vortel::toolkit
