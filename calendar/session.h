// The calendar's state while it is open: the current and selected dates, the cells of the
// grid, the colours, the image of the empty grid and the day list's bounds. The month
// grid, the day list, the recurring series, printing, deletion and packing all work on the
// one session that POPDATE opens; a calendar opened over another has a session of its own.
//
// The names that expression text reads (the VALID checks of the forms) are variables:
// TDATE, MTIME, MBRIEF, STARTDATE and ENDDATE. DATEKEY and APPTDIR are optional settings a
// host program may define.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/date.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/vars.h"

namespace vortel::calendar {

using runtime::Runtime;

namespace vars {
using runtime::Var;
// The selected date: the one the cursor stood on before the last key.
inline constexpr Var<Date> TDATE{"TDATE"};
// The values of the add and change form.
inline constexpr Var<std::string> MTIME{"MTIME"};
inline constexpr Var<std::string> MBRIEF{"MBRIEF"};
// The dates of a range deletion and of a recurring series.
inline constexpr Var<Date> STARTDATE{"STARTDATE"};
inline constexpr Var<Date> ENDDATE{"ENDDATE"};
// Optional settings: the key that opens the calendar, the directory of its table.
inline constexpr Var<int> DATEKEY{"DATEKEY"};
inline constexpr Var<std::string> APPTDIR{"APPTDIR"};
}  // namespace vars

struct Session {
  Date mdate;                             // the date under the day cursor
  Date tdate;                             // the selected date (mirrored in the variable TDATE)
  int mrow = 8, mcol = 9;                 // cell of mdate
  int frow = 8, fcol = 9;                 // cell of the 1st of the shown month
  int lrow = 8, lcol = 9, lastday = 1;    // cell and number of the month's last day
  bool redraw = false;                    // a full redraw of the grid is wanted
  std::string plain, enhanced, blinking;  // the grid's colours
  std::string oldcolor;                   // the colour in force when the calendar opened
  std::string calendscrn;                 // the empty grid, saved at the first draw
  bool firstloop = true;
  std::string mfile;  // the appointment table's name without extension
  int area = 0;       // the work area the table is open in

  // The day list.
  std::uint32_t firstrec = 0;  // the day's first appointment (record count + 1 for none)
  int numappts = 0;
  int boxtop = 16;
  bool newday = false;

  // Printing.
  std::string appthead;  // "Appointments for " and the date in words
  int page = 1;
};

// The open session; a platform failure when the calendar is not open.
Session& session(Runtime& rt);
// Selects the date TDATE of the session and of the variable.
void set_tdate(Runtime& rt, Session& s, Date d);

// Makes `s` the open session for its lifetime, putting back the one before.
class OpenSession {
 public:
  OpenSession(Runtime& rt, Session& s);
  ~OpenSession();
  OpenSession(const OpenSession&) = delete;
  OpenSession& operator=(const OpenSession&) = delete;

 private:
  Runtime& rt_;
  Session* before_;
};

}  // namespace vortel::calendar
