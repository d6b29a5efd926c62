// iCalendar for the calendar's table, through libical: VEVENTs read (time zones turned
// into local time, all-day events as appointments without a time, recurring events
// expanded into dated appointments up to their end or the horizon) and written, one per
// appointment.
#include <libical/ical.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>

#include "platform/core/code_page.h"
#include "platform/core/date.h"
#include "platform/core/text.h"
#include "tools/interchange.h"
#include "tools/record_text.h"

namespace vortel::tools {

namespace {

using table::Table;

constexpr std::size_t kMostDatesOfAnEvent = 100000;
// The dates all the rules of one file may add: a few lines of rules must not fill the
// memory with appointments.
constexpr std::size_t kMostRepeatedDates = 200000;
constexpr std::size_t kBriefWidth = 50;

struct ComponentDeleter {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// A date and time of day on the local clock; `timed` false for an all-day date.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  bool timed = false;
  bool operator<(const LocalTime& o) const {
    return std::tie(year, month, day, timed, hour, minute) <
           std::tie(o.year, o.month, o.day, o.timed, o.hour, o.minute);
  }
  bool operator==(const LocalTime& o) const { return !(*this < o) && !(o < *this); }
  Date date() const { return Date::from_ymd(year, month, day).value_or(Date()); }
};

// The zone a property's TZID names: the file's own VTIMEZONE, else libical's built-in one.
icaltimezone* zone_of(icalcomponent* root, icalproperty* prop, std::string* unknown) {
  icalparameter* param = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER);
  if (param == nullptr) return nullptr;
  const char* tzid = icalparameter_get_tzid(param);
  if (tzid == nullptr) return nullptr;
  if (icaltimezone* z = icalcomponent_get_timezone(root, tzid)) return z;
  if (icaltimezone* z = icaltimezone_get_builtin_timezone(tzid)) return z;
  if (icaltimezone* z = icaltimezone_get_builtin_timezone_from_tzid(tzid)) return z;
  *unknown = tzid;
  return nullptr;
}

// `t` on the local clock: a UTC or zoned time converted, a floating time or a date as
// written.
LocalTime to_local(icaltimetype t) {
  LocalTime out;
  if (t.is_date) {
    out.year = t.year, out.month = t.month, out.day = t.day;
    return out;
  }
  out.timed = true;
  if (!icaltime_is_utc(t) && t.zone == nullptr) {
    out.year = t.year, out.month = t.month, out.day = t.day;
    out.hour = t.hour, out.minute = t.minute;
    return out;
  }
  const std::time_t when = icaltime_as_timet_with_zone(t, t.zone);
  std::tm local{};
  localtime_r(&when, &local);
  out.year = local.tm_year + 1900, out.month = local.tm_mon + 1, out.day = local.tm_mday;
  out.hour = local.tm_hour, out.minute = local.tm_min;
  return out;
}

icaltimetype with_zone(icaltimetype t, const icaltimezone* zone) {
  if (zone != nullptr && !t.is_date && !icaltime_is_utc(t)) t.zone = zone;
  return t;
}

std::string property_text(icalcomponent* c, icalproperty_kind kind) {
  icalproperty* p = icalcomponent_get_first_property(c, kind);
  if (p == nullptr) return {};
  const char* v = icalproperty_get_value_as_string(p);
  if (v == nullptr) return {};
  // The value as written, escapes taken out.
  std::string out;
  for (const char* s = v; *s != '\0'; ++s) {
    if (*s == '\\' && s[1] != '\0') {
      ++s;
      out += (*s == 'n' || *s == 'N') ? '\n' : *s;
    } else {
      out += *s;
    }
  }
  return out;
}

std::string errors_of(icalcomponent* c) {
  std::string out;
  for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY)) {
    const char* text = icalproperty_get_xlicerror(p);
    if (!out.empty()) out += "; ";
    out += text != nullptr ? text : "a line libical cannot read";
  }
  return out;
}

// The lines where each VEVENT begins, in file order, so that problems can name them.
std::vector<int> event_lines(std::string_view file) {
  std::vector<int> lines;
  int line = 1;
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = file.find('\n', at);
    if (end == std::string_view::npos) end = file.size();
    std::string_view text = file.substr(at, end - at);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    text = trim(text);
    if (text.size() >= 12 && upper(text) == "BEGIN:VEVENT") lines.push_back(line);
    at = end + 1;
    ++line;
  }
  return lines;
}

// Text that fits `width` bytes of the table's code page, whole characters.
std::string fitting(const Table& t, const std::string& utf8, std::size_t width) {
  auto bytes = t.code_page().from_utf8(utf8);
  if (!bytes) return first_characters(utf8, width);
  if (bytes->size() <= width) return utf8;
  bytes->resize(t.code_page().cut_point(*bytes, width));
  return t.code_page().to_utf8(*bytes);
}

// Whether a rule keeps only some of the times its frequency steps through.
bool restricted(const icalrecurrencetype& r) {
  for (const short* list : {r.by_second, r.by_minute, r.by_hour, r.by_day, r.by_month_day,
                            r.by_year_day, r.by_week_no, r.by_month, r.by_set_pos})
    if (list[0] != ICAL_RECURRENCE_ARRAY_MAX) return true;
  return false;
}

std::string two_digits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string date_text(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

}  // namespace

void read_icalendar(std::string_view file, const Table& t, const ImportOptions& options,
                    std::vector<ImportRow>& rows, ImportFindings& findings) {
  require_fields(t, {"DATE", "TIME", "BRIEF", "COMMENTS"}, "an appointment table");
  std::string_view body = file;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  while (!body.empty() && (body[0] == '\r' || body[0] == '\n' || body[0] == ' ' || body[0] == '\t'))
    body.remove_prefix(1);
  if (body.find('\0') != std::string_view::npos ||
      upper(trim(body.substr(0, std::min<std::size_t>(body.size(), 64))))
              .rfind("BEGIN:VCALENDAR", 0) != 0) {
    findings.problem("line 1", "BEGIN:VCALENDAR expected: this is not an iCalendar file");
    return;
  }
  const std::string text(body);
  ComponentPtr root(icalparser_parse_string(text.c_str()));
  if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) {
    findings.problem("line 1", "the calendar cannot be read");
    return;
  }
  if (std::string e = errors_of(root.get()); !e.empty()) findings.problem("calendar", e);
  const std::vector<int> lines = event_lines(file);
  const LocalTime horizon{
      options.until.year(), options.until.month(), options.until.day(), 23, 59, true};

  // Instances that a component with RECURRENCE-ID replaces: left out of the expansion.
  std::set<std::pair<std::string, LocalTime>> replaced;
  for (icalcomponent* ev = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
       ev != nullptr; ev = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
    icalproperty* rid = icalcomponent_get_first_property(ev, ICAL_RECURRENCEID_PROPERTY);
    if (rid == nullptr) continue;
    std::string unknown;
    const icaltimetype when =
        with_zone(icalproperty_get_recurrenceid(rid), zone_of(root.get(), rid, &unknown));
    replaced.insert({property_text(ev, ICAL_UID_PROPERTY), to_local(when)});
  }

  std::size_t number = 0;
  std::size_t repeated = 0;  // dates the rules added so far
  for (icalcomponent* ev = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
       ev != nullptr; ev = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
    ++number;
    std::string where = "event " + std::to_string(number);
    if (number <= lines.size()) where += " (line " + std::to_string(lines[number - 1]) + ")";
    if (std::string e = errors_of(ev); !e.empty()) {
      findings.problem(where, e);
      continue;
    }
    icalproperty* start_prop = icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY);
    if (start_prop == nullptr) {
      findings.problem(where, "the event has no DTSTART");
      continue;
    }
    std::string unknown;
    const icaltimetype start =
        with_zone(icalproperty_get_dtstart(start_prop), zone_of(root.get(), start_prop, &unknown));
    if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start)) {
      findings.problem(where, "DTSTART is not a date");
      continue;
    }
    if (!unknown.empty())
      findings.note(where,
                    "the time zone \"" + unknown + "\" is not known: its times are taken as local");
    // An all-day event of several days is entered on its first day, and said so.
    if (icalproperty* end_prop = icalcomponent_get_first_property(ev, ICAL_DTEND_PROPERTY);
        end_prop != nullptr && start.is_date) {
      const icaltimetype end = icalproperty_get_dtend(end_prop);
      const Date first = Date::from_ymd(start.year, start.month, start.day).value_or(Date());
      const Date last = Date::from_ymd(end.year, end.month, end.day).value_or(Date());
      const long days = first.is_empty() || last.is_empty() ? 0 : last.julian() - first.julian();
      if (end.is_date && days > 1)
        findings.note(where,
                      "an event of " + std::to_string(days) + " days: entered on its first day");
    }

    // The fields every date of the event gets.
    const std::string summary(trim(property_text(ev, ICAL_SUMMARY_PROPERTY)));
    const std::string description = property_text(ev, ICAL_DESCRIPTION_PROPERTY);
    std::string brief = summary;
    std::string comments = description;
    if (fitting(t, summary, kBriefWidth) != summary) {
      brief = fitting(t, summary, kBriefWidth);
      comments = summary + (description.empty() ? "" : "\n\n" + description);
      findings.note(where, "SUMMARY longer than " + std::to_string(kBriefWidth) +
                               " characters: kept whole in the comments");
    }

    // The dates: DTSTART, the RRULE's, the RDATEs, less the EXDATEs and replaced ones.
    std::vector<LocalTime> dates;
    std::set<LocalTime> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_EXDATE_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(ev, ICAL_EXDATE_PROPERTY)) {
      std::string z;
      excluded.insert(to_local(with_zone(icalproperty_get_exdate(p), zone_of(root.get(), p, &z))));
    }
    const std::string uid = property_text(ev, ICAL_UID_PROPERTY);
    const bool is_override =
        icalcomponent_get_first_property(ev, ICAL_RECURRENCEID_PROPERTY) != nullptr;
    auto add = [&](icaltimetype when) {
      const LocalTime local = to_local(when);
      if (excluded.count(local) > 0) return;
      LocalTime day_only = local;
      day_only.timed = false, day_only.hour = 0, day_only.minute = 0;
      if (local.timed && excluded.count(day_only) > 0) return;
      if (!is_override && replaced.count({uid, local}) > 0) return;
      dates.push_back(local);
    };
    icalproperty* rrule = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY);
    if (rrule == nullptr) {
      add(start);
    } else {
      // The rule is followed no further than the horizon: a rule whose dates are rare or
      // impossible ("every minute of the 31st of April") would otherwise be walked step
      // by step for centuries before the next date is found. Two days' margin keeps the
      // last dates whatever the zone; those past the horizon are passed over below.
      icalrecurrencetype rule = icalproperty_get_rrule(rrule);
      if (rule.freq == ICAL_SECONDLY_RECURRENCE && restricted(rule)) {
        findings.problem(where,
                         "a rule repeating by the second on chosen seconds, minutes, hours or "
                         "days is not followed here (it takes a step for every second)");
        continue;
      }
      icaltimetype bound = icaltime_null_time();
      bound.year = options.until.year(), bound.month = options.until.month(),
      bound.day = options.until.day();
      bound.is_date = start.is_date;
      if (!start.is_date) bound.hour = 23, bound.minute = 59, bound.second = 59;
      bound.zone = start.zone;
      icaltime_adjust(&bound, 2, 0, 0, 0);
      if (icaltime_is_null_time(rule.until) || icaltime_compare(bound, rule.until) < 0)
        rule.until = bound;
      icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
      if (it == nullptr) {
        findings.problem(where, "the RRULE cannot be followed");
        continue;
      }
      std::size_t count = 0;
      bool too_many = false;
      for (icaltimetype next = icalrecur_iterator_next(it); !icaltime_is_null_time(next);
           next = icalrecur_iterator_next(it)) {
        next = with_zone(next, start.zone);
        next.is_date = start.is_date;
        if (horizon < to_local(next)) break;
        if (++count > kMostDatesOfAnEvent) {
          too_many = true;
          break;
        }
        add(next);
      }
      icalrecur_iterator_free(it);
      if (too_many) {
        findings.problem(where, "the event repeats more than " +
                                    std::to_string(kMostDatesOfAnEvent) + " times before " +
                                    date_text(horizon) + " (--until sets the horizon)");
        continue;
      }
      repeated += count;
      if (repeated > kMostRepeatedDates) {
        findings.problem(where, "the events repeat more than " +
                                    std::to_string(kMostRepeatedDates) + " times in all before " +
                                    date_text(horizon) + " (--until sets the horizon)");
        return;
      }
      if (count == 0 && horizon < to_local(start))
        findings.note(where, "the event's dates begin after " + date_text(horizon) +
                                 ": none added (--until sets the horizon)");
      if (count == 0 || !icaltime_is_null_time(icalproperty_get_rrule(rrule).until) ||
          icalproperty_get_rrule(rrule).count > 0) {
        // A rule with an end ends where it says.
      } else {
        findings.note(where, "a rule without an end: dates up to " + date_text(horizon) + " added");
      }
    }
    for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_RDATE_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(ev, ICAL_RDATE_PROPERTY)) {
      const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
      std::string z;
      const icaltimetype when = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
      add(with_zone(when, zone_of(root.get(), p, &z)));
    }
    // The horizon bounds the rules only: a single date, however far ahead, is kept.
    for (const LocalTime& d : dates) {
      if (d.date().is_empty()) {
        findings.problem(where, date_text(d) + " is not a date the table can hold");
        break;
      }
      ImportRow row{where, std::vector<std::optional<std::string>>(
                               static_cast<std::size_t>(t.field_count()))};
      row.values[static_cast<std::size_t>(field_of(t, "DATE"))] = date_text(d);
      row.values[static_cast<std::size_t>(field_of(t, "TIME"))] =
          d.timed ? two_digits(d.hour) + ":" + two_digits(d.minute) : "  :  ";
      row.values[static_cast<std::size_t>(field_of(t, "BRIEF"))] = brief;
      if (!comments.empty())
        row.values[static_cast<std::size_t>(field_of(t, "COMMENTS"))] = comments;
      rows.push_back(std::move(row));
    }
  }
  if (number == 0 && findings.problems.empty())
    findings.problem("calendar", "no events in the file");
}

void write_icalendar(Session& s, Table& t) {
  require_fields(t, {"DATE", "TIME", "BRIEF", "COMMENTS"}, "an appointment table");
  ComponentPtr cal(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//Vortel//vortel-db//EN"));
  const icaltimetype stamp = icaltime_current_time_with_zone(icaltimezone_get_utc_timezone());
  const int date_field = field_of(t, "DATE");
  const int time_field = field_of(t, "TIME");
  for (t.go_top(); !t.eof(); t.skip()) {
    const Date date = t.get(date_field).as_date();
    if (date.is_empty()) {  // an appointment without a day has no place in a calendar
      s.err << "vortel-db: record " << std::to_string(t.recno())
            << " has no date and is left out\n";
      continue;
    }
    icalcomponent* ev = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    // The record number and day identify an appointment: the desk never moves one to
    // another day, so exporting the same record again gives the same UID.
    char uid[64];
    std::snprintf(uid, sizeof uid, "vortel-appt-%u-%04d%02d%02d@vortel", t.recno(), date.year(),
                  date.month(), date.day());
    icalcomponent_add_property(ev, icalproperty_new_uid(uid));
    icalcomponent_add_property(ev, icalproperty_new_dtstamp(stamp));
    const std::string time = t.code_page().to_utf8(t.stored_text(time_field));
    icaltimetype start = icaltime_null_time();
    start.year = date.year(), start.month = date.month(), start.day = date.day();
    if (time.find_first_of("0123456789") == std::string::npos) {
      start.is_date = 1;
      icalproperty* p = icalproperty_new_dtstart(start);
      icalcomponent_add_property(ev, p);
      icaltimetype end = start;
      icaltime_adjust(&end, 1, 0, 0, 0);
      icalcomponent_add_property(ev, icalproperty_new_dtend(end));
    } else {
      start.is_date = 0;
      start.hour = std::atoi(time.substr(0, 2).c_str()) % 24;
      start.minute = time.size() >= 5 ? std::atoi(time.substr(3, 2).c_str()) % 60 : 0;
      icalcomponent_add_property(ev, icalproperty_new_dtstart(start));
    }
    icalcomponent_add_property(
        ev, icalproperty_new_summary(csv_value(t, field_of(t, "BRIEF")).c_str()));
    std::string comments = csv_value(t, field_of(t, "COMMENTS"));
    std::string plain;
    for (char c : comments)
      if (c != '\r') plain += c;
    if (!plain.empty()) icalcomponent_add_property(ev, icalproperty_new_description(plain.c_str()));
    icalcomponent_add_component(cal.get(), ev);
  }
  char* text = icalcomponent_as_ical_string_r(cal.get());
  s.out << text;
  icalmemory_free_buffer(text);
}

}  // namespace vortel::tools
