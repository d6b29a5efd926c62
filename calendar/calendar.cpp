#include "calendar/calendar.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <string>

#include "calendar/appointments.h"
#include "calendar/dates.h"
#include "calendar/day_list.h"
#include "calendar/go_to.h"
#include "calendar/upkeep.h"
#include "platform/input/keys.h"
#include "platform/screen/colour.h"
#include "platform/table/workspace.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"
#include "toolkit/pop_up.h"
#include "toolkit/table_making.h"

namespace vortel::calendar {
namespace {

using screen::parse_pair;

constexpr std::string_view kCalendarOperation = "POPDATE";
constexpr int kDefaultDateKey = key::kF8;

// Row and column of the grid's first week row and of its Sunday column.
constexpr int kFirstWeekRow = 8;
constexpr int kSundayColumn = 9;
constexpr int kSaturdayColumn = 33;

struct OptionLine {
  int row;
  std::string_view key;
  std::string_view text;
};
constexpr OptionLine kOptions[] = {
    {6, "\x1b", "back one day"},        {7, "\x1a", "forward one day"},
    {8, "\x18", "back one week"},       {9, "\x19", "forward one week"},
    {10, "PgUp", "back one month"},     {11, "PgDn", "forward one month"},
    {12, "Home", "first day of month"}, {13, "End", "last day of month"},
    {14, "Esc", "exit calendar"},       {15, "Enter", "view daily appts"},
    {16, "F2", "print daily appts"},    {17, "F3", "delete daily appts"},
    {18, "F4", "delete appt range"},    {19, "F5", "pack appts file"},
};

screen::Attribute attribute(std::string_view pair) {
  return parse_pair(pair, 0x07);
}

std::string repeat(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

// One line of the grid: the left end, three fill characters per day with `between`
// between days, and the right end.
std::string grid_line(char left, char fill, char between, char right) {
  // The result is 29 characters wide: two ends, seven days of three and six separators. Printed at
  // column 7 it reaches column 35, the right edge of the box.
  std::string line(1, left);
  for (int day = 0; day < 7; ++day) {
    if (day > 0) line += between;
    line += repeat(fill, 3);
  }
  line += right;
  return line;
}

void draw_empty_grid(Runtime& rt) {
  screen::Screen& s = rt.screen();
  namespace line = screen::line;
  s.say(5, 7, line::kDoubleTeeRight + repeat(line::kDoubleAcross, 27) + line::kDoubleTeeLeft);
  s.say(6, 9, "S   M   T   W   T   F   S");
  s.say(7, 7,
        grid_line(line::kDoubleTeeRight, line::kDoubleAcross, line::kDoubleTeeDownSingle,
                  line::kDoubleTeeLeft));
  std::string days = "   ";
  for (int i = 0; i < 6; ++i) days += std::string(1, line::kSingleDown) + "   ";
  for (int row = 8; row <= 20; row += 2) s.say(row, 8, days);
  for (int row = 9; row <= 19; row += 2)
    s.say(row, 7,
          grid_line(line::kDoubleSideTeeRight, line::kSingleAcross, line::kSingleCross,
                    line::kDoubleSideTeeLeft));
  s.say(21, 7,
        grid_line(line::kDoubleBottomLeft, line::kDoubleAcross, line::kDoubleTeeUpSingle,
                  line::kDoubleBottomRight));
}

// Pads to two characters, so that each number fills the same two columns of its cell and
// overwrites whatever stood there.
std::string day_number(Date d) {
  std::string n = std::to_string(d.day());
  return n.size() < 2 ? " " + n : n;
}

Date first_of_month(Date d) {
  return *Date::from_ymd(d.year(), d.month(), 1);
}

bool same_month(Date a, Date b) {
  return a.year() == b.year() && a.month() == b.month();
}

void draw_start_screen(Runtime& rt, Session& c) {
  screen::Screen& s = rt.screen();
  s.set_colours(c.plain);
  toolkit::EXBOX(rt, 3, 7, 21, 35, 4, 0, std::nullopt, true);
  toolkit::EXBOX(rt, 3, 45, 21, 72, 4, 0, std::nullopt, true);
  s.set_colours(c.enhanced);
  s.say(4, 50, "CALENDAR OPTIONS");
  s.set_colours(c.plain);
  for (const OptionLine& line : kOptions) {
    s.say_attr(line.row, 47, line.key, attribute(kMarked));
    s.say(line.row, 53, line.text);
  }
  s.say_attr(kGoToOptionRow, 47, kGoToKeys, attribute(kMarked));
  s.say(kGoToOptionRow, 53, kGoToWords);
}

// Repaints after a key: the whole grid when the month changed or a redraw was asked for,
// else the cell left and the new current cell.
void repaint(Runtime& rt, Session& c, int row, int col) {
  // A change of month moves every number, and a redraw request means the marks may be stale; both
  // need the full paint, which also sets mrow and mcol itself, so `row` and `col` are not used
  // then.
  if (!same_month(c.tdate, c.mdate) || c.redraw) {
    CALENDBOX(rt);
    return;
  }
  table::Table& t = rt.current_table();
  screen::Screen& s = rt.screen();
  // The day being left is looked up again rather than remembered, because its cell must go back to
  // the marked or the ordinary colour. Both lookups move the table's position.
  const bool left_marked = day_has_appointment(t, c.tdate);
  s.say_attr(c.mrow, c.mcol, day_number(c.tdate),
             left_marked ? attribute(kMarked) : attribute(c.enhanced));
  const bool marked = day_has_appointment(t, c.mdate);
  s.say_attr(row, col, day_number(c.mdate),
             marked ? attribute(kMarkedCurrent) : attribute(c.blinking));
  c.mrow = row;
  c.mcol = col;
}

// The key loop; returns when the user leaves the calendar (or its table is lost).
void key_loop(Runtime& rt, Session& c) {
  for (;;) {
    c.redraw = false;
    const int k = rt.inkey(std::nullopt);
    set_tdate(rt, c, c.mdate);
    int row = c.mrow, col = c.mcol;
    switch (k) {
      case key::kLeft:
        c.mdate = c.mdate.plus_days(-1);
        if (c.mdate.dow() == 7)
          row -= 2, col = kSaturdayColumn;
        else
          col -= 4;
        break;
      case key::kRight:
        c.mdate = c.mdate.plus_days(1);
        if (c.mdate.dow() == 1)
          row += 2, col = kSundayColumn;
        else
          col += 4;
        break;
      case key::kUp:
        c.mdate = c.mdate.plus_days(-7);
        row -= 2;
        break;
      case key::kDown:
        c.mdate = c.mdate.plus_days(7);
        row += 2;
        break;
      case key::kPgUp:
        c.mdate = PREVMONTH(c.mdate);
        break;
      case key::kPgDn:
        c.mdate = NEXTMONTH(c.mdate);
        break;
      case key::kHome:
        c.mdate = first_of_month(c.mdate);
        row = c.frow, col = c.fcol;
        break;
      case key::kEnd:
        c.mdate = *Date::from_ymd(c.mdate.year(), c.mdate.month(), c.lastday);
        row = c.lrow, col = c.lcol;
        break;
      // A failure in one of these ends only it: the calendar stays open.
      case key::kEnter:
        toolkit::run_action(rt, [&] { VIEWAPPTS(rt); });
        toolkit::hide_cursor(rt);
        break;
      case key::kF2:
        toolkit::run_action(rt, [&] { print_day(rt); });
        break;
      case key::kF3:
        toolkit::run_action(rt, [&] { delete_day(rt); });
        break;
      case key::kF4:
        toolkit::run_action(rt, [&] { delete_range(rt); });
        break;
      case key::kF5: {
        // A pack that failed part way leaves the table to the next open to finish or undo:
        // the calendar closes.
        bool go_on = true;
        if (!toolkit::run_action(rt, [&] { go_on = pack_table(rt); }) || !go_on) return;
        break;
      }
      case 'T':
      case 't':
        c.mdate = rt.clock().today();
        c.redraw = true;  // drawn anew as after a month step
        break;
      case 'G':
      case 'g':
        if (std::optional<Date> d = ask_go_to(rt, c)) {
          c.mdate = *d;
          c.redraw = true;
          break;
        }
        continue;
      case key::kEsc:
        return;
      default:
        continue;  // nothing to do, nothing to repaint
    }
    if (c.mdate.is_empty()) {  // past the years a date can hold: the cursor stays
      c.mdate = c.tdate;
      row = c.mrow, col = c.mcol;
    }
    repaint(rt, c, row, col);
  }
}

// The calendar's table: closed when the calendar closes; on any other way out (a failure)
// let go without a word, the failure being what the user must see.
class CalendarTable {
 public:
  explicit CalendarTable(Runtime& rt) : rt_(rt) {}
  ~CalendarTable() {
    if (opened_ == 0) return;
    try {
      rt_.tables().close(opened_);
    } catch (...) {
    }
  }
  CalendarTable(const CalendarTable&) = delete;
  CalendarTable& operator=(const CalendarTable&) = delete;

  void opened(int area) { opened_ = area; }
  // Closes the calendar's table, reporting a failure to write it as any failure is.
  void close() {
    if (opened_ == 0) return;
    const int area = opened_;
    opened_ = 0;
    rt_.guarded([&] { rt_.tables().close(area); });
  }

 private:
  Runtime& rt_;
  int opened_ = 0;
};

}  // namespace

Date NEXTMONTH(Date d) {
  return months_away(d, 1);
}

Date PREVMONTH(Date d) {
  return months_away(d, -1);
}

std::string ordinal(int day) {
  std::string suffix = "th";
  const int last = day % 10;
  // The suffix is cut from the packed text by last digit: 23 has last digit 3, offset 4, giving
  // "rd". The ranges keep 11, 12 and 13 on "th".
  if (!((day >= 4 && day <= 20) || (day >= 24 && day <= 30)) && last >= 1 && last <= 3)
    suffix = std::string("stndrd").substr(static_cast<std::size_t>(2 * (last - 1)), 2);
  return std::to_string(day) + suffix;
}

std::string CONVDATE(Runtime& rt) {
  return ordinal(session(rt).tdate.day());
}

void CALENDBOX(Runtime& rt) {
  Session& c = session(rt);
  screen::Screen& s = rt.screen();
  s.set_colours(c.plain);
  if (c.firstloop) {
    draw_empty_grid(rt);
    c.calendscrn = s.save(3, 7, 22, 37);
    c.firstloop = false;
  } else {
    s.restore(3, 7, 22, 37, c.calendscrn);
  }
  // The year in its four digits, so that the first centuries read as years (JANUARY 0001).
  std::string heading = month_name(c.mdate.month()) + " " + dtos(c.mdate).substr(0, 4);
  for (char& ch : heading) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string pad = repeat(' ', std::max(0, (14 - static_cast<int>(heading.size())) / 2));
  s.say_attr(4, 15, pad + heading + pad, attribute(c.enhanced));

  table::Table& t = rt.current_table();
  const Date first = first_of_month(c.mdate);
  const int lastday = days_in_month(first.year(), first.month());
  int row = kFirstWeekRow;
  for (Date d = first; !d.is_empty(); d = d.plus_days(1)) {
    const int weekday = d.dow() - 1;
    if (weekday == 0 && d != first) row += 2;
    if (row > 21) break;
    const int col = kSundayColumn + 4 * weekday;
    const bool marked = day_has_appointment(t, d);
    std::string_view colour;
    if (marked)
      colour = d == c.mdate ? kMarkedCurrent : kMarked;
    else if (same_month(d, first))
      colour = d == c.mdate ? c.blinking : c.enhanced;
    else
      colour = c.plain;
    s.say_attr(row, col, day_number(d), attribute(colour));
    if (d == first) c.frow = row, c.fcol = col;
    if (same_month(d, first) && d.day() == lastday) c.lrow = row, c.lcol = col, c.lastday = lastday;
    if (d == c.mdate) c.mrow = row, c.mcol = col;
  }
  s.set_colours(c.plain);
}

void POPDATE(Runtime& rt, bool by_hot_key) {
  runtime::Operation op(rt, kCalendarOperation);
  toolkit::PopUp kept(rt);
  CalendarTable table(rt);
  Session c;
  OpenSession open(rt, c);
  c.oldcolor = kept.colour_text();
  toolkit::hide_cursor(rt);
  const bool colour = rt.screen().colour_display();
  c.plain = colour ? "W/B" : "W/N";
  c.enhanced = colour ? "+W/B" : "+W/N";
  c.blinking = colour ? "+W*/B" : "+W*/N";
  c.mdate = rt.clock().today();
  c.firstloop = true;
  rt.vars().set_private(vars::TDATE, c.mdate);
  c.tdate = c.mdate;

  if (by_hot_key) kept.take_key(rt.vars().get_or(vars::DATEKEY, kDefaultDateKey));
  c.mfile = table_name(rt);
  if (!open_table(rt, c.mfile)) return;
  c.area = rt.tables().selected();
  table.opened(c.area);
  // What a pack stopped part way left (its table open, any unfinished move is done).
  toolkit::remove_leftovers(rt, kDefinitions);

  draw_start_screen(rt, c);
  CALENDBOX(rt);
  key_loop(rt, c);
  table.close();
}

}  // namespace vortel::calendar
