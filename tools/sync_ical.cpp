// An appointment's fields merged into its iCalendar item through libical: the event's
// start, summary and description set, every other property and component (alarms, a
// location, attendees, the series' rule) kept as the item had it.
#include <libical/ical.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "tools/sync_items.h"

namespace vortel::tools {

namespace {

struct ComponentDeleter {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

constexpr std::string_view kDayMark = "#day";

int number(std::string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n && i < s.size(); ++i) v = v * 10 + (s[i] - '0');
  return v;
}

bool timed(const Values& v) {
  return v[1].find_first_of("0123456789") != std::string::npos;
}

// The start of an appointment as a floating local time, or a date for a day's one.
icaltimetype start_of(const Values& v) {
  icaltimetype t = timed(v) ? icaltime_null_time() : icaltime_null_date();
  t.year = number(v[0], 0, 4), t.month = number(v[0], 4, 2), t.day = number(v[0], 6, 2);
  if (timed(v)) {
    t.hour = number(v[1], 0, 2), t.minute = number(v[1], 3, 2);
    t.is_date = 0;
  }
  return t;
}

// The instant of the date `recurrence` ("20270105T093000" local, or "20270105") in the form
// of the series' start `dtstart`: a date, a floating time, a time in UTC, or a time in the
// start's own zone (with its TZID), as RFC 5545 asks of RECURRENCE-ID and EXDATE.
icalproperty* dated_property(icalproperty* (*make)(icaltimetype), std::string_view recurrence,
                             icalproperty* dtstart) {
  if (recurrence.size() < 15) {
    icaltimetype d = icaltime_null_date();
    d.year = number(recurrence, 0, 4), d.month = number(recurrence, 4, 2),
    d.day = number(recurrence, 6, 2);
    return make(d);
  }
  icaltimetype local = icaltime_null_time();
  local.year = number(recurrence, 0, 4), local.month = number(recurrence, 4, 2);
  local.day = number(recurrence, 6, 2), local.hour = number(recurrence, 9, 2);
  local.minute = number(recurrence, 11, 2);
  const icaltimetype start = dtstart != nullptr ? icalproperty_get_dtstart(dtstart) : local;
  icalparameter* tzid =
      dtstart != nullptr ? icalproperty_get_first_parameter(dtstart, ICAL_TZID_PARAMETER) : nullptr;
  if (tzid == nullptr && !icaltime_is_utc(start)) return make(local);  // floating, as the start
  std::tm tm{};
  tm.tm_year = local.year - 1900, tm.tm_mon = local.month - 1, tm.tm_mday = local.day;
  tm.tm_hour = local.hour, tm.tm_min = local.minute, tm.tm_isdst = -1;
  const std::time_t when = std::mktime(&tm);
  if (tzid != nullptr)
    if (icaltimezone* zone = icaltimezone_get_builtin_timezone_from_tzid(icalparameter_get_tzid(tzid))) {
      icaltimetype there = icaltime_from_timet_with_zone(when, 0, zone);
      there.zone = nullptr;
      icalproperty* p = make(there);
      icalproperty_add_parameter(p, icalparameter_new_tzid(icalparameter_get_tzid(tzid)));
      return p;
    }
  return make(icaltime_from_timet_with_zone(when, 0, icaltimezone_get_utc_timezone()));
}

// The date `t` names, in the form of our recurrence texts (local time).
std::string recurrence_text_of(icalproperty* p, icaltimetype t) {
  char buf[32];
  if (t.is_date) {
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
    return buf;
  }
  icaltimezone* zone = nullptr;
  if (icalparameter* tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
    zone = icaltimezone_get_builtin_timezone_from_tzid(icalparameter_get_tzid(tz));
  std::time_t when;
  if (t.zone != nullptr || zone != nullptr || icaltime_is_utc(t)) {
    when = icaltime_as_timet_with_zone(t, zone != nullptr ? zone : t.zone);
  } else {
    std::tm local{};
    local.tm_year = t.year - 1900, local.tm_mon = t.month - 1, local.tm_mday = t.day;
    local.tm_hour = t.hour, local.tm_min = t.minute, local.tm_isdst = -1;
    when = std::mktime(&local);
  }
  std::tm tm{};
  localtime_r(&when, &tm);
  std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d00", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min);
  return buf;
}

void remove_all(icalcomponent* c, icalproperty_kind kind) {
  for (icalproperty* p = icalcomponent_get_first_property(c, kind); p != nullptr;) {
    icalproperty* next = icalcomponent_get_next_property(c, kind);
    icalcomponent_remove_property(c, p);
    icalproperty_free(p);
    p = next;
  }
}

// Sets the start of `ev` to the date and time `at` holds, moving its end by as much; a
// day's appointment without an end ends the next day.
void set_start(icalcomponent* ev, const Values& at) {
  icalproperty* old_start = icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY);
  icalproperty* old_end = icalcomponent_get_first_property(ev, ICAL_DTEND_PROPERTY);
  const icaltimetype start = start_of(at);
  std::optional<icaldurationtype> length;
  if (old_start != nullptr && old_end != nullptr) {
    const icaltimetype s = icalproperty_get_dtstart(old_start);
    const icaltimetype e = icalproperty_get_dtend(old_end);
    if (s.is_date == start.is_date) length = icaltime_subtract(e, s);
  }
  remove_all(ev, ICAL_DTSTART_PROPERTY);
  remove_all(ev, ICAL_DTEND_PROPERTY);
  icalcomponent_add_property(ev, icalproperty_new_dtstart(start));
  if (length) {
    icalcomponent_add_property(ev, icalproperty_new_dtend(icaltime_add(start, *length)));
  } else if (start.is_date &&
             icalcomponent_get_first_property(ev, ICAL_DURATION_PROPERTY) == nullptr) {
    icaltimetype end = start;
    icaltime_adjust(&end, 1, 0, 0, 0);
    icalcomponent_add_property(ev, icalproperty_new_dtend(end));
  }
}

// The appointment's fields set in `ev`: each that differs from `before` (all of them
// without it).
void set_event(icalcomponent* ev, const Values& v, const Values* before) {
  if (before == nullptr || (*before)[0] != v[0] || (*before)[1] != v[1]) set_start(ev, v);
  if (before == nullptr || (*before)[2] != v[2]) {
    remove_all(ev, ICAL_SUMMARY_PROPERTY);
    icalcomponent_add_property(ev, icalproperty_new_summary(v[2].c_str()));
  }
  if (before == nullptr || (*before)[3] != v[3]) {
    remove_all(ev, ICAL_DESCRIPTION_PROPERTY);
    std::string plain;
    for (char c : v[3])
      if (c != '\r') plain += c;
    if (!plain.empty()) icalcomponent_add_property(ev, icalproperty_new_description(plain.c_str()));
  }
}

icalcomponent* new_event(const std::string& uid) {
  icalcomponent* ev = icalcomponent_new(ICAL_VEVENT_COMPONENT);
  icalcomponent_add_property(ev, icalproperty_new_uid(uid.c_str()));
  icalcomponent_add_property(
      ev, icalproperty_new_dtstamp(icaltime_current_time_with_zone(icaltimezone_get_utc_timezone())));
  return ev;
}

}  // namespace

std::optional<std::string> merged_event(std::string_view existing, const std::string& uid,
                                        const std::map<std::string, Values>& versions,
                                        const std::map<std::string, Values>& in_item,
                                        std::string* why) {
  for (const auto& [recurrence, v] : versions)
    if (recurrence.find(kDayMark) != std::string::npos ||
        (in_item.count(recurrence) == 0 && !recurrence.empty())) {
      *why = recurrence.find(kDayMark) != std::string::npos
                 ? "an event of several days changed in the table is not written back"
                 : "a date the series does not have";
      return std::nullopt;
    }
  for (const auto& [recurrence, v] : in_item)
    if (recurrence.find(kDayMark) != std::string::npos) {
      *why = "an event of several days changed in the table is not written back";
      return std::nullopt;
    }
  ComponentPtr cal;
  if (!existing.empty()) cal.reset(icalparser_parse_string(std::string(existing).c_str()));
  if (!cal || icalcomponent_isa(cal.get()) != ICAL_VCALENDAR_COMPONENT) {
    cal.reset(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//Vortel//vortel-db//EN"));
  }
  icalcomponent* master = nullptr;
  std::map<std::string, icalcomponent*> overrides;
  for (icalcomponent* ev = icalcomponent_get_first_component(cal.get(), ICAL_VEVENT_COMPONENT);
       ev != nullptr; ev = icalcomponent_get_next_component(cal.get(), ICAL_VEVENT_COMPONENT)) {
    const char* id = icalcomponent_get_uid(ev);
    if (id == nullptr || uid != id) continue;
    if (icalproperty* rid = icalcomponent_get_first_property(ev, ICAL_RECURRENCEID_PROPERTY)) {
      overrides[recurrence_text_of(rid, icalproperty_get_recurrenceid(rid))] = ev;
    } else if (master == nullptr) {
      master = ev;
    }
  }
  if (master == nullptr) {
    master = new_event(uid);
    icalcomponent_add_component(cal.get(), master);
  }
  icalproperty* start_property = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
  const bool series = !(in_item.empty() || (in_item.size() == 1 && in_item.count("") == 1));
  if (!series) {
    if (versions.size() != 1 || versions.count("") != 1) {
      *why = "the table holds several dates of an event of one date";
      return std::nullopt;
    }
    const auto before = in_item.find("");
    set_event(master, versions.at(""), before == in_item.end() ? nullptr : &before->second);
  } else {
    for (const auto& [recurrence, v] : versions) {
      const Values& before = in_item.at(recurrence);
      if (before == v) continue;
      // A date of the series changed in the table: an override of that date.
      icalcomponent* ov = overrides.count(recurrence) ? overrides[recurrence] : nullptr;
      if (ov == nullptr) {
        // A copy of the series' event for that one date, then changed as the table has it.
        ov = icalcomponent_new_clone(master);
        for (icalproperty_kind k : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY,
                                    ICAL_EXRULE_PROPERTY})
          remove_all(ov, k);
        for (icalcomponent* alarm = icalcomponent_get_first_component(ov, ICAL_VALARM_COMPONENT);
             alarm != nullptr;) {
          icalcomponent* next = icalcomponent_get_next_component(ov, ICAL_VALARM_COMPONENT);
          icalcomponent_remove_component(ov, alarm);
          icalcomponent_free(alarm);
          alarm = next;
        }
        icalcomponent_add_property(
            ov, dated_property(icalproperty_new_recurrenceid, recurrence, start_property));
        set_start(ov, before);
        icalcomponent_add_component(cal.get(), ov);
      }
      set_event(ov, v, &before);
    }
    for (const auto& [recurrence, v] : in_item) {
      if (versions.count(recurrence) != 0) continue;
      // A date the table deleted: excluded from the series, its override gone.
      if (auto it = overrides.find(recurrence); it != overrides.end()) {
        icalcomponent_remove_component(cal.get(), it->second);
        icalcomponent_free(it->second);
      }
      icalcomponent_add_property(
          master, dated_property(icalproperty_new_exdate, recurrence, start_property));
    }
  }
  char* text = icalcomponent_as_ical_string_r(cal.get());
  std::string out = text != nullptr ? text : "";
  std::free(text);
  return out;
}

}  // namespace vortel::tools
