// The item texts of a sync: a contact's fields merged into its vCard, an appointment's into
// its iCalendar event, every property the table has no field for kept as it was.
#include "tools/sync_items.h"

#include "tools/interchange.h"

#include <algorithm>

namespace vortel::tools {

namespace {

// Only text is ever written back out. name and types are derived from it for lookups, so a changed
// property is replaced by a freshly parsed line and never edited in place.
struct ContentLine {
  std::string text;  // unfolded
  std::string name;  // upper case, without group and parameters
  std::vector<std::string> types;  // upper case
};

// Splits the part before the first colon and leaves the text itself untouched.
// "item1.TEL;TYPE=work,voice:555" gives the name TEL and the types WORK and VOICE; a line without
// a colon is treated as all head.
ContentLine parse_line(std::string text) {
  ContentLine l;
  l.text = std::move(text);
  const std::size_t colon = l.text.find(':');
  const std::string head = l.text.substr(0, colon);
  std::size_t semi = head.find(';');
  std::string name = head.substr(0, semi);
  if (auto dot = name.find('.'); dot != std::string::npos) name.erase(0, dot + 1);
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  l.name = name;
  while (semi != std::string::npos) {
    const std::size_t next = head.find(';', semi + 1);
    std::string param = head.substr(semi + 1, next == std::string::npos ? std::string::npos
                                                                         : next - semi - 1);
    for (char& c : param) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    std::string value = param;
    if (auto eq = param.find('='); eq != std::string::npos) {
      // A bare parameter, as in "TEL;FAX:", counts as a type itself. A named parameter other than
      // TYPE yields an empty value, which skips the loop below.
      value = param.substr(0, eq) == "TYPE" ? param.substr(eq + 1) : std::string();
    }
    std::size_t from = 0;
    while (!value.empty()) {
      const std::size_t comma = value.find(',', from);
      std::string type = value.substr(from, comma == std::string::npos ? std::string::npos
                                                                       : comma - from);
      // Quotes go after the split at commas, so TYPE="work,voice" still gives two types, each
      // having lost one quote mark.
      type.erase(std::remove(type.begin(), type.end(), '"'), type.end());
      if (!type.empty()) l.types.push_back(type);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    semi = next;
  }
  return l;
}

std::vector<ContentLine> unfolded(std::string_view text) {
  std::vector<ContentLine> lines;
  std::vector<std::string> raw;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view physical = text.substr(at, end - at);
    while (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
    at = end + 1;
    // A line that starts with a space or tab continues the one before it, and just that one
    // character is dropped. Joining must come before parsing, since a fold may fall inside a name
    // or parameter.
    if (!raw.empty() && !physical.empty() && (physical[0] == ' ' || physical[0] == '\t'))
      raw.back() += physical.substr(1);
    else if (!physical.empty())
      raw.emplace_back(physical);
  }
  for (std::string& r : raw) lines.push_back(parse_line(std::move(r)));
  return lines;
}

std::string folded(const std::vector<ContentLine>& lines) {
  std::string out;
  for (const ContentLine& l : lines) out += folded_content_line(l.text);
  return out;
}

bool has(const ContentLine& l, std::string_view type) {
  return std::find(l.types.begin(), l.types.end(), type) != l.types.end();
}

// The number the import takes: the first voice or work one (a TEL without a type is
// voice), else the first that is no fax.
int chosen_tel(const std::vector<ContentLine>& lines) {
  // The result is an index into all the lines, or -1. With a fax, a home and a cell number in that
  // order the cell number is taken here; without the cell number, the second pass takes the home
  // one.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ContentLine& l = lines[i];
    if (l.name == "TEL" && !has(l, "FAX") &&
        (l.types.empty() || has(l, "VOICE") || has(l, "WORK") || has(l, "PREF") ||
         has(l, "CELL")))
      return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].name == "TEL" && !has(lines[i], "FAX")) return static_cast<int>(i);
  return -1;
}

}  // namespace

// Edits the card as a list of lines, so properties not touched below keep their place and text.
// The fields are read by position, so f must hold all nine.
std::string merged_card(std::string_view existing, const std::string& uid, const Values& f) {
  std::vector<ContentLine> lines = unfolded(existing);
  // Text that does not open with BEGIN is dropped whole, and the contact starts from an empty
  // card.
  if (lines.empty() || lines.front().name != "BEGIN") {
    lines = {parse_line("BEGIN:VCARD"), parse_line("VERSION:4.0"), parse_line("END:VCARD")};
  }
  const std::string& first = f[0];
  const std::string& last = f[1];
  std::string number = f[2];
  // Strips leading blanks and dashes. A number of nothing else gives npos, which min clamps to the
  // length, so it becomes empty.
  number.erase(0, std::min(number.find_first_not_of(" -"), number.size()));
  const std::string& ext = f[3];
  const std::string& company = f[4];
  const std::string& street = f[5];
  const std::string& city = f[6];
  const std::string& state = f[7];
  const std::string& zip = f[8];
  // An index found here holds only until the next insert or erase, so each step below looks its
  // property up again.
  auto find = [&lines](std::string_view name) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].name == name) return static_cast<int>(i);
    return -1;
  };
  auto end_at = [&]() {
    const int e = find("END");
    return e < 0 ? static_cast<int>(lines.size()) : e;
  };
  // Sets the first property `name` to `text`, adding it before END when missing; removes
  // it when `text` is empty and `keep_empty` is false.
  auto set = [&](std::string_view name, const std::string& text, bool keep_empty) {
    const int i = find(name);
    if (text.empty() && !keep_empty) {
      if (i >= 0) lines.erase(lines.begin() + i);
      return;
    }
    if (i >= 0) {
      lines[static_cast<std::size_t>(i)] = parse_line(text);
    } else {
      lines.insert(lines.begin() + end_at(), parse_line(text));
    }
  };
  // Keeps the group and parameters of an existing property, so only its value changes.
  auto keep_head = [&](int i, std::string_view fallback) {
    if (i < 0) return std::string(fallback);
    const std::string& t = lines[static_cast<std::size_t>(i)].text;
    return t.substr(0, t.find(':'));
  };
  // A UID already in the card is left as it is. A new one goes in at index 2, after BEGIN and
  // VERSION in a new card, or before END if that comes sooner.
  if (find("UID") < 0) lines.insert(lines.begin() + std::min<int>(2, end_at()), parse_line("UID:" + uid));
  std::string full = first + (first.empty() || last.empty() ? "" : " ") + last;
  // FN is always written, so a contact without a name shows its company, else its number, else its
  // street.
  if (full.empty()) full = company;
  if (full.empty()) full = number.empty() ? street : number;
  set("FN", keep_head(find("FN"), "FN") + ":" + vcard_escaped(full), true);
  // N keeps the components the table has no field for (prefixes, middle names).
  {
    const int i = find("N");
    // rest begins with the semicolon that ends the first name, so the default completes the five
    // components of N: "Doe;Ann;;;".
    std::string rest = ";;;";
    if (i >= 0) {
      const std::string& t = lines[static_cast<std::size_t>(i)].text;
      std::size_t parts = 0, at = t.find(':');
      for (std::size_t k = at + 1; k < t.size() && at != std::string::npos; ++k) {
        if (t[k] == '\\') {
          ++k;
          continue;
        }
        // For "N:Doe;Ann;May;Dr.;" the second separator is the one before May, so rest becomes
        // ";May;Dr.;". Escaped semicolons were skipped above and do not count.
        if (t[k] == ';' && ++parts == 2) {
          rest = t.substr(k);
          break;
        }
      }
    }
    set("N", keep_head(i, "N") + ":" + vcard_escaped(last) + ";" + vcard_escaped(first) + rest, true);
  }
  set("ORG", company.empty() ? "" : keep_head(find("ORG"), "ORG") + ":" + vcard_escaped(company), false);
  {
    const int i = chosen_tel(lines);
    std::string value = number;
    if (!ext.empty()) value += " ext. " + ext;
    // Without a digit there is no number to write, so the chosen TEL is removed, while the card's
    // other numbers stay.
    if (number.find_first_of("0123456789") == std::string::npos) {
      if (i >= 0) lines.erase(lines.begin() + i);
    } else if (i >= 0) {
      // Keeping the head leaves the number its own types, so a cell number stays marked as one.
      lines[static_cast<std::size_t>(i)] = parse_line(keep_head(i, "TEL") + ":" + value);
    } else {
      lines.insert(lines.begin() + end_at(), parse_line("TEL;TYPE=work,voice:" + value));
    }
  }
  {
    const int i = find("ADR");
    // The whole address goes only when all four fields are empty, and its box and country go with
    // it.
    if ((street + city + state + zip).empty()) {
      if (i >= 0) lines.erase(lines.begin() + i);
    } else {
      // The post office box and the country stay; the extended part went into the street
      // when the card was read.
      std::string box, country;
      if (i >= 0) {
        const std::string& t = lines[static_cast<std::size_t>(i)].text;
        std::vector<std::string> parts(1);
        for (std::size_t k = t.find(':') + 1; k < t.size(); ++k) {
          // Escape pairs are copied unchanged, so an escaped semicolon does not split a part, and
          // box and country can be written back below without escaping them again.
          if (t[k] == '\\' && k + 1 < t.size()) {
            parts.back() += t.substr(k, 2);
            ++k;
          } else if (t[k] == ';') {
            parts.emplace_back();
          } else {
            parts.back() += t[k];
          }
        }
        box = parts[0];
        // Country is the seventh component; a shorter address leaves it empty.
        if (parts.size() > 6) country = parts[6];
      }
      // The second component is written empty, because its text is already in the street and would
      // otherwise appear twice.
      const std::string adr = keep_head(i, "ADR;TYPE=work") + ":" + box + ";;" + vcard_escaped(street) +
                              ";" + vcard_escaped(city) + ";" + vcard_escaped(state) + ";" + vcard_escaped(zip) +
                              ";" + country;
      if (i >= 0) {
        lines[static_cast<std::size_t>(i)] = parse_line(adr);
      } else {
        lines.insert(lines.begin() + end_at(), parse_line(adr));
      }
    }
  }
  return folded(lines);
}


}  // namespace vortel::tools
