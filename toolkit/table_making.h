// Tables the desk makes for itself (setup.dbf, queries.dbf, the accessories' tables) are
// built the way every table of the desk is: through a field-definition table, one row per
// field, from which the table is created; the definition table is erased afterwards.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/work_files.h"
#include "platform/runtime/runtime.h"
#include "platform/table/field.h"

namespace vortel::toolkit {

// The name of a work table (TMPQUERY, TEMPHONE, ...) for this station, held while this
// lives so that no other station makes one of that name meanwhile; what a stopped desk left
// under it is gone first. `base` may carry a directory ("\data\GFPHONE"), which the name
// keeps. A name that cannot be had is a platform failure; when the directory refuses it (it
// is read-only, or the desk has no right to write there) the failure says so, naming what
// cannot be made (`making`, the table the work table is for, else the work file) and the
// directory: "setup.dbf cannot be made: read-only data directory /home/ann/desk
// (TMPQUERY.LCK: open: Read-only file system)".
class WorkTable {
 public:
  WorkTable(runtime::Runtime& rt, std::string_view base, std::string_view making = {});
  const std::string& name() const { return name_; }

 private:
  std::optional<files::WorkName> claim_;
  std::string name_;
};

// Removes what stopped desks left of the work table `base` (slots nobody holds); what
// cannot be removed now is left for a later station.
void remove_leftovers(runtime::Runtime& rt, std::string_view base);

// Creates the table `name` from `fields` through the field-definition table `definitions`
// (TMPQUERY, TEMPHONE, ...: the station's own WorkTable of that name), made afresh in a free work
// area and erased when done. The new table is left closed and the selected work area is the one
// found. A table held by another station, or one that cannot be made, is a platform failure. A
// table of that name is never replaced: when it is there already, or another station makes it
// meanwhile, it is left as it is (the caller just opens it).
void create_through_definitions(runtime::Runtime& rt, std::string_view definitions,
                                std::string_view name, std::span<const table::FieldSpec> fields);

}  // namespace vortel::toolkit
