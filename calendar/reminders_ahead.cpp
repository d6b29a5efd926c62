/*
 * Announces today's timed appointments shortly before they are due, from a callback that the
 * runtime runs while it waits for a key. Starting the reminders installs look() as that callback.
 * A look has refresh() bring the list of today's appointments up to date, then picks the entries
 * inside the lead time and passes their lines to the box that shows them. The list, the table
 * file's last known size and change time, and the keys already announced live in one object that
 * lasts from look to look.
 */
#include "calendar/reminders_ahead.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>

#include "calendar/appointments.h"
#include "platform/core/text.h"
#include "platform/files/env.h"
#include "platform/table/table.h"
#include "platform/table/workspace.h"
#include "toolkit/dialogs.h"

namespace vortel::calendar {
namespace {

constexpr int kMaxLeadMinutes = 24 * 60;
constexpr int kMaxLines = 10;  // more wait for the next look
constexpr int kBoxTop = 8;

// The leading digits of a text, blanks before them passed over; nothing when there are
// no digits.
std::optional<int> leading_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  // The one caller passes at most two characters, so n stays at 99 or less and cannot overflow.
  int n = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    n = n * 10 + (text[i] - '0');
  return n;
}

// Shows the lines in a box over the screen with the bell, waits for a key and puts back
// everything it changed.
void announce(Runtime& rt, const std::vector<std::string>& lines) {
  screen::Screen& s = rt.screen();
  const std::string image = s.save();
  const std::string colours = s.colour_text();
  const int row = s.row(), col = s.col();
  const screen::CursorShape shape = s.cursor_shape();

  int width = static_cast<int>(kRemindFooter.size());
  for (const std::string& line : lines) width = std::max(width, static_cast<int>(line.size()));
  width = std::min(width, screen::kColumns - 8);
  // The box is four columns wider than its text: a border and a blank on either side. On 80
  // columns, the 25-character footer alone gives left 25 and right 53.
  const int left = (screen::kColumns - width - 4) / 2;
  const int right = left + width + 3;
  // One line gives bottom 12: the line on row 9, an empty row 10, the footer on row 11. Ten lines
  // give bottom 21.
  const int bottom = kBoxTop + static_cast<int>(lines.size()) + 3;
  const bool colour = s.colour_display();
  s.set_colours(colour ? "W/RB" : "W/N");
  s.set_cursor_shape(screen::kHiddenCursor);
  toolkit::EXBOX(rt, kBoxTop, left, bottom, right, 2, 0, " ", true);
  s.set_colours(colour ? "+W/RB" : "+W/N");
  int r = kBoxTop + 1;
  for (const std::string& line : lines)
    s.say(r++, left + 2, std::string_view(line).substr(0, static_cast<std::size_t>(width)));
  s.say(bottom - 1, left + 2, kRemindFooter);
  rt.terminal().bell();
  rt.show();
  rt.terminal().read_key(std::nullopt);  // any key; it is not passed on

  s.restore(image);
  s.set_colours(colours);
  s.move_to(row, col);
  s.set_cursor_shape(shape);
}

}  // namespace

int remind_minutes(const char* setting) {
  if (setting == nullptr || *setting == '\0') return kDefaultRemindMinutes;
  const std::string_view text = trim_right(setting);
  // At most four digits get through, so the conversion below cannot overflow.
  if (text.empty() || text.size() > 4) return kDefaultRemindMinutes;
  for (char ch : text)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return kDefaultRemindMinutes;
  const int minutes = std::atoi(std::string(text).c_str());
  // A lead above a day is not cut down to a day: "1440" is kept, while "1441" gives the default.
  return minutes > kMaxLeadMinutes ? kDefaultRemindMinutes : minutes;
}

std::string reminder_line(std::string_view time, std::string_view brief, int minutes) {
  std::string line = std::string(time) + " " + std::string(trim_right(brief)) + " \xc4 ";
  if (minutes <= 0) return line + "now";
  return line + "in " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

std::optional<int> time_of_day(std::string_view time) {
  if (time.size() < 5) return std::nullopt;
  const std::optional<int> hours = leading_number(time.substr(0, 2));
  const std::optional<int> minutes = leading_number(time.substr(3, 2));
  if (!hours && !minutes) return std::nullopt;  // "  :  ": no time given
  // A half left blank counts as zero, so "10:  " is 600, and " 9:30" gives 9 * 60 + 30 = 570.
  const int h = hours.value_or(0), m = minutes.value_or(0);
  if (h > 23 || m > 59) return std::nullopt;
  return h * 60 + m;
}

void RemindersAhead::refresh(Runtime& rt, Date today) {
  const std::string name = table_name(rt);
  const std::string path = rt.tables().file_path(name, ".dbf");
  std::int64_t size = -1, changed = -1;
  {
    auto file = rt.env().open(path, files::OpenMode::kRead);
    if (!file.ok()) {  // no table: nothing to remind of
      today_.clear();
      // With the size back at -1, the first look that finds the file again will read it.
      day_ = today, path_ = path, size_ = changed_ = -1;
      return;
    }
    auto length = (*file)->size();
    auto when = (*file)->modified();
    if (length.ok()) size = static_cast<std::int64_t>(*length);
    if (when.ok()) changed = *when;
  }
  // An unknown size stays at -1 and does not count as unchanged, so the table is then read again.
  if (today == day_ && path == path_ && size == size_ && changed == changed_ && size >= 0) return;

  table::TableSettings settings;
  settings.encoding = rt.set().table.encoding;
  table::Workspace ws(rt.env(), settings);
  ws.set_directory(rt.tables().directory());
  std::vector<Timed> found;
  try {
    // Leaving before the new size and change time are stored makes the next look try again.
    if (!ws.use(name)) return;  // held elsewhere: looked at again next time
    table::Table& t = *ws.current();
    for (t.go_top(); !t.eof(); t.skip(1)) {
      if (t.deleted() || date_of(t) != today) continue;
      const std::string time = t.get("TIME").text();
      const std::optional<int> minute = time_of_day(time);
      if (!minute) continue;
      const std::string brief = t.get("BRIEF").text();
      // The time and description are part of the key, so an appointment that is changed after its
      // reminder can be announced again.
      found.push_back({std::to_string(t.recno()) + "|" + time + "|" + brief, time,
                       std::string(trim_right(brief)), *minute});
    }
    ws.close_all();
  } catch (const std::exception&) {
    return;  // a table that cannot be read now is passed over, as a held one is
  }
  // Time order decides which appointments get a line first when more are due than the box holds.
  std::sort(found.begin(), found.end(),
            [](const Timed& a, const Timed& b) { return a.minute < b.minute; });
  today_ = std::move(found);
  // These values were taken before the table was read, so a change made during the read shows up
  // as a difference at the next look.
  day_ = today, path_ = path, size_ = size, changed_ = changed;
}

void RemindersAhead::look(Runtime& rt) {
  if (lead_ <= 0) return;
  const Date today = rt.clock().today();
  refresh(rt, today);
  const double now = rt.clock().seconds_since_midnight();
  std::vector<std::string> lines;
  for (const Timed& a : today_) {
    // With a lead of 10, at 09:50:30 an appointment at 10:00 is 36000 - 35430 = 570 seconds ahead.
    // That is within 600, and 9.5 rounds up to "in 10 minutes".
    const double ahead = a.minute * 60.0 - now;
    if (ahead < 0 || ahead > lead_ * 60.0) continue;
    const std::string key = dtos(today) + "|" + a.key;
    if (announced_.contains(key)) continue;
    // The test stands before the insert, so an appointment left out of a full box is not marked as
    // announced.
    if (static_cast<int>(lines.size()) == kMaxLines) break;
    announced_.insert(key);
    lines.push_back(reminder_line(a.time, a.brief, static_cast<int>(std::ceil(ahead / 60.0))));
  }
  if (!lines.empty()) announce(rt, lines);
}

void start_reminders_ahead(Runtime& rt, int lead_minutes) {
  if (lead_minutes <= 0) {
    rt.set_while_waiting({}, 0);
    return;
  }
  // The callback shares ownership, which keeps the object alive after this function returns. A
  // second start makes a new object with nothing marked as announced.
  auto reminders = std::make_shared<RemindersAhead>(lead_minutes);
  rt.set_while_waiting([reminders](Runtime& r) { reminders->look(r); }, kRemindEverySeconds);
}

void start_reminders_ahead(Runtime& rt) {
  start_reminders_ahead(rt, remind_minutes(std::getenv(std::string(kRemindSetting).c_str())));
}

}  // namespace vortel::calendar
