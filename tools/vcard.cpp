// vCard for the phone directory's table: cards of version 2.1, 3.0 and 4.0 read (folded
// lines, quoted-printable and character sets of 2.1, escaped characters, property
// groups), version 4.0 written. A small reader and writer of our own: the properties the
// directory keeps are few, and a general vCard library would add a dependency for them.
#include <algorithm>
#include <functional>
#include <map>

#include "platform/core/code_page.h"
#include "platform/core/text.h"
#include "platform/files/dos_files.h"
#include "tools/interchange.h"
#include "tools/record_text.h"

namespace vortel::tools {

namespace {

using table::Table;

// Compared as it stands with a name that parse_property has put in upper case, so a spelling with
// small letters would not be found on reading.
constexpr std::string_view kMailingProperty = "X-VORTEL-MAILING";

// One content line after parse_property. Backslash escapes are still in the value, because a
// structured value has to be split at its bare semicolons before they are resolved; components and
// text_value do that later.
struct Property {
  std::string name;                // upper case, without its group
  std::vector<std::string> types;  // upper case: TYPE=work,voice and 2.1's bare WORK
  std::string encoding;            // upper case
  std::string charset;
  std::string value;  // as written, unfolded and decoded from QP and charset
};

// Collects the properties between BEGIN:VCARD and END:VCARD. The number counts cards from 1, and
// the line is that of BEGIN, so messages about the card point to its start.
struct Card {
  int number = 0;
  int line = 0;
  std::vector<Property> properties;
  std::string where() const {
    return "card " + std::to_string(number) + " (line " + std::to_string(line) + ")";
  }
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An equals sign without two hex digits after it is kept as text: "=41" gives "A", while "=4" at
// the end stays "=4". The result is raw bytes, still in the character set of the property.
std::string decode_quoted_printable(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '=') {
      const int hi = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
      const int lo = i + 2 < s.size() ? hex_digit(s[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Splits "NAME;PARAM=A,B;BARE:value" at the first colon outside double quotes.
bool parse_property(const std::string& line, Property& p) {
  bool quoted = false;
  std::size_t colon = std::string::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos) return false;
  const std::string head = line.substr(0, colon);
  p.value = line.substr(colon + 1);
  std::vector<std::string> parts;
  std::string part;
  quoted = false;
  for (char c : head) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  p.name = upper(trim(parts[0]));
  if (auto dot = p.name.rfind('.'); dot != std::string::npos) p.name.erase(0, dot + 1);
  if (p.name.empty()) return false;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string param = parts[i];
    const std::size_t eq = param.find('=');
    const std::string key = upper(trim(param.substr(0, eq)));
    std::string value = eq == std::string::npos ? std::string() : param.substr(eq + 1);
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    if (eq == std::string::npos) {  // 2.1: a bare type or encoding
      if (key == "QUOTED-PRINTABLE" || key == "BASE64" || key == "8BIT")
        p.encoding = key;
      else
        p.types.push_back(key);
    } else if (key == "TYPE") {
      std::string t;
      for (char c : value + ",") {
        if (c == ',') {
          if (!t.empty()) p.types.push_back(upper(trim(t)));
          t.clear();
        } else {
          t += c;
        }
      }
    } else if (key == "ENCODING") {
      p.encoding = upper(value);
    } else if (key == "CHARSET") {
      p.charset = value;
    }
  }
  if (p.encoding == "QUOTED-PRINTABLE") p.value = decode_quoted_printable(p.value);
  if (!p.charset.empty()) {
    const CodePage* cp = CodePage::named(p.charset);
    if (cp != nullptr && !cp->is_utf8()) p.value = cp->to_utf8(p.value);
  }
  return true;
}

// The components of a structured value ("Smith;Ann;;;"), each unescaped.
std::vector<std::string> components(std::string_view value) {
  // Starts with one empty component, so the result has at least one element and card_to_row may
  // take [0] even of an empty ORG value. "Smith;Ann;;;" gives five.
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      const char n = value[++i];
      // An escaped semicolon lands here and so does not start a new component; an escaped n
      // becomes a line break, and other escaped characters stand for themselves. A lone backslash
      // at the end of the value is kept.
      out.back() += (n == 'n' || n == 'N') ? '\n' : n;
    } else if (c == ';') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Resolves the same escapes as components, but for a value that is a single text: a bare semicolon
// stays in it.
std::string text_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char n = value[++i];
      out += (n == 'n' || n == 'N') ? '\n' : n;
    } else {
      out += value[i];
    }
  }
  return out;
}

// The logical lines of the file: folded lines joined, quoted-printable soft breaks too.
struct Line {
  // Number of the first physical line, which is the one messages name when several were joined.
  int number;
  std::string text;
};

// Each is given to `use` once it is whole, which returns false to read no further.
void each_logical_line(std::string_view file, const std::function<bool(const Line&)>& use) {
  std::optional<Line> line;  // the one being joined
  int number = 0;
  std::size_t at = 0;
  if (file.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  // Of the logical line being joined: where its first colon is, once there is one, and
  // whether the head before it asks for quoted-printable. Each is found once, so that a
  // line joined from many pieces takes time in proportion to its length.
  std::size_t colon = std::string::npos;
  bool quoted_printable = false;
  auto look_for_colon = [&](std::size_t from) {
    if (colon != std::string::npos) return;
    const std::string& text = line->text;
    colon = text.find(':', from);
    if (colon != std::string::npos)
      quoted_printable = upper(std::string_view(text).substr(0, colon)).find("QUOTED-PRINTABLE") !=
                         std::string::npos;
  };
  while (at < file.size()) {
    std::size_t end = file.find('\n', at);
    if (end == std::string_view::npos) end = file.size();
    std::string_view physical = file.substr(at, end - at);
    // Line ends of CR LF, LF and the CR CR LF of some phones' exports.
    while (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
    at = end + 1;
    ++number;
    const bool continues =
        line.has_value() && !physical.empty() && (physical[0] == ' ' || physical[0] == '\t');
    const bool soft_break = line.has_value() && !line->text.empty() &&
                            line->text.back() == '=' && colon != std::string::npos &&
                            quoted_printable;
    if (soft_break || continues) {
      std::string& text = line->text;
      const std::size_t from = text.size();
      if (soft_break) {
        text.pop_back();
        text += physical;
      } else {
        text += physical.substr(1);
      }
      look_for_colon(from == 0 ? 0 : from - 1);
    } else {
      if (line && !use(*line)) return;
      line = Line{number, std::string(physical)};
      colon = std::string::npos;
      quoted_printable = false;
      look_for_colon(0);
    }
  }
  if (line) use(*line);
}

// The comparison is exact and the stored types are in upper case, so the type asked for must be
// too.
bool has_type(const Property& p, std::string_view type) {
  return std::find(p.types.begin(), p.types.end(), type) != p.types.end();
}

// The number and extension of a TEL value: "tel:+1-215-555-1234;ext=12",
// "(215) 555-1234 ext. 12", "215 555 1234 x12".
void split_extension(std::string value, std::string* number, std::string* ext) {
  value = std::string(trim(value));
  if (value.size() > 4 && upper(value.substr(0, 4)) == "TEL:") value.erase(0, 4);
  ext->clear();
  const std::string u = upper(value);
  std::size_t at = u.find(";EXT=");
  std::size_t skip = 5;
  if (at == std::string::npos) {
    for (std::string_view mark : {" EXT. ", " EXT.", " EXT", " X", "X", "#"}) {
      at = u.rfind(mark);
      if (at != std::string::npos) {
        std::string rest(trim(u.substr(at + mark.size())));
        // After " ext. ", as the export writes it, the extension is any text the
        // directory holds ("x", "R&D"); after the other marks only digits.
        const bool ours = mark == " EXT. " && !rest.empty() && at > 0;
        if (ours || (!rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos)) {
          skip = mark.size();
          break;
        }
      }
      at = std::string::npos;
    }
  }
  if (at == std::string::npos) {
    *number = value;
    return;
  }
  std::string rest = value.substr(at + skip);
  if (auto semi = rest.find(';'); semi != std::string::npos) rest.erase(semi);
  *ext = std::string(trim(rest));
  *number = std::string(trim(value.substr(0, at)));
}

// A number in the directory's form "XXXX-XXX-XXXX" (the area code behind a blank) when
// it is a North American one; otherwise nothing, and it is stored as given.
std::optional<std::string> directory_form(const std::string& number) {
  // Thirteen characters with hyphens at 4 and 8 count as the finished form and are returned
  // without a look at the rest.
  if (number.size() == 13 && number[4] == '-' && number[8] == '-') return number;
  std::string digits;
  bool plus = false;
  for (char c : number) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '+' && digits.empty() && !plus) {
      // A plus sign is accepted once and only before the first digit; a second or later one falls
      // to the next branch and the number is stored as given.
      plus = true;
    } else if (c != ' ' && c != '-' && c != '(' && c != ')' && c != '.' && c != '/') {
      return std::nullopt;
    }
  }
  // "+1 (215) 555-1234" gives eleven digits and loses its leading 1. With a plus sign, anything
  // else is a foreign number, even if ten digits remain that would look like a local one.
  if (digits.size() == 11 && digits[0] == '1')
    digits.erase(0, 1);
  else if (plus)
    return std::nullopt;
  // North American area codes and exchanges begin with 2 to 9 ("030 1234567" is none).
  auto leads = [&digits](std::size_t at) { return digits[at] >= '2'; };
  // Ten digits such as 2155551234 become " 215-555-1234". The leading blank brings the area code
  // to four places, for thirteen characters in all.
  if (digits.size() == 10 && leads(0) && leads(3))
    return " " + digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6);
  // Four blanks stand for the missing area code: 5551234 becomes "    -555-1234", again thirteen
  // characters.
  if (digits.size() == 7 && leads(0)) return "    -" + digits.substr(0, 3) + "-" + digits.substr(3);
  return std::nullopt;
}

// The two-letter codes of the US states, for a STATE field too short for the name.
constexpr std::pair<std::string_view, std::string_view> kStates[] = {
    {"ALABAMA", "AL"},        {"ALASKA", "AK"},         {"ARIZONA", "AZ"},
    {"ARKANSAS", "AR"},       {"CALIFORNIA", "CA"},     {"COLORADO", "CO"},
    {"CONNECTICUT", "CT"},    {"DELAWARE", "DE"},       {"DISTRICT OF COLUMBIA", "DC"},
    {"FLORIDA", "FL"},        {"GEORGIA", "GA"},        {"HAWAII", "HI"},
    {"IDAHO", "ID"},          {"ILLINOIS", "IL"},       {"INDIANA", "IN"},
    {"IOWA", "IA"},           {"KANSAS", "KS"},         {"KENTUCKY", "KY"},
    {"LOUISIANA", "LA"},      {"MAINE", "ME"},          {"MARYLAND", "MD"},
    {"MASSACHUSETTS", "MA"},  {"MICHIGAN", "MI"},       {"MINNESOTA", "MN"},
    {"MISSISSIPPI", "MS"},    {"MISSOURI", "MO"},       {"MONTANA", "MT"},
    {"NEBRASKA", "NE"},       {"NEVADA", "NV"},         {"NEW HAMPSHIRE", "NH"},
    {"NEW JERSEY", "NJ"},     {"NEW MEXICO", "NM"},     {"NEW YORK", "NY"},
    {"NORTH CAROLINA", "NC"}, {"NORTH DAKOTA", "ND"},   {"OHIO", "OH"},
    {"OKLAHOMA", "OK"},       {"OREGON", "OR"},         {"PENNSYLVANIA", "PA"},
    {"RHODE ISLAND", "RI"},   {"SOUTH CAROLINA", "SC"}, {"SOUTH DAKOTA", "SD"},
    {"TENNESSEE", "TN"},      {"TEXAS", "TX"},          {"UTAH", "UT"},
    {"VERMONT", "VT"},        {"VIRGINIA", "VA"},       {"WASHINGTON", "WA"},
    {"WEST VIRGINIA", "WV"},  {"WISCONSIN", "WI"},      {"WYOMING", "WY"},
    {"PUERTO RICO", "PR"},    {"GUAM", "GU"},           {"VIRGIN ISLANDS", "VI"},
    {"AMERICAN SAMOA", "AS"}};

std::size_t width_of(const Table& t, std::string_view field) {
  return static_cast<std::size_t>(t.fields()[static_cast<std::size_t>(field_of(t, field))].length);
}

// A state as the field can hold it: a US state's name becomes its code when it is
// longer than the field.
std::string state_for(const Table& t, const std::string& state) {
  if (character_count(state) <= width_of(t, "STATE")) return state;
  std::string name = upper(state);
  for (char& c : name)
    if (c == '.') c = ' ';
  for (const auto& [full, code] : kStates)
    if (name == full && code.size() <= width_of(t, "STATE")) return std::string(code);
  return state;
}

// A ZIP+4 code ("97301-1234") as its five-digit ZIP when the field is too short for it.
std::string zip_for(const Table& t, const std::string& zip) {
  const std::size_t width = width_of(t, "ZIP");
  if (zip.size() <= width || width < 5) return zip;
  const bool plus4 = zip.size() == 10 && zip[5] == '-' &&
                     zip.find_first_not_of("0123456789-") == std::string::npos &&
                     zip.find('-', 6) == std::string::npos;
  const bool nine = zip.size() == 9 && zip.find_first_not_of("0123456789") == std::string::npos;
  return plus4 || nine ? zip.substr(0, 5) : zip;
}

// A number too long for the field with its punctuation dropped ("+44 20 7946 0958" to
// "+442079460958"), so that it is never cut while its digits fit.
std::string compact_number(const Table& t, const std::string& number) {
  if (number.size() <= width_of(t, "PHONE_NO")) return number;
  std::string out;
  for (char c : number)
    if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')' && c != '/') out += c;
  return out;
}

// The properties the directory keeps; the others are named once each in the summary.
bool kept_property(std::string_view name) {
  for (std::string_view kept : {"N", "FN", "ORG", "ADR", "TEL", "UID", "CATEGORIES", "VERSION",
                                "PRODID", "REV", "KIND", "X-VORTEL-MAILING"})
    if (name == kept) return true;
  return false;
}

bool has_letter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (static_cast<unsigned char>(c) & 0x80);
  });
}

void card_to_row(const Card& card, const Table& t, const ImportOptions& options,
                 std::vector<ImportRow>& rows, ImportFindings& findings) {
  ImportRow row{card.where(),
                std::vector<std::optional<std::string>>(static_cast<std::size_t>(t.field_count())),
                {}, {}, {}};
  // Every field the card stands for gets a value, empty when the card has none, so that
  // a card that updates a record takes out what the card no longer has.
  auto set = [&](std::string_view field, std::string value) {
    row.values[static_cast<std::size_t>(field_of(t, field))] = std::move(value);
  };
  const Property* n = nullptr;
  const Property* fn = nullptr;
  const Property* org = nullptr;
  const Property* adr = nullptr;
  std::vector<const Property*> tels;
  std::optional<bool> mailing;
  for (const Property& p : card.properties) {
    if (p.name == "N" && n == nullptr) n = &p;
    if (p.name == "FN" && fn == nullptr) fn = &p;
    if (p.name == "ORG" && org == nullptr) org = &p;
    if (p.name == "ADR" && (adr == nullptr || has_type(p, "WORK"))) {
      if (adr == nullptr || !has_type(*adr, "WORK")) adr = &p;
    }
    if (p.name == "TEL") tels.push_back(&p);
    if (p.name == "UID" && row.uid.empty()) row.uid = std::string(trim(text_value(p.value)));
    if (p.name == kMailingProperty) {
      const std::string v = upper(trim(p.value));
      mailing = v == "TRUE" || v == "T" || v == "YES" || v == "Y";
    }
    if (p.name == "CATEGORIES" && !mailing) {
      for (const std::string& c : components(p.value))
        if (upper(trim(c)).find("MAILING") != std::string::npos) mailing = true;
    }
  }
  std::string first, last;
  if (n != nullptr) {
    const auto parts = components(n->value);
    last = parts.size() > 0 ? std::string(trim(parts[0])) : "";
    first = parts.size() > 1 ? std::string(trim(parts[1])) : "";
  }
  const std::string company =
      org != nullptr ? std::string(trim(components(org->value)[0])) : std::string();
  // A card of a company has its name as FN and no N: it is no person's name. Nor is an FN
  // without a letter (the number a card of no name is shown by).
  const bool company_card =
      fn != nullptr && !trim(company).empty() && trim(text_value(fn->value)) == trim(company);
  if (first.empty() && last.empty() && fn != nullptr && !company_card &&
      has_letter(text_value(fn->value))) {
    const std::string full(trim(text_value(fn->value)));
    const std::size_t space = full.rfind(' ');
    if (space == std::string::npos) {
      last = full;
    } else {
      first = std::string(trim(full.substr(0, space)));
      last = full.substr(space + 1);
    }
  }
  if (first.empty() && last.empty() && trim(company).empty() && tels.empty() && adr == nullptr) {
    const std::string why = "the card has no name (N or FN), ORG, TEL or ADR";
    if (options.skip_bad)
      findings.note(card.where(), why + ": skipped");
    else
      findings.problem(card.where(), why + " (--skip-bad leaves such cards out)");
    return;
  }
  set("FNAME", first);
  set("LNAME", last);
  set("COMPANY", company);
  if (adr != nullptr) {
    const auto parts = components(adr->value);
    auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    // The extended address ("Suite 100") goes with the street, after it.
    std::string street(trim(part(2)));
    const std::string extended(trim(part(1)));
    if (!extended.empty()) street += (street.empty() ? "" : ", ") + extended;
    std::replace(street.begin(), street.end(), '\n', ' ');
    set("ADDRESS", street);
    set("CITY", std::string(trim(part(3))));
    set("STATE", state_for(t, std::string(trim(part(4)))));
    set("ZIP", zip_for(t, std::string(trim(part(5)))));
  } else {
    for (std::string_view f : {"ADDRESS", "CITY", "STATE", "ZIP"}) set(f, "");
  }
  // The telephone number: the first voice or work one (a TEL without a type is voice).
  const Property* chosen = nullptr;
  for (const Property* p : tels)
    if (p->types.empty() || has_type(*p, "VOICE") || has_type(*p, "WORK") || has_type(*p, "PREF")) {
      if (!has_type(*p, "FAX")) {
        chosen = p;
        break;
      }
    }
  if (chosen == nullptr)
    for (const Property* p : tels)
      if (!has_type(*p, "FAX")) {
        chosen = p;
        break;
      }
  std::string left_out;
  for (const Property* p : tels) {
    if (p == chosen) continue;
    left_out += (left_out.empty() ? "" : ", ") + std::string(trim(text_value(p->value)));
  }
  if (!left_out.empty())
    findings.note(card.where(),
                  "telephone numbers left out (the directory keeps one): " + left_out);
  if (chosen != nullptr) {
    std::string number, ext;
    split_extension(text_value(chosen->value), &number, &ext);
    set("PHONE_NO", compact_number(t, directory_form(number).value_or(number)));
    set("EXT", ext);
  } else {
    set("PHONE_NO", "");
    set("EXT", "");
  }
  set("SELECTED", mailing.value_or(true) ? "T" : "F");
  if (!mailing) row.only_when_added.push_back(field_of(t, "SELECTED"));
  rows.push_back(std::move(row));
}

// ---------------------------------------------------------------------------------------
// Writing

void write_line(Output& out, const std::string& line) {
  out << folded_content_line(line);
}

}  // namespace

std::string vcard_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == ',' || c == ';') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

std::string folded_content_line(std::string_view line) {
  std::string out;
  std::size_t at = 0;
  std::size_t limit = 75;
  while (line.size() - at > limit) {
    std::size_t cut = at + limit;
    while (cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line.substr(at, cut - at)).append("\r\n ");
    at = cut;
    limit = 74;
  }
  out.append(line.substr(at)).append("\r\n");
  return out;
}

void read_vcards(std::string_view file, const Table& t, const ImportOptions& options,
                 std::vector<ImportRow>& rows, ImportFindings& findings) {
  stream_vcards(file, t, options, [&rows](ImportRow&& row) { rows.push_back(std::move(row)); },
                findings);
}

void stream_vcards(std::string_view file, const Table& t, const ImportOptions& options,
                   const RowSink& sink, ImportFindings& findings) {
  std::map<std::string, int> dropped;  // properties the directory has no place for
  struct NameDropped {
    std::map<std::string, int>& dropped;
    ImportFindings& findings;
    ~NameDropped() {
      std::string named;
      for (const auto& [name, cards] : dropped)
        named += (named.empty() ? "" : ", ") + name + " (" + std::to_string(cards) +
                 (cards == 1 ? " time)" : " times)");
      // First among the notes, so that a long list of others never hides it.
      if (!named.empty())
        findings.notes.insert(findings.notes.begin(),
                              "cards: left out, the directory has no place for them: " + named);
    }
  } name_dropped{dropped, findings};
  require_fields(t, table::kPhoneFields, "a phone directory table");
  std::optional<Card> card;
  std::vector<ImportRow> of_card;  // the rows of the card just read
  int cards = 0;
  bool stopped = false;  // by a line that ends the reading
  auto stop = [&stopped] {
    stopped = true;
    return false;
  };
  each_logical_line(file, [&](const Line& line) {
    const std::string where = card ? card->where() : "line " + std::to_string(line.number);
    if (trim(line.text).empty()) return true;
    Property p;
    const bool parsed = parse_property(line.text, p);
    if (!card && !(parsed && p.name == "BEGIN")) {
      findings.problem(where, "BEGIN:VCARD expected: this is not a vCard file");
      return stop();
    }
    if (!parsed) {
      findings.problem(
          where, "line " + std::to_string(line.number) + " is no vCard property (NAME:value)");
      return stop();
    }
    if (p.name == "BEGIN" && upper(trim(p.value)) == "VCARD") {
      if (card) {
        findings.problem(where, "a card begins inside another (line " +
                                    std::to_string(line.number) + "): END:VCARD is missing");
        return stop();
      }
      card = Card{++cards, line.number, {}};
      return true;
    }
    if (!card) {
      findings.problem(where, "BEGIN:VCARD expected: this is not a vCard file");
      return stop();
    }
    if (p.name == "END" && upper(trim(p.value)) == "VCARD") {
      for (const Property& q : card->properties)
        if (!kept_property(q.name)) ++dropped[q.name];
      card_to_row(*card, t, options, of_card, findings);
      for (ImportRow& row : of_card) sink(std::move(row));
      of_card.clear();
      card.reset();
      return true;
    }
    if (p.name == "VERSION") {
      const std::string v(trim(p.value));
      if (v != "2.1" && v != "3.0" && v != "4.0")
        findings.problem(where, "vCard version " + v + " is not read here (2.1, 3.0, 4.0)");
      return true;
    }
    card->properties.push_back(std::move(p));
    return true;
  });
  if (stopped) return;
  if (card) findings.problem(card->where(), "the card does not end (END:VCARD is missing)");
  if (cards == 0 && findings.problems.empty()) findings.problem("line 1", "no cards in the file");
}

int write_vcards(Session& s, Table& t, const table::UidMap& uids) {
  require_fields(t, table::kPhoneFields, "a phone directory table");
  auto text = [&t](std::string_view field) { return csv_value(t, field_of(t, field)); };
  for (t.go_top(); !t.eof(); t.skip()) {
    const std::string first = text("FNAME"), last = text("LNAME"), company = text("COMPANY");
    // The directory's form without its blanks and empty groups (" 215-555-1234",
    // "    -555-1234").
    std::string number = text("PHONE_NO");
    number.erase(0, std::min(number.find_first_not_of(" -"), number.size()));
    const std::string ext = text("EXT");
    const std::string street = text("ADDRESS"), city = text("CITY"), state = text("STATE"),
                      zip = text("ZIP");
    if ((first + last + company + number + street + city + state + zip).empty()) {
      // The blank record the directory's Add leaves when nothing is typed (an extension
      // alone is no one to call): no card, and said so.
      s.err << "vortel-db: record " << std::to_string(t.recno())
            << (ext.empty() ? std::string(" is an empty contact and is left out\n")
                            : " has no name, company, number or address and is left out\n");
      continue;
    }
    std::string full = first + (first.empty() || last.empty() ? "" : " ") + last;
    if (full.empty()) full = company;
    // A card needs a name to show: a contact of no name is shown by its number (which
    // the import never takes for a name) or its street.
    for (const std::string& shown : {number, std::string(trim(street + " " + city)), state, zip})
      if (full.empty()) full = shown;
    write_line(s.out, "BEGIN:VCARD");
    write_line(s.out, "VERSION:4.0");
    if (t.recno() <= uids.size()) write_line(s.out, "UID:" + vcard_escaped(uids.uid(t.recno())));
    write_line(s.out, "FN:" + vcard_escaped(full));
    write_line(s.out, "N:" + vcard_escaped(last) + ";" + vcard_escaped(first) + ";;;");
    if (!company.empty()) write_line(s.out, "ORG:" + vcard_escaped(company));
    if (number.find_first_of("0123456789") != std::string::npos) {
      std::string value = number;
      if (!ext.empty()) value += " ext. " + ext;
      write_line(s.out, "TEL;TYPE=work,voice;VALUE=text:" + vcard_escaped(value));
    }
    if (!(street + city + state + zip).empty())
      write_line(s.out, "ADR;TYPE=work:;;" + vcard_escaped(street) + ";" + vcard_escaped(city) + ";" +
                            vcard_escaped(state) + ";" + vcard_escaped(zip) + ";");
    const bool mailing = text("SELECTED") == "T";
    write_line(s.out, std::string(kMailingProperty) + ":" + (mailing ? "TRUE" : "FALSE"));
    if (mailing) write_line(s.out, "CATEGORIES:mailing");
    write_line(s.out, "END:VCARD");
  }
  return kExitDone;
}

}  // namespace vortel::tools
