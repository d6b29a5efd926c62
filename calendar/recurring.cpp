#include "calendar/recurring.h"

#include <algorithm>

#include "calendar/calendar.h"
#include "calendar/dates.h"
#include "calendar/day_list.h"
#include "platform/core/text.h"
#include "platform/input/keys.h"
#include "platform/ui/form.h"
#include "platform/ui/one_key.h"
#include "platform/ui/picker.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"

namespace vortel::calendar {
namespace {

constexpr std::string_view kListColour = "W/RB";
constexpr std::string_view kTitleColour = "+W/RB";

// The ending date's box, wide enough for a four-digit year; the question of a long series
// stands below it.
constexpr int kEndTop = 18, kEndLeft = 49, kEndBottom = 20, kEndRight = 74;
constexpr int kEndRow = 19, kEndColumn = 63;
constexpr int kAskRow = 21;
// The lowest row of the rule list's box: its shadow then takes row 23.
constexpr int kListLowest = 22;
// What the operation covers: the rule list, the ending date's box and their shadows.
constexpr int kSavedLeft = 48, kSavedRight = kEndRight + 2;
// The wait box's bottom border (rows 11 to 13) carries the count.
constexpr int kCountRow = 13;
// Keys are looked at, and the count shown, every this many appointments.
constexpr std::size_t kProgressEvery = 8;

bool is_weekday(Date d) {
  return d.dow() >= 2 && d.dow() <= 6;
}

void put(Runtime& rt, table::Table& t, std::string_view field, const Value& value) {
  Status stored = t.put(field, value);
  if (!stored.ok()) rt.fail(stored.error().describe());
}

// A value of the add form as it stands, typed so far in the field being edited.
std::string as_entered(Runtime& rt, const runtime::Var<std::string>& var) {
  const std::optional<Value> pending = ui::pending_entry(rt, var.name);
  if (pending && pending->is_character()) return pending->text();
  return rt.vars().get(var);
}

// True when the add form's time check accepts `time`: the series carries only a time the
// form itself would store.
bool time_accepted(Runtime& rt, const std::string& time) {
  runtime::Vars& v = rt.vars();
  const std::string kept = v.get(vars::MTIME);
  v.assign(vars::MTIME, time);
  const bool accepted = time_digits(time) && rt.eval_logical(kTimeCheck);
  v.assign(vars::MTIME, kept);
  return accepted;
}

// Appends one appointment of the series; a refused append costs only its date.
void append_one(Runtime& rt, Date day, const std::string& time, const std::string& brief) {
  table::Table& t = rt.current_table();
  if (!t.append_blank()) {
    toolkit::ERR_MSG(rt, std::string(kNotAddedFor) + toolkit::DATEWORD(rt, day));
    return;
  }
  put(rt, t, "DATE", Value::date(day));
  put(rt, t, "TIME", Value::character(time));
  put(rt, t, "BRIEF", Value::character(brief));
  t.commit();
  t.unlock();
}

// Appends the series, showing the count in the wait box. A long one (the user was asked)
// stops at Esc, and other keys typed while it runs are dropped; a short one leaves the
// keys to what comes after it. The number appended (or refused) is returned.
std::size_t append_series(Runtime& rt, const std::vector<Date>& dates, const std::string& time,
                          const std::string& brief) {
  const bool stoppable = dates.size() > kSeriesAsksAbove;
  screen::Screen& s = rt.screen();
  const std::string total = grouped(dates.size());
  std::size_t done = 0;
  for (Date d : dates) {
    append_one(rt, d, time, brief);
    ++done;
    if (done % kProgressEvery != 0 && done != dates.size()) continue;
    const std::string count = " " + grouped(done) + " of " + total + " ";
    const std::string colour = s.colour_text();
    s.set_colours("+GR/N");
    s.say(kCountRow, (screen::kColumns - static_cast<int>(count.size())) / 2, count);
    s.set_colours(colour);
    rt.show();
    bool stop = false;
    while (stoppable && rt.key_waiting())
      if (rt.inkey(0) == key::kEsc) stop = true;
    if (stop) break;
  }
  return done;
}

}  // namespace

std::vector<Rule> offered_rules(Date day) {
  std::vector<Rule> rules = {Rule::kWeekly, Rule::kFortnightly, Rule::kMonthly, Rule::kDaily};
  if (is_weekday(day)) rules.push_back(Rule::kWeekdays);
  rules.push_back(Rule::kYearly);
  if (weekday_in_month(day) <= 4) rules.push_back(Rule::kWeekdayOfMonth);
  if (last_weekday_in_month(day)) rules.push_back(Rule::kLastWeekdayOfMonth);
  return rules;
}

std::vector<std::string> rule_texts(Date day) {
  const std::string weekday = cdow(day);
  // The list is as wide as "Every 31st of the month": the longer rules name the month
  // and the weekday by their first three letters.
  const std::string month_short = cmonth(day).substr(0, 3);
  const std::string weekday_short = weekday.substr(0, 3);
  std::vector<std::string> texts;
  for (Rule rule : offered_rules(day)) {
    switch (rule) {
      case Rule::kWeekly:
        texts.push_back("Every " + weekday);
        break;
      case Rule::kFortnightly:
        texts.push_back("Every other " + weekday);
        break;
      case Rule::kMonthly:
        texts.push_back("Every " + ordinal(day.day()) + " of the month");
        break;
      case Rule::kDaily:
        texts.push_back("Every day");
        break;
      case Rule::kWeekdays:
        texts.push_back("Every weekday");
        break;
      case Rule::kYearly:
        texts.push_back("Every year on " + month_short + " " + std::to_string(day.day()));
        break;
      case Rule::kWeekdayOfMonth:
        texts.push_back("The " + ordinal(weekday_in_month(day)) + " " + weekday_short +
                        " each month");
        break;
      case Rule::kLastWeekdayOfMonth:
        texts.push_back("The last " + weekday_short + " each month");
        break;
    }
  }
  return texts;
}

std::vector<Date> series_dates(Date first, Date last, Rule rule) {
  std::vector<Date> dates;
  if (first.is_empty()) return dates;
  const int first_month = first.year() * 12 + (first.month() - 1);
  const int week = weekday_in_month(first);
  Date d = first;
  for (int n = 1; !d.is_empty() && d <= last; ++n) {
    dates.push_back(d);
    switch (rule) {
      case Rule::kWeekly:
        d = d.plus_days(7);
        break;
      case Rule::kFortnightly:
        d = d.plus_days(14);
        break;
      case Rule::kMonthly:
        d = months_away(first, n);  // from the first day's number, never the last date
        break;
      case Rule::kDaily:
        d = d.plus_days(1);
        break;
      case Rule::kWeekdays:
        d = d.plus_days(d.dow() == 6 ? 3 : 1);
        break;
      case Rule::kYearly:
        d = months_away(first, 12 * n);  // February 29 falls on the 28th in other years
        break;
      case Rule::kWeekdayOfMonth:
      case Rule::kLastWeekdayOfMonth:
        // The n-th month after the first's; a month without a fifth such day is passed
        // over, and the years end at 9999.
        d = Date::empty();
        while (d.is_empty() && (first_month + n) / 12 <= 9999) {
          d = weekday_of_month((first_month + n) / 12, (first_month + n) % 12 + 1, first.dow(),
                               rule == Rule::kLastWeekdayOfMonth ? 0 : week);
          if (d.is_empty()) ++n;
        }
        break;
    }
  }
  return dates;
}

void RECURRING(Runtime& rt) {
  runtime::Operation op(rt, "RECURRING");
  Session& c = session(rt);
  screen::Screen& s = rt.screen();
  const std::optional<runtime::OperationRef> kept = rt.hot_keys().unbind(key::kAltR);
  const Date tdate = c.tdate;
  const std::string mtime = time_filled(as_entered(rt, vars::MTIME));
  const std::string mbrief = as_entered(rt, vars::MBRIEF);
  if (!time_accepted(rt, mtime)) {
    // The entry goes on in its time field, which keeps it until the time is put right.
    toolkit::ERR_MSG(rt, kInvalidTime);
    rt.hot_keys().restore(key::kAltR, kept ? kept : runtime::OperationRef("RECURRING"));
    return;
  }
  const std::vector<Rule> offered = offered_rules(tdate);
  const std::vector<std::string> rules = rule_texts(tdate);
  const int elements = static_cast<int>(rules.size());

  // The list stands at row 16 while it fits with its shadow above the bottom rows; a longer
  // one grows upwards.
  const int top = std::min(16, kListLowest - 1 - elements);
  const int saved_bottom = std::max(top + 2 + elements, kAskRow);
  const std::string saved = s.save(top, kSavedLeft, saved_bottom, kSavedRight);
  const std::string colour = s.colour_text();
  s.set_colours(kListColour);
  toolkit::EXBOX(rt, top, 48, top + 1 + elements, 72, 2, 0, std::nullopt, true);
  s.set_colours(kTitleColour);
  s.say(top, 50, kRecurringTitle);
  const int sel = ui::pick(rt, ui::Rect{top + 1, 49, top + elements, 71}, rules);

  if (sel > 0) {
    // The form's own entry is not stored: the series holds it.
    rt.request_clear_gets();
    runtime::Vars& v = rt.vars();
    s.set_colours(c.plain);
    toolkit::EXBOX(rt, kEndTop, kEndLeft, kEndBottom, kEndRight, 2, 0, std::nullopt, true);
    s.set_colours(c.enhanced);
    s.say(kEndRow, 50, "Ending date:");
    v.set_private(vars::ENDDATE, tdate);
    // The date is taken on Enter or Ctrl-W, its two-digit year read around the selected
    // day; a series longer than a year asks first, and No goes back to the date.
    std::vector<Date> dates;
    for (;;) {
      const ui::ReadOutcome read = ui::read_field(
          rt, ui::FieldSpec(kEndRow, kEndColumn,
                            ui::Target::variable(std::string(vars::ENDDATE.name)), "@D")
                  .with_valid("enddate>=tdate")
                  .with_refusal(std::string(kEndBeforeStart))
                  .with_century_of(tdate)
                  .with_confirm());
      if (read.end == ui::ReadEnd::kEscape) v.assign(vars::ENDDATE, tdate);
      dates = series_dates(tdate, v.get(vars::ENDDATE), offered[static_cast<std::size_t>(sel - 1)]);
      if (dates.size() <= kSeriesAsksAbove) break;
      s.set_colours(c.enhanced);
      if (ui::ask_on_row(rt, kAskRow, kEndLeft,
                         "Add " + grouped(dates.size()) + " appointments (Y/N)"))
        break;
    }
    toolkit::hide_cursor(rt);

    toolkit::WAITON(rt, kAddingSeries);
    std::size_t added = 0;
    {
      table::Table::Batch batch(rt.current_table());  // one lock and one commit
      added = append_series(rt, dates, mtime, mbrief);
      batch.commit();
    }
    c.redraw = true;
    toolkit::WAITOFF(rt);
    if (added < dates.size())
      toolkit::ERR_MSG(rt, "Stopped: " + grouped(added) + " of " + grouped(dates.size()) +
                               " appointments added");
    rt.push_keys({key::kEsc});
  }

  rt.hot_keys().restore(key::kAltR, kept ? kept : runtime::OperationRef("RECURRING"));
  s.set_colours(colour);
  s.restore(top, kSavedLeft, saved_bottom, kSavedRight, saved);
}

}  // namespace vortel::calendar
