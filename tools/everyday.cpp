// The everyday reads of vortel-db: the appointments of the coming days (agenda) and the
// contacts that match a text (contacts), for a terminal, a script or a status bar. Both
// only read their table; both print UTF-8 with the screen's glyphs for control bytes, as
// every listing of vortel-db does, or CSV with --csv.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/text.h"
#include "tools/everyday.h"
#include "tools/interchange.h"
#include "tools/record_text.h"

namespace vortel::tools {

namespace {

using table::Table;

std::string trimmed_text(std::string_view text) {
  return std::string(trim(text));
}

// "2027-01-02": dates in scripts carry their century.
std::string iso_date(Date d) {
  const std::string s = dtos(d);
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
}

// "Saturday, January 2, 2027"
std::string date_in_words(Date d) {
  return cdow(d) + ", " + cmonth(d) + " " + std::to_string(d.day()) + ", " +
         std::to_string(d.year());
}

struct Appointment {
  Date date;
  std::string time;  // "09:30", or empty for a day's appointment without a time
  std::string brief;
  std::string comments;
};

int parse_days(const Args& args) {
  if (args.positional.empty()) return 1;
  const std::string& text = args.positional[0];
  int days = 0;
  bool digits = !text.empty() && text.size() <= 4;
  for (char c : text) {
    if (c < '0' || c > '9') digits = false;
    if (digits) days = days * 10 + (c - '0');
  }
  if (!digits || days < 1)
    throw Failure("DAYS must be a whole number of days from 1 to 9999, not \"" + text + "\"");
  return days;
}

// Case-insensitive containment for the letters of the Latin alphabet; other characters
// must match as they are.
bool contains_folded(std::string_view text, std::string_view wanted) {
  if (wanted.empty()) return true;
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return std::search(text.begin(), text.end(), wanted.begin(), wanted.end(),
                     [&](char a, char b) { return fold(a) == fold(b); }) != text.end();
}

}  // namespace

int agenda_command(Session& s, const Args& args) {
  const int days = parse_days(args);
  const Date first = s.context.today();
  const Date last = first.plus_days(days - 1).is_empty() ? *Date::from_ymd(9999, 12, 31)
                                                         : first.plus_days(days - 1);
  s.settings.deleted = true;
  table::Workspace ws(s.env, s.settings, &s.context);
  Table& t = open_table(s, ws, args.value("table").value_or("appt"));
  require_fields(t, table::kAppointmentFields, "an appointment table");
  const int date = field_of(t, "DATE"), time = field_of(t, "TIME"), brief = field_of(t, "BRIEF"),
            comments = field_of(t, "COMMENTS");
  std::vector<Appointment> found;
  for (t.go_top(); !t.eof(); t.skip()) {
    Appointment a;
    a.date = t.get(date).as_date();
    if (a.date < first || a.date > last) continue;
    a.time = trimmed_text(display_text(t, time));
    a.brief = trimmed_text(display_text(t, brief));
    a.comments = csv_value(t, comments);
    found.push_back(std::move(a));
  }
  ws.close_all();
  // The calendar's own order: by day, then by the time as stored.
  std::stable_sort(found.begin(), found.end(), [](const Appointment& a, const Appointment& b) {
    return a.date != b.date ? a.date < b.date : a.time < b.time;
  });
  if (args.has("csv")) {
    s.out << "DATE,TIME,BRIEF,COMMENTS\r\n";
    for (const Appointment& a : found)
      s.out << iso_date(a.date) << ',' << csv_quoted(a.time) << ',' << csv_quoted(a.brief) << ','
            << csv_quoted(a.comments) << "\r\n";
    return kExitDone;
  }
  Date shown;
  for (const Appointment& a : found) {
    if (a.date != shown) {
      if (!shown.is_empty()) s.out << '\n';
      s.out << date_in_words(a.date) << '\n';
      shown = a.date;
    }
    s.out << "  " << (a.time.empty() ? std::string(5, ' ') : a.time) << "  " << a.brief << '\n';
  }
  return kExitDone;
}

int contacts_command(Session& s, const Args& args) {
  const std::string wanted = args.positional.empty() ? std::string() : args.positional[0];
  s.settings.deleted = true;
  table::Workspace ws(s.env, s.settings, &s.context);
  Table& t = open_table(s, ws, args.value("table").value_or("phone"));
  require_fields(t, table::kContactFields, "a phone directory table");
  struct Contact {
    std::vector<std::string> values;  // by the order of kShown
  };
  static constexpr std::string_view kShown[] = {"LNAME", "FNAME",   "COMPANY", "PHONE_NO", "EXT",
                                                "ADDRESS", "CITY", "STATE",   "ZIP"};
  std::vector<int> fields;
  for (std::string_view name : kShown) fields.push_back(field_of(t, name));
  std::vector<Contact> found;
  for (t.go_top(); !t.eof(); t.skip()) {
    Contact c;
    for (int f : fields) c.values.push_back(trimmed_text(display_text(t, f)));
    // The directory's form without its empty groups ("    -555-1234").
    std::string& number = c.values[3];
    number.erase(0, std::min(number.find_first_not_of(" -"), number.size()));
    // The text is looked for where the directory's own list shows it: the names, the
    // company and the number.
    const bool match = contains_folded(c.values[0], wanted) ||
                       contains_folded(c.values[1], wanted) ||
                       contains_folded(c.values[2], wanted) || contains_folded(c.values[3], wanted);
    if (match) found.push_back(std::move(c));
  }
  ws.close_all();
  std::stable_sort(found.begin(), found.end(), [](const Contact& a, const Contact& b) {
    return std::tie(a.values[0], a.values[1]) < std::tie(b.values[0], b.values[1]);
  });
  if (args.has("csv")) {
    for (std::size_t i = 0; i < std::size(kShown); ++i) s.out << (i ? "," : "") << kShown[i];
    s.out << "\r\n";
    for (const Contact& c : found) {
      for (std::size_t i = 0; i < c.values.size(); ++i)
        s.out << (i ? "," : "") << csv_quoted(c.values[i]);
      s.out << "\r\n";
    }
    return kExitDone;
  }
  for (const Contact& c : found) {
    std::string name = c.values[0];
    if (!c.values[1].empty()) name += (name.empty() ? "" : ", ") + c.values[1];
    std::string line = name;
    if (!c.values[2].empty()) line += "  (" + c.values[2] + ")";
    if (!c.values[3].empty()) {
      line += "  " + c.values[3];
      if (!c.values[4].empty()) line += " x" + c.values[4];
    }
    s.out << line << '\n';
  }
  return found.empty() && !wanted.empty() ? kExitNo : kExitDone;
}

}  // namespace vortel::tools
