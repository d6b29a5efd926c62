/*
 * Prints, deletes and packs the calendar's appointments, and tells of today's at start-up.
 * Printing, deleting and packing work on the open session: its selected date, its table's name and
 * its work area. They rely on the table being in date order: a seek finds where the dates begin,
 * and the loops run on until the date leaves the range. Deleting only marks records; packing
 * copies the live ones into a new table, which then takes the old one's place. The start-up check
 * needs no session and uses a free work area of its own.
 */
#include "calendar/upkeep.h"

#include <string>
#include <vector>

#include "calendar/appointments.h"
#include "calendar/calendar.h"
#include "calendar/recurring.h"
#include "platform/core/text.h"
#include "platform/input/keys.h"
#include "platform/table/workspace.h"
#include "platform/ui/form.h"
#include "platform/ui/text_layout.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"
#include "toolkit/table_making.h"

namespace vortel::calendar {
namespace {

// Tested before a line is placed, so printing can still pass it: from row 59 an appointment goes
// on row 61 and a comment line on row 60.
constexpr int kLastPrintRow = 59;
constexpr int kCommentWidth = 50;

bool blank(const std::string& s) {
  // An empty string counts as blank too.
  return s.find_first_not_of(' ') == std::string::npos;
}

// Marks the appointments from the current record on deleted while `in_range` holds for
// their date, each under its record lock, as one batch: one lock and one commit for all.
// False when a lock was refused; the table then stands on the record that could not be
// deleted, and those before it are deleted.
template <class InRange>
bool delete_while(table::Table& t, InRange in_range) {
  table::Table::Batch batch(t);
  // The loop ends at the first date outside the range, so the caller must place the table on the
  // first record of the range, and matching records must follow one another.
  while (!t.eof() && in_range(date_of(t))) {
    if (t.deleted()) {
      t.skip(1);
      continue;
    }
    if (!t.rlock()) {
      // Commits the marks made before the refusal, so a partial deletion is kept rather than
      // undone.
      batch.commit();
      return false;
    }
    t.delete_record();
    t.skip(1);
  }
  t.unlock();
  batch.commit();
  return true;
}

// Opens the table with its index again in the calendar's work area, on its first record.
bool reopen(Runtime& rt, Session& c) {
  const std::vector<std::string> index = {c.mfile};
  rt.tables().select(c.area);
  if (!rt.use(c.mfile, index, c.area)) {
    toolkit::ERR_MSG(rt, kTableInUse);
    return false;
  }
  return true;
}

// Keeps SET DELETED on while the live appointments are copied, and puts it back.
class HidingDeleted {
 public:
  explicit HidingDeleted(Runtime& rt) : rt_(rt), was_(rt.set().table.deleted) {
    rt.set().table.deleted = true;
  }
  // Putting the setting back in the destructor covers the early returns and exceptions of the pack
  // as well.
  ~HidingDeleted() { rt_.set().table.deleted = was_; }
  HidingDeleted(const HidingDeleted&) = delete;
  HidingDeleted& operator=(const HidingDeleted&) = delete;

 private:
  Runtime& rt_;
  bool was_;
};

}  // namespace

void APPT_HEAD(Runtime& rt) {
  runtime::Operation op(rt, "APPT_HEAD");
  Session& c = session(rt);
  rt.say(0, 1, toolkit::DATEST(rt, rt.clock().today()));
  toolkit::CENTER(rt, 0, c.appthead);
  rt.say(0, 71, "Page " + std::to_string(c.page));
  rt.say(2, 1, "  Date  ");
  rt.say(2, 12, "Time");
  rt.say(2, 34, "Appointment Description");
  rt.say(3, 1, "--------");
  rt.say(3, 12, "-----");
  // Columns 21 to 70, the same 50 columns that kCommentWidth gives the comment text.
  rt.say(3, 21, std::string(50, '-'));
  // Raised after printing, so whoever starts a listing sets the page to 1 before the first
  // heading.
  ++c.page;
}

void PRINTAPPTS(Runtime& rt) {
  runtime::Operation op(rt, "PRINTAPPTS");
  Session& c = session(rt);
  const bool comments = toolkit::YES_NO(rt, kAskComments);
  // The heading text and page number must be set before the first APPT_HEAD, which reads both from
  // the session.
  c.appthead = "Appointments for " + toolkit::DATEWORD(rt, c.tdate);
  c.page = 1;
  toolkit::WAITON(rt);
  if (toolkit::PRINTOK(rt)) {
    table::Table& t = rt.current_table();
    devices::Printer& p = rt.printer();
    APPT_HEAD(rt);
    // Starts from the current record, so the caller must already have found the day, as print_day
    // does.
    for (; !t.eof() && date_of(t) == c.tdate; t.skip(1)) {
      if (t.deleted()) continue;
      if (p.row() > kLastPrintRow) APPT_HEAD(rt);
      const std::string time = t.get("TIME").text();
      const std::string brief = t.get("BRIEF").text();
      // An appointment with neither time nor description is left out together with its comments.
      if (blank(time) && blank(brief)) continue;
      // Leaves one empty row between entries: after a heading that ends on row 3, the first
      // appointment goes on row 5.
      const int row = p.row() + 2;
      rt.say(row, 1, toolkit::DATEST(rt, c.tdate));
      rt.say(row, 12, time);
      rt.say(row, 21, brief);
      if (!comments) continue;
      const ui::TextLayout lines(t.get("COMMENTS").text(), kCommentWidth);
      for (int n = 1; n <= lines.line_count(); ++n) {
        // Long comments can cross a page, so the row is tested for each comment line and the
        // heading is repeated where needed.
        if (p.row() > kLastPrintRow) APPT_HEAD(rt);
        rt.say(p.row() + 1, 21, trim_right(lines.line(n)));
      }
    }
    rt.eject();
  }
  // Runs whether or not the printer was ready, so later output goes to the screen again.
  rt.route_to_printer(false);
  toolkit::WAITOFF(rt);
}

void print_day(Runtime& rt) {
  Session& c = session(rt);
  if (!seek_day(rt.current_table(), c.tdate)) {
    toolkit::ERR_MSG(rt, kNoAppointments);
    return;
  }
  PRINTAPPTS(rt);
}

void delete_day(Runtime& rt) {
  Session& c = session(rt);
  table::Table& t = rt.current_table();
  if (!seek_day(t, c.tdate)) {
    toolkit::ERR_MSG(rt, kNoAppointments);
    return;
  }
  const std::uint32_t first = t.recno();
  const int count = count_while(t, c.tdate, c.tdate);
  // Counting moves the table on, and delete_while begins at the current record, so the table must
  // go back to the day's first appointment.
  t.go_to(first);
  if (!toolkit::YES_NO(rt,
                       "You are about to delete " + std::to_string(count) + " appointments for " +
                           toolkit::DATEST(rt, c.tdate),
                       kContinue))
    return;
  toolkit::WAITON(rt, "Deleting " + grouped(static_cast<std::size_t>(count)) + " appointments...");
  const bool all = delete_while(t, [&](Date d) { return d == c.tdate; });
  toolkit::WAITOFF(rt);
  if (!all) toolkit::ERR_MSG(rt, kNotAllDeleted);
}

void delete_range(Runtime& rt) {
  Session& c = session(rt);
  table::Table& t = rt.current_table();
  if (t.reccount() == 0) {
    toolkit::ERR_MSG(rt, kFileEmpty);
    return;
  }
  screen::Screen& s = rt.screen();
  runtime::Vars& v = rt.vars();
  // The box holds dates with four-digit years.
  const std::string saved = s.save(18, 27, 22, 56);
  const std::string colour = s.colour_text();
  s.set_colours("+GR/N");
  // The form edits these variables by name and the check on the ending date reads them, so they
  // must exist before the form is read. Both begin as the selected date, which makes an unchanged
  // form a range of one day.
  v.set_private(vars::STARTDATE, c.tdate);
  v.set_private(vars::ENDDATE, c.tdate);
  toolkit::EXBOX(rt, 18, 27, 21, 54, 2, 0, std::nullopt, true);
  s.say(19, 29, "Starting date: ");
  s.say(20, 29, "Ending date: ");
  ui::Form form(rt);
  form.add(ui::FieldSpec(19, 44, ui::Target::variable(std::string(vars::STARTDATE.name)), "@D")
               .with_century_of(c.tdate));
  form.add(ui::FieldSpec(20, 44, ui::Target::variable(std::string(vars::ENDDATE.name)), "@D")
               .with_valid("enddate>=startdate")
               .with_refusal(std::string(kEndBeforeStart))
               .with_century_of(c.tdate));
  toolkit::NEWCURS(rt, 6, 7);
  form.read();
  toolkit::hide_cursor(rt);
  // The corners must be the ones the image was saved with; they reach one row and two columns past
  // the box.
  s.restore(18, 27, 22, 56, saved);
  s.set_colours(colour);

  const Date start = v.get(vars::STARTDATE);
  const Date end = v.get(vars::ENDDATE);
  const std::string dates = toolkit::DATEST(rt, start) + " and " + toolkit::DATEST(rt, end);
  const bool soft = rt.set().table.softseek;
  // The starting date may have no appointment. With soft seek on, a range from the 1st whose first
  // appointment is on the 3rd lands on the 3rd; without it the seek would find nothing.
  rt.set().table.softseek = true;
  t.seek(Value::character(dtos(start)));
  rt.set().table.softseek = soft;
  while (!t.eof() && t.deleted()) t.skip(1);
  const std::uint32_t first = t.recno();
  // The record found may lie past the ending date or the table may be at its end; both give a
  // count of zero and nothing is deleted.
  const int count = t.eof() ? 0 : count_while(t, start, end);
  if (count == 0) {
    toolkit::ERR_MSG(rt, "No appointments fall within the dates " + dates);
    return;
  }
  t.go_to(first);
  if (!toolkit::YES_NO(
          rt, "You are about to delete " + std::to_string(count) + " appointments between " + dates,
          kContinue))
    return;
  toolkit::WAITON(rt, "Deleting " + grouped(static_cast<std::size_t>(count)) + " appointments...");
  const bool all = delete_while(t, [&](Date d) { return d >= start && d <= end; });
  toolkit::WAITOFF(rt);
  if (!all)
    toolkit::ERR_MSG(rt, "Only deleted appointments up to " + toolkit::DATEST(rt, date_of(t)));
  // Set after a partial deletion too, since some days may have lost their appointments.
  c.redraw = true;
}

// The result tells whether the table is open for the calendar, not whether it was packed: a failed
// pack still returns true when the reopening succeeds.
bool pack_table(Runtime& rt) {
  Session& c = session(rt);
  table::Workspace& ws = rt.tables();
  if (rt.current_table().reccount() == 0) {
    toolkit::ERR_MSG(rt, kFileEmpty);
    return true;
  }
  // The pack needs the table to itself: open it again, alone.
  ws.close(c.area);
  ws.select(c.area);
  if (!rt.use(c.mfile, {}, c.area)) {
    toolkit::ERR_MSG(rt, kNotPacked);
    return reopen(rt, c);
  }
  toolkit::WAITON(rt, kPacking);
  // The work files are held by another station while it packs its own table.
  // The new table is made under this station's own work name.
  bool packed = false;
  const toolkit::WorkTable work(rt, kDefinitions);
  const std::string& packing = work.name();
  // The flag stays false on an early return, so the failure message is shown unless the final
  // replacement succeeded.
  rt.guarded([&] {
    if (!ws.copy_structure(packing)) return;
    // The hiding must be in force before append_from, since it is what keeps the deleted records
    // out of the new table.
    HidingDeleted hiding(rt);
    if (!rt.use(packing, {}, c.area)) return;
    ws.append_from(c.mfile);
    rt.current_table().index_on(kIndexKey, packing);
    // The new table must be closed before its files are moved to the appointment table's name.
    ws.close(c.area);
    // The index is built under the work name and takes the table's name in the move, because
    // reopen() looks for an index named like the table.
    const table::Workspace::IndexMove index[] = {{packing, c.mfile}};
    packed = ws.replace_table(packing, c.mfile, index);
  });
  toolkit::WAITOFF(rt);
  if (!packed) toolkit::ERR_MSG(rt, kNotPacked);
  // Reached after success and failure alike; it opens whichever table now bears the name.
  return reopen(rt, c);
}

void CHECKAPPTS(Runtime& rt) {
  runtime::Operation op(rt, "CHECKAPPTS");
  screen::Screen& s = rt.screen();
  table::Workspace& ws = rt.tables();
  const std::string colour = s.colour_text();
  const screen::CursorShape shape = s.cursor_shape();
  const int row = s.row(), col = s.col();
  const int area = ws.selected();
  toolkit::hide_cursor(rt);
  if (ws.first_free() == 0) rt.fail("No free work area");
  // Selecting area 0 picks the first free one, so the table the caller has open is not disturbed.
  ws.select(0);
  const int mine = ws.selected();

  const std::string mfile = table_name(rt);
  const std::vector<std::string> index = {mfile};
  // The tests run in this order and stop at the first that fails: both files must exist before the
  // table is opened, and it must be open before the day is sought. A failure shows no message here
  // and goes straight to the restoring steps.
  if (rt.env().exists(ws.file_path(mfile, ".dbf")) &&
      rt.env().exists(ws.file_path(mfile, ".ntx")) && rt.use(mfile, index, mine) &&
      seek_day(rt.current_table(), rt.clock().today())) {
    const std::string saved = s.save(10, 24, 15, 57);
    s.set_colours("W/RB");
    toolkit::EXBOX(rt, 10, 24, 14, 55, 5, 0, std::nullopt, true);
    rt.tone(800, 1);
    rt.tone(1000, 1);
    s.set_colours("*W+/RB");
    s.say(11, 26, "You have appointments today!");
    s.set_colours("+W/RB");
    s.say(12, 26, "Press F2 to check calendar,");
    s.say(13, 26, "or any other key to proceed");
    const int k = rt.inkey(std::nullopt);
    s.restore(10, 24, 15, 57, saved);
    if (k == key::kF2) {
      ws.close(mine);
      // Queued before the call, so that the calendar finds the Enter waiting when it reads its
      // keys.
      rt.push_keys({key::kEnter});
      POPDATE(rt, false);
    }
  }
  ws.close(mine);
  // The area, cursor and colours noted at the start are put back whether or not the box was shown.
  ws.select(area);
  s.move_to(row, col);
  s.set_cursor_shape(shape);
  s.set_colours(colour);
}

}  // namespace vortel::calendar
