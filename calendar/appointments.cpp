/*
 * Names, creates and opens the appointment table, then answers lookups by day through its index.
 * Opening claims a free area, creates the table if absent, builds the index if absent, then opens
 * both together. The lookups move the table's one record position, which callers share.
 */
#include "calendar/appointments.h"

#include <vector>

#include "calendar/session.h"
#include "platform/table/layouts.h"
#include "platform/table/workspace.h"
#include "toolkit/dialogs.h"
#include "toolkit/table_making.h"

namespace vortel::calendar {
namespace {

bool refused(Runtime& rt) {
  toolkit::ERR_MSG(rt, kTableInUse);
  return false;
}

}  // namespace

std::string table_name(Runtime& rt) {
  const Value* dir = rt.vars().find(vars::APPTDIR.name);
  if (dir != nullptr && dir->is_character()) return dir->text() + "\\appt";
  return "appt";
}

bool open_table(Runtime& rt, const std::string& mfile) {
  table::Workspace& ws = rt.tables();
  const int caller = ws.selected();
  if (ws.first_free() == 0) rt.fail("No free work area");
  if (ws.area_of(mfile) != 0) {
    toolkit::ERR_MSG(rt, kOpenAlready);
    return false;
  }
  ws.select(0);
  const int area = ws.selected();
  files::Env& env = rt.env();
  if (!env.exists(ws.file_path(mfile, ".dbf"))) {
    toolkit::WAITON(rt, kInitializing);
    const std::vector<table::FieldSpec> fields = table::unpack_fields(table::kAppointmentLayout);
    toolkit::create_through_definitions(rt, kDefinitions, mfile, fields);
    toolkit::WAITOFF(rt);
  }
  const std::vector<std::string> index = {mfile};
  if (!env.exists(ws.file_path(mfile, ".ntx"))) {
    // Opened with no index, since none exists yet; the area is closed after the build so the open
    // below can attach it.
    if (!rt.use(mfile, {}, area)) {
      ws.select(caller);
      return refused(rt);
    }
    rt.guarded([&] {
      rt.current_table().index_on(kIndexKey, mfile);
      ws.close(area);
    });
  }
  if (!rt.use(mfile, index, area)) {
    ws.select(caller);
    return refused(rt);
  }
  return true;
}

Date date_of(const table::Table& t) {
  return t.get("DATE").as_date();
}

void skip_live(table::Table& t) {
  t.skip(1);
  while (!t.eof() && t.deleted()) t.skip(1);
}

bool seek_day(table::Table& t, Date day) {
  // The key starts with the date, so seeking the date alone lands on that day's earliest time,
  // deleted or not.
  t.seek(Value::character(dtos(day)));
  while (!t.eof() && t.deleted() && date_of(t) == day) t.skip(1);
  if (!t.eof() && date_of(t) == day) return true;
  t.go_to(t.reccount() + 1);
  return false;
}

bool day_has_appointment(table::Table& t, Date day) {
  return seek_day(t, day);
}

// Needs date order and a starting record already inside the range: from the 3rd to the 5th,
// records on the 3rd, 4th (deleted) and 6th give 1, stopping on the 6th.
int count_while(table::Table& t, Date from, Date to) {
  int n = 0;
  while (!t.eof()) {
    const Date d = date_of(t);
    if (d < from || d > to) break;
    if (!t.deleted()) ++n;
    t.skip(1);
  }
  return n;
}

}  // namespace vortel::calendar
