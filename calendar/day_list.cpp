/*
 * Shows one day's appointments in the shared record browser and lets the user add, change and
 * annotate them. VIEWAPPTS finds the day's block of records, keeps its start, size and box
 * position in the session, and gives the browser the names of the other three functions, which are
 * called back by name. Those callbacks rely on the session's tdate, firstrec and newday, so
 * VIEWAPPTS must have filled the last two first. They steer the browser through result codes,
 * RETKEY and pushed keys.
 */
#include "calendar/day_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "calendar/appointments.h"
#include "calendar/dates.h"
#include "platform/input/keys.h"
#include "platform/screen/colour.h"
#include "platform/table/layouts.h"
#include "platform/ui/browser.h"
#include "platform/ui/form.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"
#include "toolkit/record_browser.h"

namespace vortel::calendar {
namespace {

namespace tk = toolkit::vars;

constexpr std::string_view kInverse = "I";
constexpr std::string_view kFormColour = "+W/BG,I";
constexpr std::string_view kBlankTime = "  :  ";

void put(Runtime& rt, table::Table& t, std::string_view field, const Value& value) {
  Status stored = t.put(field, value);
  if (!stored.ok()) rt.fail(stored.error().describe());
}

// The end of the table is tested first, since there is no record there whose date could be
// compared.
bool on_day(const table::Table& t, Date day) {
  return !t.eof() && date_of(t) == day;
}

// Stores the form's values in the current record, the selected date with them.
void store(Runtime& rt, table::Table& t, Date day) {
  put(rt, t, "DATE", Value::date(day));
  put(rt, t, "TIME", Value::character(rt.vars().get(vars::MTIME)));
  put(rt, t, "BRIEF", Value::character(rt.vars().get(vars::MBRIEF)));
  // The commit comes before the unlock, so the finished record is written before another user can
  // lock it.
  t.commit();
  t.unlock();
}

}  // namespace

void VIEWAPPTS(Runtime& rt) {
  runtime::Operation op(rt, "VIEWAPPTS");
  Session& c = session(rt);
  screen::Screen& s = rt.screen();
  const std::string saved = s.save();
  const std::string saycolor = s.colour_display() ? "+w/bg" : "+w/n";

  table::Table& t = rt.current_table();
  if (seek_day(t, c.tdate)) {
    c.firstrec = t.recno();
    c.numappts = count_while(t, c.tdate, c.tdate);
    // Counting walks through the day's records, so the table is put back on the first one before
    // the browser starts.
    t.go_to(c.firstrec);
    // The box grows upwards with the list: 3 appointments put its top at row 14, and from 14 on it
    // stays at row 3, which leaves room for the title box that begins two rows higher.
    c.boxtop = std::max(17 - c.numappts, 3);
    c.newday = false;
  } else {
    c.boxtop = 16;
    // One past the last record is the number the next appended record takes, so firstrec fits the
    // day's first appointment once it is added, provided no other record is appended before it.
    c.firstrec = t.reccount() + 1;
    c.numappts = 0;
    c.newday = true;
    rt.push_keys({'A'});
  }

  const std::string title = "Appointments for " + toolkit::DATEWORD(rt, c.tdate);
  // Centres the title on 80 columns: 30 characters give w = 25, so the text fills columns 25 to 54
  // inside a box from 23 to 55.
  const int w = (80 - static_cast<int>(title.size())) / 2;
  s.set_colours(saycolor);
  s.box(c.boxtop - 2, w - 2, c.boxtop, 80 - w, toolkit::BOXTYPE(rt, 4));
  s.say(c.boxtop - 1, w, title);

  s.set_colours(c.oldcolor);
  s.erase_to_end_of_screen(22, 0);
  s.say(22, 25, kCommentsHint);
  // The hint starts at column 25 and leaves a gap after "Press"; column 31 falls inside it. A
  // change to the hint's wording or column must move this too.
  s.say_attr(22, 31, "F2", screen::parse_pair(kInverse, 0x70));

  runtime::Vars& v = rt.vars();
  v.set_private(tk::NOSAVE, Value::logical(true));
  v.set_private(tk::SPECBROW, std::string("apptbrow"));
  v.set_private(tk::ADDCASE, std::string("apptnotes"));
  toolkit::BrowseFields columns{{"TIME+'  '+BRIEF"}, {"Time   Appointment Description"}};
  toolkit::BROW(rt, c.boxtop, 10, 20, 68, saycolor, kInverse, "apptmaint", 2, columns);

  s.restore(saved);
}

ui::BrowseResult APPTBROW(Runtime& rt) {
  runtime::Operation op(rt, "APPTBROW");
  Session& c = session(rt);
  table::Table& t = rt.current_table();
  const int k = rt.last_key();
  if (k == key::kPgDn || k == key::kPgUp) {
    // Back to the day's first appointment, at the top of the window: the records before
    // it are another day's. Once there, the next idle moment has nothing to do.
    if (t.recno() == c.firstrec) return ui::BrowseResult::kGoOn;
    t.go_to(c.firstrec);
    return ui::BrowseResult::kRepaintFromTop;
  }
  if (!on_day(t, c.tdate)) {
    t.skip(-1);
    // Tries both neighbours of a highlight that slipped off the day. If the day holds places 5 to
    // 7 of the order, from 8 one step back reaches 7; from 4 the step back reaches 3 and two
    // forward reach 5. At the top of the table the step back did not move, so one forward is
    // enough.
    if (!on_day(t, c.tdate)) t.skip(t.bof() ? 1 : 2);
    if (on_day(t, c.tdate)) return ui::BrowseResult::kRepaint;
    // Farther off than one record (the first or last of the whole table): back to the
    // day's first appointment, so that no other day's is ever highlighted for a change.
    t.go_to(c.firstrec);
    return ui::BrowseResult::kRepaintFromTop;
  }
  return ui::BrowseResult::kGoOn;
}

void APPTMAINT(Runtime& rt) {
  runtime::Operation op(rt, "APPTMAINT");
  Session& c = session(rt);
  runtime::Vars& v = rt.vars();
  screen::Screen& s = rt.screen();
  table::Table& t = rt.current_table();
  const bool adding = v.get(tk::MODE) == "A";
  const int cur_row = v.get(tk::CUR_ROW);

  if (adding) {
    v.set_private(vars::MTIME, std::string(kBlankTime));
    v.set_private(vars::MBRIEF, std::string(table::kBriefWidth, ' '));
  } else {
    v.set_private(vars::MTIME, t.get("TIME").text());
    v.set_private(vars::MBRIEF, t.get("BRIEF").text());
  }

  s.set_colours(c.oldcolor);
  // Thirty blanks from column 25 cover exactly the comments hint, as F2 does not apply while the
  // form is open.
  s.say(22, 25, std::string(30, ' '));
  s.set_colours(kFormColour);
  toolkit::EXBOX(rt, cur_row - 1, 9, cur_row + 1, 69, 4, 0, std::nullopt, true);
  std::optional<runtime::OperationRef> alt_r;
  bool bound = false;
  if (adding) {
    s.say_attr(22, 23, "Alt-R", screen::parse_pair(kInverse, 0x70));
    s.set_colours(c.oldcolor);
    s.say(22, 29, kRecurringHint);
    s.set_colours(kFormColour);
    alt_r = rt.hot_keys().bind(key::kAltR, runtime::OperationRef("RECURRING"));
    // A separate flag is needed because alt_r is also empty when Alt-R had no binding before; that
    // emptiness must still be restored at the end.
    bound = true;
  }

  ui::Form form(rt);
  // Digits only; a time the check accepts is stored with its blanks as zeros.
  form.add(ui::FieldSpec(cur_row, 11, ui::Target::variable(std::string(vars::MTIME.name)), "99:99")
               .with_valid(std::string(kTimeCheck))
               .with_refusal(std::string(kTimeRefusal))
               .with_check([](Runtime& r, const Value& typed) {
                 if (!typed.is_character()) return true;
                 if (!time_digits(typed.text())) return false;
                 // Writes the filled time back to the variable, so " 9: 5" is stored as "09:05"
                 // and text order in the table is time order.
                 r.vars().assign(vars::MTIME, time_filled(typed.text()));
                 return true;
               }));
  form.add(ui::FieldSpec(cur_row, 18, ui::Target::variable(std::string(vars::MBRIEF.name))));
  // Leaving the last field by another key starts the form again; only Ctrl-W saves and only Esc
  // abandons the entry.
  do {
    toolkit::NEWCURS(rt, 6, 7);
    form.read();
  } while (rt.last_key() != key::kCtrlW && rt.last_key() != key::kEsc);
  toolkit::hide_cursor(rt);

  if (c.redraw) {
    // A recurring series was made from this entry: it holds the appointment already.
    rt.push_keys({key::kEsc});
  } else if (rt.last_key() == key::kCtrlW) {
    // Both ways must end with the record locked before store writes to it; store itself commits
    // and releases it. A change at the end of the table is refused, as there is no record to lock.
    const bool held = adding ? t.append_blank() : (!t.eof() && t.rlock());
    if (held) {
      store(rt, t, c.tdate);
      v.assign(tk::RETKEY, ui::code(ui::BrowseResult::kRepaint));
      // The day now has a record, so abandoning a later entry returns to the list instead of
      // pushing Esc to close it.
      c.newday = false;
    } else {
      toolkit::ERR_MSG(rt, adding ? kNotAdded : kNotEdited);
      if (c.newday) rt.push_keys({key::kEsc});
    }
  } else if (c.newday) {
    rt.push_keys({key::kEsc});
  }
  if (bound) rt.hot_keys().restore(key::kAltR, alt_r);
}

ui::BrowseResult APPTNOTES(Runtime& rt) {
  runtime::Operation op(rt, "APPTNOTES");
  Session& c = session(rt);
  if (rt.last_key() != key::kF2) return ui::BrowseResult::kGoOn;
  table::Table& t = rt.current_table();
  if (!on_day(t, c.tdate)) return ui::BrowseResult::kGoOn;  // nothing of this day is highlighted
  screen::Screen& s = rt.screen();
  const std::string colour = s.colour_text();
  // The saved area reaches one row and two columns beyond the rectangle passed to MEMEDIT; the
  // restore below must use the same corners.
  const std::string saved = s.save(11, 12, 17, 68);
  const std::string title =
      " " + toolkit::DATEWORD(rt, c.tdate) + "  " + t.get("TIME").text() + " ";
  const std::vector<Value> args = {Value::character("comments"),
                                   Value::number(11),
                                   Value::number(12),
                                   Value::number(16),
                                   Value::number(66),
                                   Value::character(title)};
  rt.invoke("MEMEDIT", args);
  s.set_colours(colour);
  s.restore(11, 12, 17, 68, saved);
  return ui::BrowseResult::kGoOn;
}

}  // namespace vortel::calendar
