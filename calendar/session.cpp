/*
 * Keeps a pointer to the open session in the runtime's module state, where operations called by
 * name find it.
 */
#include "calendar/session.h"

namespace vortel::calendar {
namespace {

struct Current {
  Session* open = nullptr;
};

}  // namespace

Session& session(Runtime& rt) {
  Session* s = rt.module_state<Current>().open;
  if (s == nullptr) rt.fail("The calendar is not open");
  return *s;
}

void set_tdate(Runtime& rt, Session& s, Date d) {
  s.tdate = d;
  rt.vars().assign(vars::TDATE, d);
}

OpenSession::OpenSession(Runtime& rt, Session& s)
    : rt_(rt), before_(rt.module_state<Current>().open) {
  rt.module_state<Current>().open = &s;
}

// Nested scopes must end in reverse order, or the wrong session becomes current.
OpenSession::~OpenSession() {
  rt_.module_state<Current>().open = before_;
}

}  // namespace vortel::calendar
