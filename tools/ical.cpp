// iCalendar for the calendar's table, through libical: VEVENTs read (time zones turned
// into local time, all-day events as appointments without a time, recurring events
// expanded into dated appointments up to their end or the horizon) and written, one per
// appointment.
#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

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
// The appointments one file may make, every day of every date of every event.
constexpr std::size_t kMostAppointments = 400000;
constexpr auto kBriefWidth = static_cast<std::size_t>(table::kBriefWidth);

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

// A wall-clock time as seconds since 1970 as if it were UTC.
std::int64_t wall_seconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
  tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second;
  return static_cast<std::int64_t>(timegm(&tm));
}

// The instant a wall-clock time stands for in a zone whose UTC offset at an instant
// `offset_at` gives, as RFC 5545 (3.3.5) has it: a time that occurs twice (the hour the
// clocks go back) is its first occurrence; a time that never occurs (the hour they go
// forward) is taken with the offset before the change.
template <class OffsetAt>
std::time_t instant_of(std::int64_t wall, OffsetAt offset_at) {
  const long before = offset_at(wall - 86400);
  const long after = offset_at(wall + 86400);
  std::optional<std::int64_t> first;
  for (long offset : {before, after}) {
    const std::int64_t utc = wall - offset;
    if (offset_at(utc) == offset && (!first || utc < *first)) first = utc;
  }
  return static_cast<std::time_t>(first ? *first : wall - before);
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
  std::time_t when = 0;
  if (icaltime_is_utc(t)) {
    when = icaltime_as_timet_with_zone(t, t.zone);
  } else {
    // A time of a zone: its offset is the zone's at the instant it stands for.
    icaltimezone* zone = const_cast<icaltimezone*>(t.zone);
    when = instant_of(wall_seconds(t.year, t.month, t.day, t.hour, t.minute, t.second),
                      [zone](std::int64_t instant) {
                        icaltimetype u = icaltime_from_timet_with_zone(
                            static_cast<std::time_t>(instant), 0, icaltimezone_get_utc_timezone());
                        return static_cast<long>(
                            icaltimezone_get_utc_offset_of_utc_time(zone, &u, nullptr));
                      });
  }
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

// How often a reading of the whole calendar says it has moved on (ImportOptions).
constexpr int kLinesBetweenMoves = 1 << 16;
constexpr std::size_t kEventsBetweenMoves = 1024;

// Whether the text holds a 0 byte, looked for a piece at a time.
bool holds_zero_byte(std::string_view text, const std::function<void()>& moved_on) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    if (text.substr(at, kPiece).find('\0') != std::string_view::npos) return true;
    if (moved_on) moved_on();
  }
  return false;
}

// The lines where each VEVENT begins, in file order, so that problems can name them.
std::vector<int> event_lines(std::string_view file, const std::function<void()>& moved_on) {
  std::vector<int> lines;
  int line = 1;
  std::size_t at = 0;
  while (at < file.size()) {
    if (moved_on && line % kLinesBetweenMoves == 0) moved_on();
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

namespace {

// The file's content lines unfolded, with the properties of no value left out: RFC 5545
// allows an empty text value (Google writes "DESCRIPTION:" and "LOCATION:" on every event,
// Outlook an empty X-ALT-DESC), which libical refuses, and a property of no value says
// nothing. Line ends of CR LF, LF and CR CR LF are all read.
std::string without_empty_properties(std::string_view body) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < body.size()) {
    std::size_t end = body.find('\n', at);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(at, end - at);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t'))
      lines.back() += line.substr(1);
    else
      lines.emplace_back(line);
  }
  std::string out;
  out.reserve(body.size());
  for (const std::string& line : lines) {
    bool quoted = false;
    std::size_t colon = std::string::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == ':' && !quoted) {
        colon = i;
        break;
      }
    }
    if (colon != std::string::npos && trim(std::string_view(line).substr(colon + 1)).empty()) {
      const std::string name = upper(line.substr(0, std::min(colon, line.find(';'))));
      if (name != "BEGIN" && name != "END") continue;
    }
    out += line;
    out += "\r\n";
  }
  return out;
}

// One date of a series as the record's RECURRENCE-ID keeps it: local time, as RFC 5545
// writes a floating one ("20240105T100000"), or the date alone ("20240105").
std::string recurrence_text(const LocalTime& t) {
  char buf[32];
  if (t.timed)
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d00", t.year, t.month, t.day, t.hour,
                  t.minute);
  else
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
  return buf;
}

std::optional<LocalTime> parse_recurrence(std::string_view s) {
  auto number = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return -1;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  LocalTime t;
  if (s.size() != 8 && !(s.size() == 15 && s[8] == 'T')) return std::nullopt;
  t.year = number(0, 4), t.month = number(4, 2), t.day = number(6, 2);
  if (s.size() == 15) {
    t.timed = true;
    t.hour = number(9, 2), t.minute = number(11, 2);
  }
  if (t.year < 0 || t.month < 0 || t.day < 0 || t.hour < 0 || t.minute < 0) return std::nullopt;
  if (t.date().is_empty() || t.hour > 23 || t.minute > 59) return std::nullopt;
  return t;
}

// A time on the local clock in UTC (a time in the gap or fold of a change of the clocks as
// instant_of() takes it).
icaltimetype utc_of(const LocalTime& t) {
  const std::time_t when =
      instant_of(wall_seconds(t.year, t.month, t.day, t.hour, t.minute, 0), [](std::int64_t i) {
        const std::time_t instant = static_cast<std::time_t>(i);
        std::tm local{};
        localtime_r(&instant, &local);
        return static_cast<long>(local.tm_gmtoff);
      });
  return icaltime_from_timet_with_zone(when, 0, icaltimezone_get_utc_timezone());
}

// The first line of a text and whether there was more.
std::string first_line(const std::string& text, bool* more) {
  const std::size_t end = text.find_first_of("\r\n");
  *more = end != std::string::npos;
  return end == std::string::npos ? text : std::string(trim_right(text.substr(0, end)));
}

// The calendar's pieces as the file gives them, found without building its tree.
struct CalendarPieces {
  // BEGIN:VCALENDAR, the calendar's own properties and its VTIMEZONEs, END:VCALENDAR.
  std::string head;
  // Where each VEVENT's text lies in the file, in file order.
  std::vector<std::pair<std::size_t, std::size_t>> events;
};

// Splits the calendar into its head and its events, by the BEGIN and END lines of its
// components. False for a file of more than one calendar.
bool split_calendar(std::string_view body, CalendarPieces& pieces,
                    const std::function<void()>& moved_on) {
  int depth = 0;
  bool ended = false;
  bool in_event = false, in_zone = false;
  std::size_t component_from = 0;
  std::string logical;
  auto add_to_head = [&pieces](std::string_view raw) {
    pieces.head += raw;
    if (raw.empty() || raw.back() != '\n') pieces.head += "\r\n";
  };
  auto next_physical = [&body](std::size_t& at) {
    std::size_t end = body.find('\n', at);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(at, end - at);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = std::min(end + 1, body.size());
    return line;
  };
  std::size_t at = 0;
  std::size_t lines = 0;
  while (at < body.size()) {
    if (moved_on && ++lines % kLinesBetweenMoves == 0) moved_on();
    const std::size_t from = at;
    logical.assign(next_physical(at));
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t'))
      logical += next_physical(at).substr(1);
    const std::string_view raw = body.substr(from, at - from);
    const std::string_view line = trim(logical);
    const std::size_t colon = line.find(':');
    std::string name, value;
    if (colon != std::string_view::npos && colon <= 5) {
      name = upper(trim(line.substr(0, colon)));
      value = upper(trim(line.substr(colon + 1)));
    }
    if (name == "BEGIN") {
      if (depth == 0) {
        if (ended) return false;
        add_to_head(raw);
      } else if (depth == 1) {
        component_from = from;
        in_event = value == "VEVENT";
        in_zone = value == "VTIMEZONE";
      }
      ++depth;
    } else if (name == "END" && depth > 0) {
      --depth;
      if (depth == 1) {
        if (in_event) pieces.events.emplace_back(component_from, at);
        if (in_zone) add_to_head(body.substr(component_from, at - component_from));
        in_event = in_zone = false;
      } else if (depth == 0) {
        ended = true;
        add_to_head(raw);
      }
    } else if (depth == 1) {
      add_to_head(raw);
    }
  }
  // A component the file leaves open is read as far as it goes.
  if (depth >= 2 && in_event) pieces.events.emplace_back(component_from, body.size());
  if (depth >= 2 && in_zone) add_to_head(body.substr(component_from));
  return true;
}

// Whether an event's unfolded text has a RECURRENCE-ID (in any case).
bool mentions_recurrence_id(std::string_view text) {
  constexpr std::string_view kName = "RECURRENCE-ID";
  return std::search(text.begin(), text.end(), kName.begin(), kName.end(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         }) != text.end();
}

// An event parsed on its own and placed in the calendar while it is read, so that its
// times find the calendar's time zones as they do in the whole calendar.
class AttachedEvent {
 public:
  AttachedEvent(icalcomponent* calendar, icalcomponent* event)
      : calendar_(calendar), event_(event) {
    if (event_ != nullptr && icalcomponent_isa(event_) != ICAL_VEVENT_COMPONENT) {
      icalcomponent_free(event_);
      event_ = nullptr;
    }
    if (event_ != nullptr) icalcomponent_add_component(calendar_, event_);
  }
  AttachedEvent(const AttachedEvent&) = delete;
  AttachedEvent& operator=(const AttachedEvent&) = delete;
  ~AttachedEvent() {
    if (event_ == nullptr) return;
    icalcomponent_remove_component(calendar_, event_);
    icalcomponent_free(event_);
  }
  icalcomponent* get() const { return event_; }
  // The event taken out of the calendar, kept by the caller.
  ComponentPtr release() {
    icalcomponent_remove_component(calendar_, event_);
    return ComponentPtr(std::exchange(event_, nullptr));
  }

 private:
  icalcomponent* calendar_;
  icalcomponent* event_;
};

constexpr std::string_view kDayMark = "#day";

}  // namespace

void read_icalendar(std::string_view file, const Table& t, const ImportOptions& options,
                    std::vector<ImportRow>& rows, ImportFindings& findings) {
  stream_icalendar(file, t, options, [&rows](ImportRow&& row) { rows.push_back(std::move(row)); },
                   findings);
}

void stream_icalendar(std::string_view file, const Table& t, const ImportOptions& options,
                      const RowSink& sink, ImportFindings& findings) {
  require_fields(t, table::kAppointmentFields, "an appointment table");
  std::size_t made = 0;  // the appointments handed on so far
  // An event that cannot be read refuses the file, or with --skip-bad is left out and named.
  auto bad_event = [&findings, &options](const std::string& where, const std::string& why) {
    if (options.skip_bad)
      findings.note(where, why + ": the event is left out");
    else
      findings.problem(where, why);
  };
  std::string_view body = file;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  while (!body.empty() && (body[0] == '\r' || body[0] == '\n' || body[0] == ' ' || body[0] == '\t'))
    body.remove_prefix(1);
  if (holds_zero_byte(body, options.moved_on) ||
      upper(trim(body.substr(0, std::min<std::size_t>(body.size(), 64))))
              .rfind("BEGIN:VCALENDAR", 0) != 0) {
    findings.problem("line 1", "BEGIN:VCALENDAR expected: this is not an iCalendar file");
    return;
  }
  // The calendar is read one VEVENT at a time, each beside the calendar's own properties
  // and VTIMEZONEs: the tree of a whole large calendar would take many times the file's
  // size.
  CalendarPieces pieces;
  if (!split_calendar(body, pieces, options.moved_on)) {
    findings.problem("line 1", "the calendar cannot be read");
    return;
  }
  const std::string text = without_empty_properties(pieces.head);
  ComponentPtr root(icalparser_parse_string(text.c_str()));
  if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) {
    findings.problem("line 1", "the calendar cannot be read");
    return;
  }
  if (std::string e = errors_of(root.get()); !e.empty()) findings.problem("calendar", e);
  const std::vector<int> lines = event_lines(file, options.moved_on);
  const LocalTime horizon{
      options.until.year(), options.until.month(), options.until.day(), 23, 59, true};
  // One event parsed and placed in the calendar (where its times find their zones) for as
  // long as it is read.
  auto event_text = [&](std::size_t i) {
    const auto [from, to] = pieces.events[i];
    return without_empty_properties(body.substr(from, to - from));
  };
  auto parsed = [&root](const std::string& text) {
    return AttachedEvent(root.get(), icalparser_parse_string(text.c_str()));
  };

  // Dates of a series that a component of their own (RECURRENCE-ID) replaces or cancels:
  // left out of the series.
  std::set<std::pair<std::string, LocalTime>> replaced;
  struct Future {
    LocalTime from;       // the first date changed
    std::int64_t shift;   // seconds the dates move by
    icalcomponent* with;  // the texts they take
    bool cancelled;
  };
  std::map<std::string, std::vector<Future>> futures;
  std::vector<ComponentPtr> future_events;  // the components the futures take their texts from
  for (std::size_t i = 0; i < pieces.events.size(); ++i) {
    if (options.moved_on && i % kEventsBetweenMoves == kEventsBetweenMoves - 1) options.moved_on();
    const std::string ev_text = event_text(i);
    if (!mentions_recurrence_id(ev_text)) continue;
    AttachedEvent attached = parsed(ev_text);
    icalcomponent* ev = attached.get();
    if (ev == nullptr) continue;
    icalproperty* rid = icalcomponent_get_first_property(ev, ICAL_RECURRENCEID_PROPERTY);
    if (rid == nullptr) continue;
    std::string unknown;
    const icaltimetype when =
        with_zone(icalproperty_get_recurrenceid(rid), zone_of(root.get(), rid, &unknown));
    replaced.insert({property_text(ev, ICAL_UID_PROPERTY), to_local(when)});
    // RANGE=THISANDFUTURE: the change holds for the dates after this one too.
    icalparameter* range = icalproperty_get_first_parameter(rid, ICAL_RANGE_PARAMETER);
    icalproperty* moved = icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY);
    if (range == nullptr || icalparameter_get_range(range) != ICAL_RANGE_THISANDFUTURE) continue;
    const LocalTime from_date = to_local(when);
    std::int64_t shift = 0;
    if (moved != nullptr) {
      std::string z;
      const LocalTime to_date = to_local(
          with_zone(icalproperty_get_dtstart(moved), zone_of(root.get(), moved, &z)));
      shift = wall_seconds(to_date.year, to_date.month, to_date.day, to_date.hour, to_date.minute,
                           0) -
              wall_seconds(from_date.year, from_date.month, from_date.day, from_date.hour,
                           from_date.minute, 0);
    }
    icalproperty* st = icalcomponent_get_first_property(ev, ICAL_STATUS_PROPERTY);
    futures[property_text(ev, ICAL_UID_PROPERTY)].push_back(
        {from_date, shift, ev,
         st != nullptr && icalproperty_get_status(st) == ICAL_STATUS_CANCELLED});
    future_events.push_back(attached.release());
  }

  std::size_t number = 0;
  std::size_t repeated = 0;  // dates the rules added so far
  for (std::size_t i = 0; i < pieces.events.size(); ++i) {
    const AttachedEvent attached = parsed(event_text(i));
    icalcomponent* ev = attached.get();
    if (ev == nullptr) continue;
    ++number;
    std::string where = "event " + std::to_string(number);
    if (number <= lines.size()) where += " (line " + std::to_string(lines[number - 1]) + ")";
    if (std::string e = errors_of(ev); !e.empty()) {
      bad_event(where, e);
      continue;
    }
    icalproperty* rid_prop = icalcomponent_get_first_property(ev, ICAL_RECURRENCEID_PROPERTY);
    const bool is_override = rid_prop != nullptr;
    if (icalproperty* st = icalcomponent_get_first_property(ev, ICAL_STATUS_PROPERTY);
        st != nullptr && icalproperty_get_status(st) == ICAL_STATUS_CANCELLED) {
      findings.note(where, is_override ? "a cancelled date of a series: left out"
                                       : "a cancelled event: left out");
      continue;
    }
    icalproperty* start_prop = icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY);
    if (start_prop == nullptr) {
      bad_event(where, "the event has no DTSTART");
      continue;
    }
    std::string unknown;
    const icaltimetype start =
        with_zone(icalproperty_get_dtstart(start_prop), zone_of(root.get(), start_prop, &unknown));
    if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start)) {
      bad_event(where, "DTSTART is not a date");
      continue;
    }
    if (!unknown.empty())
      findings.note(where,
                    "the time zone \"" + unknown + "\" is not known: its times are taken as local");
    const LocalTime local_start = to_local(start);

    // The days the event covers (DTEND is the first moment after it), and its end time.
    long span = 1;
    std::string ends;
    icalproperty* end_prop = icalcomponent_get_first_property(ev, ICAL_DTEND_PROPERTY);
    if (end_prop != nullptr ||
        icalcomponent_get_first_property(ev, ICAL_DURATION_PROPERTY) != nullptr) {
      std::string z;
      icaltimetype end = icalcomponent_get_dtend(ev);
      if (end_prop != nullptr) end = with_zone(end, zone_of(root.get(), end_prop, &z));
      else end = with_zone(end, start.zone);
      if (!icaltime_is_null_time(end) && icaltime_is_valid_time(end)) {
        const LocalTime local_end = to_local(end);
        const long days = local_end.date().julian() - local_start.date().julian();
        if (start.is_date) {
          span = std::max(1L, days);
        } else if (days >= 0 && local_start < local_end) {
          const bool at_midnight = local_end.hour == 0 && local_end.minute == 0;
          span = days + (days > 0 && at_midnight ? 0 : 1);
          ends = "Ends " + (days == 0 ? std::string() : "on " + date_text(local_end) + " ") +
                 "at " + two_digits(local_end.hour) + ":" + two_digits(local_end.minute);
        }
      }
    }
    if (span > 366) {
      findings.note(where, "an event of " + std::to_string(span) +
                               " days: entered on its first 366 days only");
      span = 366;
    }
    if (span > 1)
      findings.note(where, "an event of " + std::to_string(span) + " days: entered on each");

    // The fields every date of the event gets. BRIEF takes the summary's first line; a
    // summary that does not fit it is kept whole in the comments, with the description,
    // the location and the end time.
    auto texts_of = [&](icalcomponent* e, bool report) {
      const std::string summary(trim(property_text(e, ICAL_SUMMARY_PROPERTY)));
      bool more_lines = false;
      const std::string head = first_line(summary, &more_lines);
      std::string brief_text = fitting(t, head, kBriefWidth);
      std::string text;
      if (brief_text != summary) {
        text = summary;
        if (report)
          findings.note(where, more_lines
                                   ? "SUMMARY of more than one line: kept whole in the comments"
                                   : "SUMMARY longer than " + std::to_string(kBriefWidth) +
                                         " characters: kept whole in the comments");
      }
      auto paragraph = [&text](const std::string& more, const char* gap) {
        if (more.empty()) return;
        text += (text.empty() ? "" : gap) + more;
      };
      paragraph(property_text(e, ICAL_DESCRIPTION_PROPERTY), "\n\n");
      const std::string location(trim(property_text(e, ICAL_LOCATION_PROPERTY)));
      if (!location.empty()) paragraph("Location: " + location, text.empty() ? "" : "\n");
      paragraph(ends, "\n");
      return std::make_pair(brief_text, text);
    };
    const auto [brief, comments] = texts_of(ev, true);

    // The dates: DTSTART, those of every RRULE and RDATE, each once, less the EXDATEs
    // and the dates replaced by components of their own.
    std::set<LocalTime> dates;
    std::set<LocalTime> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_EXDATE_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(ev, ICAL_EXDATE_PROPERTY)) {
      std::string z;
      excluded.insert(to_local(with_zone(icalproperty_get_exdate(p), zone_of(root.get(), p, &z))));
    }
    const std::string uid(trim(property_text(ev, ICAL_UID_PROPERTY)));
    auto add = [&](icaltimetype when) {
      const LocalTime local = to_local(when);
      if (excluded.count(local) > 0) return;
      LocalTime day_only = local;
      day_only.timed = false, day_only.hour = 0, day_only.minute = 0;
      if (local.timed && excluded.count(day_only) > 0) return;
      if (!is_override && replaced.count({uid, local}) > 0) return;
      dates.insert(local);
    };
    const bool has_rule = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY) != nullptr;
    const bool has_rdate = icalcomponent_get_first_property(ev, ICAL_RDATE_PROPERTY) != nullptr;
    // The horizon bounds the rules only: a single date, however far ahead, is kept.
    if (!has_rule || !(horizon < local_start)) add(start);
    bool bad = false;
    bool beyond = false;      // a rule has dates past the horizon
    bool endless = false;     // a rule without UNTIL or COUNT
    std::size_t count = 0;
    for (icalproperty* rrule = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY);
         rrule != nullptr && !bad; rrule = icalcomponent_get_next_property(ev, ICAL_RRULE_PROPERTY)) {
      // The rule is followed no further than the horizon: a rule whose dates are rare or
      // impossible ("every minute of the 31st of April") would otherwise be walked step
      // by step for centuries before the next date is found. Two days' margin keeps the
      // last dates whatever the zone; those past the horizon are passed over below.
      const icalrecurrencetype written = icalproperty_get_rrule(rrule);
      icalrecurrencetype rule = written;
      if (rule.freq == ICAL_SECONDLY_RECURRENCE && restricted(rule)) {
        bad_event(where,
                         "a rule repeating by the second on chosen seconds, minutes, hours or "
                         "days is not followed here (it takes a step for every second)");
        bad = true;
        break;
      }
      if (icaltime_is_null_time(written.until) && written.count <= 0) endless = true;
      icaltimetype bound = icaltime_null_time();
      bound.year = options.until.year(), bound.month = options.until.month(),
      bound.day = options.until.day();
      bound.is_date = start.is_date;
      if (!start.is_date) bound.hour = 23, bound.minute = 59, bound.second = 59;
      bound.zone = start.zone;
      icaltime_adjust(&bound, 2, 0, 0, 0);
      const bool cut = icaltime_is_null_time(rule.until) || icaltime_compare(bound, rule.until) < 0;
      if (cut) rule.until = bound;
      // A rule that ends on a date past the horizon has dates the horizon leaves out.
      if (!icaltime_is_null_time(written.until) &&
          horizon < to_local(with_zone(written.until, written.until.is_date ? nullptr : start.zone)))
        beyond = true;
      icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
      if (it == nullptr) {
        bad_event(where, "the RRULE cannot be followed");
        bad = true;
        break;
      }
      bool too_many = false;
      std::size_t seen = 0;  // dates of this rule up to the horizon
      for (icaltimetype next = icalrecur_iterator_next(it); !icaltime_is_null_time(next);
           next = icalrecur_iterator_next(it)) {
        next = with_zone(next, start.zone);
        next.is_date = start.is_date;
        if (horizon < to_local(next)) {
          beyond = true;
          break;
        }
        ++seen;
        if (++count > kMostDatesOfAnEvent) {
          too_many = true;
          break;
        }
        add(next);
      }
      icalrecur_iterator_free(it);
      // A rule of COUNT dates with fewer up to the horizon has the others after it.
      if (cut && written.count > 0 && seen < static_cast<std::size_t>(written.count)) beyond = true;
      if (too_many) {
        bad_event(where, "the event repeats more than " +
                                    std::to_string(kMostDatesOfAnEvent) + " times before " +
                                    date_text(horizon) + " (--until sets the horizon)");
        bad = true;
        break;
      }
      // Each day of an event of several days is an appointment of its own.
      repeated += seen * static_cast<std::size_t>(span);
      if (repeated > kMostRepeatedDates) {
        findings.problem(where, "the events repeat more than " +
                                    std::to_string(kMostRepeatedDates) + " times in all before " +
                                    date_text(horizon) + " (--until sets the horizon)");
        return;
      }
    }
    if (bad) continue;
    if (has_rule) {
      if (dates.empty() && horizon < local_start)
        findings.note(where, "the event's dates begin after " + date_text(horizon) +
                                 ": none added (--until sets the horizon)");
      else if (endless)
        findings.note(where, "a rule without an end: dates up to " + date_text(horizon) + " added");
      else if (beyond)
        findings.note(where, "the rule has dates after " + date_text(horizon) +
                                 ": those are not added (--until sets the horizon)");
    }
    for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_RDATE_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(ev, ICAL_RDATE_PROPERTY)) {
      const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
      std::string z;
      const icaltimetype when = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
      add(with_zone(when, zone_of(root.get(), p, &z)));
    }
    std::string overridden;
    if (is_override) {
      std::string z;
      overridden = recurrence_text(to_local(
          with_zone(icalproperty_get_recurrenceid(rid_prop), zone_of(root.get(), rid_prop, &z))));
    }
    for (const LocalTime& d : dates) {
      if (d.date().is_empty()) {
        findings.problem(where, date_text(d) + " is not a date the table can hold");
        break;
      }
      // Each date of a series is known by its RECURRENCE-ID, each further day of an
      // event of several days by that of its first day and its number.
      const std::string recurrence =
          is_override ? overridden : (has_rule || has_rdate ? recurrence_text(d) : std::string());
      // A date after a change made for it and the dates after it takes that change.
      const Future* future = nullptr;
      if (!is_override)
        if (auto it = futures.find(uid); it != futures.end())
          for (const Future& f : it->second)
            if (f.from < d && (future == nullptr || future->from < f.from)) future = &f;
      LocalTime when = d;
      std::string brief_of_date = brief, comments_of_date = comments;
      if (future != nullptr) {
        if (future->cancelled) continue;
        const std::time_t moved = static_cast<std::time_t>(
            wall_seconds(d.year, d.month, d.day, d.hour, d.minute, 0) + future->shift);
        std::tm tm{};
        gmtime_r(&moved, &tm);
        when = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, d.timed};
        std::tie(brief_of_date, comments_of_date) = texts_of(future->with, false);
      }
      if (made + static_cast<std::size_t>(span) > kMostAppointments) {
        findings.problem(where, "the file makes more than " + std::to_string(kMostAppointments) +
                                    " appointments before " + date_text(horizon) +
                                    " (--until sets the horizon)");
        return;
      }
      for (long day = 0; day < span; ++day) {
        const Date date =
            Date::from_julian(when.date().julian() + static_cast<std::int32_t>(day));
        ImportRow row{where,
                      std::vector<std::optional<std::string>>(
                          static_cast<std::size_t>(t.field_count())),
                      uid, recurrence, {}};
        if (day > 0) row.recurrence += std::string(kDayMark) + std::to_string(day + 1);
        const LocalTime on{date.year(), date.month(), date.day(), 0, 0, false};
        row.values[static_cast<std::size_t>(field_of(t, "DATE"))] = date_text(on);
        row.values[static_cast<std::size_t>(field_of(t, "TIME"))] =
            when.timed && day == 0 ? two_digits(when.hour) + ":" + two_digits(when.minute)
                                   : "  :  ";
        row.values[static_cast<std::size_t>(field_of(t, "BRIEF"))] = brief_of_date;
        std::string text = comments_of_date;
        if (span > 1)
          text = "day " + std::to_string(day + 1) + " of " + std::to_string(span) +
                 (text.empty() ? "" : "\n" + text);
        row.values[static_cast<std::size_t>(field_of(t, "COMMENTS"))] = text;
        sink(std::move(row));
        ++made;
      }
    }
  }
  if (number == 0 && findings.problems.empty())
    findings.problem("calendar", "no events in the file");
}

namespace {

// A stored TIME as hours and minutes: "09:30"; nothing for any other text.
std::optional<std::pair<int, int>> clock_time(const std::string& time) {
  if (time.size() != 5 || time[2] != ':') return std::nullopt;
  for (int i : {0, 1, 3, 4})
    if (time[static_cast<std::size_t>(i)] < '0' || time[static_cast<std::size_t>(i)] > '9')
      return std::nullopt;
  const int hour = (time[0] - '0') * 10 + (time[1] - '0');
  const int minute = (time[3] - '0') * 10 + (time[4] - '0');
  if (hour > 23 || minute > 59) return std::nullopt;
  return std::make_pair(hour, minute);
}

}  // namespace

int write_icalendar(Session& s, Table& t, const table::UidMap& uids) {
  require_fields(t, table::kAppointmentFields, "an appointment table");
  ComponentPtr cal(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//Vortel//vortel-db//EN"));
  const icaltimetype stamp = icaltime_current_time_with_zone(icaltimezone_get_utc_timezone());
  const int date_field = field_of(t, "DATE");
  const int time_field = field_of(t, "TIME");
  // An event of several days is one appointment a day: the first day's record is the
  // event, the others say how long it is.
  std::map<std::pair<std::string, std::string>, long> days;
  for (std::uint32_t r = 1; r <= uids.size(); ++r) {
    const std::string_view recurrence = uids.recurrence(r);
    const std::size_t mark = recurrence.find(kDayMark);
    if (mark == std::string_view::npos) continue;
    long& n = days[{std::string(uids.uid(r)), std::string(recurrence.substr(0, mark))}];
    const std::string count(recurrence.substr(mark + kDayMark.size()));
    n = std::max(n, std::strtol(count.c_str(), nullptr, 10));
  }
  int status = kExitDone;
  for (t.go_top(); !t.eof(); t.skip()) {
    const Date date = t.get(date_field).as_date();
    if (date.is_empty()) {  // an appointment without a day has no place in a calendar
      s.err << "vortel-db: record " << std::to_string(t.recno())
            << " has no date and is left out\n";
      continue;
    }
    const table::UidMap::Entry id =
        t.recno() <= uids.size() ? uids.at(t.recno()) : table::UidMap::Entry{};
    if (id.recurrence.find(kDayMark) != std::string::npos) continue;
    const std::string time = t.code_page().to_utf8(t.stored_text(time_field));
    const bool timed = time.find_first_of("0123456789") != std::string::npos;
    const auto clock = clock_time(time);
    if (timed && !clock) {
      s.err << "vortel-db: record " << std::to_string(t.recno()) << ": the time \"" << time
            << "\" is not a time of day (hh:mm) and the appointment is left out\n";
      status = kExitNo;
      continue;
    }
    icalcomponent* ev = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(ev, icalproperty_new_uid(id.uid.c_str()));
    icalcomponent_add_property(ev, icalproperty_new_dtstamp(stamp));
    LocalTime local{date.year(), date.month(), date.day(), 0, 0, false};
    long span = 1;
    if (auto d = days.find({id.uid, id.recurrence}); d != days.end()) span = d->second;
    if (!timed) {
      icaltimetype start = icaltime_null_date();
      start.year = date.year(), start.month = date.month(), start.day = date.day();
      icalcomponent_add_property(ev, icalproperty_new_dtstart(start));
      icaltimetype end = start;
      icaltime_adjust(&end, static_cast<int>(span), 0, 0, 0);
      icalcomponent_add_property(ev, icalproperty_new_dtend(end));
    } else {
      local.timed = true, local.hour = clock->first, local.minute = clock->second;
      icalcomponent_add_property(ev, icalproperty_new_dtstart(utc_of(local)));
    }
    if (!id.recurrence.empty()) {
      if (auto r = parse_recurrence(id.recurrence)) {
        icaltimetype rid = icaltime_null_date();
        if (r->timed) {
          rid = utc_of(*r);
        } else {
          rid.year = r->year, rid.month = r->month, rid.day = r->day;
        }
        icalcomponent_add_property(ev, icalproperty_new_recurrenceid(rid));
      }
    }
    icalcomponent_add_property(
        ev, icalproperty_new_summary(csv_value(t, field_of(t, "BRIEF")).c_str()));
    std::string comments = csv_value(t, field_of(t, "COMMENTS"));
    std::string plain;
    for (char c : comments)
      if (c != '\r') plain += c;
    // The first day's "day 1 of 3" is the event's length, which DTEND says.
    if (span > 1) {
      const std::string mark = "day 1 of " + std::to_string(span);
      if (plain.rfind(mark, 0) == 0) plain.erase(0, std::min(plain.size(), mark.size() + 1));
    }
    if (!plain.empty()) icalcomponent_add_property(ev, icalproperty_new_description(plain.c_str()));
    icalcomponent_add_component(cal.get(), ev);
  }
  char* text = icalcomponent_as_ical_string_r(cal.get());
  s.out << text;
  icalmemory_free_buffer(text);
  return status;
}

}  // namespace vortel::tools
