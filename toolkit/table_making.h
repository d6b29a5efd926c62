// Tables the desk makes for itself (setup.dbf, queries.dbf, the accessories' tables) are
// built the way every table of the desk is: through a field-definition table, one row per
// field, from which the table is created; the definition table is erased afterwards.
#pragma once

#include <span>
#include <string_view>

#include "platform/runtime/runtime.h"
#include "platform/table/field.h"

namespace vortel::toolkit {

// Creates the table `name` from `fields` through the field-definition table `definitions`
// (TMPQUERY, TEMPHONE, ...), made afresh in a free work area and erased when done. The new
// table is left closed and the selected work area is the one found. A table held by
// another station, or one that cannot be made, is a platform failure. A table of that name
// is never replaced: when it is there already, or another station makes it meanwhile, it
// is left as it is (the caller just opens it).
void create_through_definitions(runtime::Runtime& rt, std::string_view definitions,
                                std::string_view name, std::span<const table::FieldSpec> fields);

}  // namespace vortel::toolkit
