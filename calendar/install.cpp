/*
 * Makes the calendar callable by name. Each small adapter gives its function the common signature,
 * taking the runtime and an argument list and returning a Value; procedures return nil. The table
 * pairs names with adapters and argument counts, and install hands it to the registry, which must
 * happen before any of these names is invoked.
 */
#include "calendar/install.h"

#include "calendar/calendar.h"
#include "calendar/day_list.h"
#include "calendar/recurring.h"
#include "calendar/upkeep.h"
#include "platform/runtime/runtime.h"

namespace vortel::calendar {
namespace {

using runtime::Args;

// The hot key passes three arguments, the menu and the reminder none.
Value popdate_by_name(Runtime& rt, const Args& args) {
  // Only the presence of arguments matters here; their values are not read.
  POPDATE(rt, args.count() > 0);
  return Value::nil();
}

Value checkappts_by_name(Runtime& rt, const Args&) {
  CHECKAPPTS(rt);
  return Value::nil();
}

Value calendbox_by_name(Runtime& rt, const Args&) {
  CALENDBOX(rt);
  return Value::nil();
}

Value nextmonth_by_name(Runtime&, const Args& args) {
  // Reading argument 0 without a check relies on the table entry, which asks for exactly one
  // argument.
  return Value::date(NEXTMONTH(args.date(0)));
}

Value convdate_by_name(Runtime& rt, const Args&) {
  return Value::character(CONVDATE(rt));
}

Value viewappts_by_name(Runtime& rt, const Args&) {
  VIEWAPPTS(rt);
  return Value::nil();
}

Value apptbrow_by_name(Runtime& rt, const Args&) {
  // The browse result travels as its numeric code, because callers by name receive a Value and not
  // the enum.
  return Value::number(ui::code(APPTBROW(rt)));
}

Value apptmaint_by_name(Runtime& rt, const Args&) {
  APPTMAINT(rt);
  return Value::nil();
}

Value apptnotes_by_name(Runtime& rt, const Args&) {
  return Value::number(ui::code(APPTNOTES(rt)));
}

Value recurring_by_name(Runtime& rt, const Args&) {
  RECURRING(rt);
  return Value::nil();
}

Value printappts_by_name(Runtime& rt, const Args&) {
  PRINTAPPTS(rt);
  return Value::nil();
}

Value appt_head_by_name(Runtime& rt, const Args&) {
  APPT_HEAD(rt);
  return Value::nil();
}

// The numbers are the fewest and most arguments accepted. RECURRING allows three, as POPDATE does,
// because it too is bound to a hot key, though its adapter ignores them.
constexpr runtime::OperationEntry kOperations[] = {
    {"POPDATE", 0, 3, popdate_by_name},       {"CHECKAPPTS", 0, 0, checkappts_by_name},
    {"CALENDBOX", 0, 0, calendbox_by_name},   {"NEXTMONTH", 1, 1, nextmonth_by_name},
    {"CONVDATE", 0, 0, convdate_by_name},     {"VIEWAPPTS", 0, 0, viewappts_by_name},
    {"APPTBROW", 0, 0, apptbrow_by_name},     {"APPTMAINT", 0, 0, apptmaint_by_name},
    {"APPTNOTES", 0, 0, apptnotes_by_name},   {"RECURRING", 0, 3, recurring_by_name},
    {"PRINTAPPTS", 0, 0, printappts_by_name}, {"APPT_HEAD", 0, 0, appt_head_by_name},
};

}  // namespace

void install(runtime::Registry& registry) {
  registry.add(kOperations);
}

}  // namespace vortel::calendar
