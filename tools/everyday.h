// The everyday reads of vortel-db: the appointments of the coming days and the contacts
// matching a text, on the terminal or (--csv) as CSV.
#pragma once

#include "tools/commands.h"

namespace vortel::tools {

// The appointments of today and the next DAYS - 1 days (DAYS 1 when not given), a heading
// for each day that has any, by time.
int agenda_command(Session& s, const Args& args);
// The contacts whose last name, first name, company or number holds TEXT, in any case of
// its letters; all of them without TEXT. Exit status 1 when TEXT matches nobody.
int contacts_command(Session& s, const Args& args);

}  // namespace vortel::tools
