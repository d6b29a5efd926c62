// What the screens of Query / Update files share while a table is being queried: the work
// area of the chosen data table (WK_AREA) and that of the query catalogue. The query
// selection sets them; the query list's keys, the query builder and the search read them.
#pragma once

#include "platform/runtime/runtime.h"
#include "platform/runtime/vars.h"

namespace vortel::datafiles {

struct QuerySession {
  int data_area = 0;       // WK_AREA: the table being queried
  int catalogue_area = 0;  // queries.dbf while the query list is open; 0 otherwise
};

inline QuerySession& query_session(runtime::Runtime& rt) {
  return rt.module_state<QuerySession>();
}

namespace vars {
// The row of the Create a File form being read (10 to 14), seen by the field-name check.
inline constexpr runtime::Var<int> R{"R"};
}  // namespace vars

}  // namespace vortel::datafiles
