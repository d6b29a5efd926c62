#include "tools/sync.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/core/cp437.h"
#include "platform/core/text.h"
#include "platform/files/dos_files.h"
#include "platform/files/replace.h"
#include "platform/table/table_error.h"
#include "platform/table/uid_map.h"
#include "tools/interchange.h"
#include "tools/vdir.h"

namespace vortel::tools {

namespace {

using table::Table;

constexpr std::string_view kStateHeading = "vortel sync state 1";
constexpr std::string_view kExtension = ".vcf";
// The contact's fields that travel; the mailing mark stays the desk's own.
constexpr std::string_view kFields[] = {"FNAME",   "LNAME", "PHONE_NO", "EXT", "COMPANY",
                                        "ADDRESS", "CITY",  "STATE",    "ZIP"};

std::string hash_of(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : text) h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

std::string right_trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// ---------------------------------------------------------------------------------------
// The sync state

struct StateEntry {
  std::string name;  // the item's file
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::string item_hash;
  std::string table_hash;
};

struct State {
  std::string vdir;  // the folder it was kept for
  std::map<std::string, StateEntry> by_uid;
};

std::string state_path(const std::string& dbf_path) {
  std::string stem = dbf_path;
  if (stem.size() > 4 && iequals(std::string_view(stem).substr(stem.size() - 4), ".dbf"))
    stem.resize(stem.size() - 4);
  return stem + ".sync";
}

std::vector<std::string> split_tabs(std::string_view line) {
  std::vector<std::string> parts;
  while (true) {
    const std::size_t tab = line.find('\t');
    parts.emplace_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  return parts;
}

State read_state(files::Env& env, const std::string& path) {
  State state;
  auto f = env.open(path, files::OpenMode::kRead);
  if (!f) {
    if (f.error().code == ErrorCode::kNotFound) return state;
    throw Failure(f.error().describe());
  }
  auto size = (*f)->size();
  if (!size) throw Failure(size.error().describe());
  std::string text(*size, '\0');
  auto n = (*f)->read_at(0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()),
                                                   text.size()));
  if (!n) throw Failure(n.error().describe());
  text.resize(*n);
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(at, end - at);
    at = end + 1;
    const std::vector<std::string> parts = split_tabs(line);
    if (first) {
      if (parts.size() != 2 || parts[0] != kStateHeading)
        throw Failure(path + " is not a sync state (remove it to sync afresh)");
      state.vdir = parts[1];
      first = false;
      continue;
    }
    if (parts.size() != 6) continue;  // a line a crash cut short: that contact is met anew
    StateEntry e;
    e.name = parts[1];
    e.size = std::strtoull(parts[2].c_str(), nullptr, 10);
    e.modified = std::strtoll(parts[3].c_str(), nullptr, 10);
    e.item_hash = parts[4];
    e.table_hash = parts[5];
    state.by_uid[parts[0]] = std::move(e);
  }
  return state;
}

void write_state(files::Env& env, const std::string& path, const State& state) {
  std::string text = std::string(kStateHeading) + "\t" + state.vdir + "\n";
  for (const auto& [uid, e] : state.by_uid)
    text += uid + "\t" + e.name + "\t" + std::to_string(e.size) + "\t" +
            std::to_string(e.modified) + "\t" + e.item_hash + "\t" + e.table_hash + "\n";
  files::Replacement r(env);
  auto f = r.add(path);
  if (!f) throw Failure(f.error().describe());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (Status w = (*f)->write_at(0, std::span<const std::uint8_t>(bytes, text.size())); !w)
    throw Failure(w.error().describe());
  if (Status c = r.commit(path + ".intent"); !c) throw Failure(c.error().describe());
}

// ---------------------------------------------------------------------------------------
// A contact's fields, as the table stores them

using Values = std::vector<std::string>;  // by kFields, as stored, without trailing blanks

// What the comparison of a record with an item looks at: the text without its blanks at
// either end, and of a number only its digits, letters and "+" (a number typed as
// " 555-0000" in the desk comes back from a card in the directory's form "    -555-0000").
std::string compared_form(std::string_view name, std::string text) {
  if (name == "PHONE_NO") {
    std::string kept;
    for (char c : text)
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+')
        kept += c;
    return kept;
  }
  text = right_trimmed(std::move(text));
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

Values values_of_record(const Table& t, const std::vector<int>& fields) {
  Values v;
  for (int f : fields) v.push_back(right_trimmed(t.stored_text(f)));
  return v;
}

// Two sets of a contact's fields that mean the same contact.
Values compared(const Values& v) {
  Values out;
  for (std::size_t i = 0; i < v.size(); ++i) out.push_back(compared_form(kFields[i], v[i]));
  return out;
}

std::string hash_of(const Values& v) {
  std::string joined;
  for (const std::string& s : compared(v)) joined += s + '\x1f';
  return hash_of(joined);
}

// The fields an item gives, checked as the import checks them; nothing when the table
// cannot hold them (with the reason).
std::optional<Values> values_of_row(const Table& t, const std::vector<int>& fields,
                                    const ImportRow& row, std::string* why) {
  ImportOptions options;
  options.truncate = true;
  ImportFindings findings;
  Values v;
  for (int f : fields) {
    const auto& given = row.values[static_cast<std::size_t>(f)];
    auto checked = checked_value(t, f, given.value_or(""), row.where, options, findings);
    if (!checked) {
      *why = findings.problems.empty() ? "a value cannot be stored" : findings.problems.front();
      return std::nullopt;
    }
    v.push_back(right_trimmed(checked->bytes));
  }
  return v;
}

// ---------------------------------------------------------------------------------------
// vCard text: the table's fields merged into an item, every other property kept

struct ContentLine {
  std::string text;  // unfolded
  std::string name;  // upper case, without group and parameters
  std::vector<std::string> types;  // upper case
};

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
      value = param.substr(0, eq) == "TYPE" ? param.substr(eq + 1) : std::string();
    }
    std::size_t from = 0;
    while (!value.empty()) {
      const std::size_t comma = value.find(',', from);
      std::string type = value.substr(from, comma == std::string::npos ? std::string::npos
                                                                       : comma - from);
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
  for (const ContentLine& l : lines) {
    std::size_t at = 0;
    std::size_t limit = 75;
    while (l.text.size() - at > limit) {
      std::size_t cut = at + limit;
      while (cut > at && (static_cast<unsigned char>(l.text[cut]) & 0xC0) == 0x80) --cut;
      out += l.text.substr(at, cut - at) + "\r\n ";
      at = cut;
      limit = 74;
    }
    out += l.text.substr(at) + "\r\n";
  }
  return out;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == ',' || c == ';') out += '\\';
    if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

bool has(const ContentLine& l, std::string_view type) {
  return std::find(l.types.begin(), l.types.end(), type) != l.types.end();
}

// The number the import takes: the first voice or work one (a TEL without a type is
// voice), else the first that is no fax.
int chosen_tel(const std::vector<ContentLine>& lines) {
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

// The card of `uid` holding `fields` (UTF-8, by kFields), made from `existing` (empty for a
// new card) with every property the table has no field for left as it was.
std::string merged_card(std::string_view existing, const std::string& uid, const Values& f) {
  std::vector<ContentLine> lines = unfolded(existing);
  if (lines.empty() || lines.front().name != "BEGIN") {
    lines = {parse_line("BEGIN:VCARD"), parse_line("VERSION:4.0"), parse_line("END:VCARD")};
  }
  const std::string& first = f[0];
  const std::string& last = f[1];
  std::string number = f[2];
  number.erase(0, std::min(number.find_first_not_of(" -"), number.size()));
  const std::string& ext = f[3];
  const std::string& company = f[4];
  const std::string& street = f[5];
  const std::string& city = f[6];
  const std::string& state = f[7];
  const std::string& zip = f[8];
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
  auto keep_head = [&](int i, std::string_view fallback) {
    if (i < 0) return std::string(fallback);
    const std::string& t = lines[static_cast<std::size_t>(i)].text;
    return t.substr(0, t.find(':'));
  };
  if (find("UID") < 0) lines.insert(lines.begin() + std::min<int>(2, end_at()), parse_line("UID:" + uid));
  std::string full = first + (first.empty() || last.empty() ? "" : " ") + last;
  if (full.empty()) full = company;
  if (full.empty()) full = number.empty() ? street : number;
  set("FN", keep_head(find("FN"), "FN") + ":" + escaped(full), true);
  // N keeps the parts the table has no field for (prefixes, middle names).
  {
    const int i = find("N");
    std::string rest = ";;;";
    if (i >= 0) {
      const std::string& t = lines[static_cast<std::size_t>(i)].text;
      std::size_t parts = 0, at = t.find(':');
      for (std::size_t k = at + 1; k < t.size() && at != std::string::npos; ++k) {
        if (t[k] == '\\') {
          ++k;
          continue;
        }
        if (t[k] == ';' && ++parts == 2) {
          rest = t.substr(k);
          break;
        }
      }
    }
    set("N", keep_head(i, "N") + ":" + escaped(last) + ";" + escaped(first) + rest, true);
  }
  set("ORG", company.empty() ? "" : keep_head(find("ORG"), "ORG") + ":" + escaped(company), false);
  {
    const int i = chosen_tel(lines);
    std::string value = number;
    if (!ext.empty()) value += " ext. " + ext;
    if (number.find_first_of("0123456789") == std::string::npos) {
      if (i >= 0) lines.erase(lines.begin() + i);
    } else if (i >= 0) {
      lines[static_cast<std::size_t>(i)] = parse_line(keep_head(i, "TEL") + ":" + value);
    } else {
      lines.insert(lines.begin() + end_at(), parse_line("TEL;TYPE=work,voice:" + value));
    }
  }
  {
    const int i = find("ADR");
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
        if (parts.size() > 6) country = parts[6];
      }
      const std::string adr = keep_head(i, "ADR;TYPE=work") + ":" + box + ";;" + escaped(street) +
                              ";" + escaped(city) + ";" + escaped(state) + ";" + escaped(zip) +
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

// ---------------------------------------------------------------------------------------
// The two sides

struct RecordSide {
  std::uint32_t recno = 0;
  Values values;
};

struct ItemSide {
  vdir::Item item;
  ImportRow row;
  Values values;
};

struct Counts {
  int added = 0, changed = 0, deleted = 0;
};

std::string absolute(files::Env& env, const std::string& dir) {
  if (!dir.empty() && dir.front() == '/') return dir;
  auto here = env.current_dir();
  if (!here) throw Failure(here.error().describe());
  return files::join_path(*here, dir);
}

}  // namespace

int sync_command(Session& s, const Args& args) {
  const std::string& vdir_arg = args.positional[1];
  const bool dry_run = args.has("dry-run");
  std::optional<bool> prefer_table;
  if (auto p = args.value("prefer")) {
    if (*p == "table") {
      prefer_table = true;
    } else if (*p == "vdir") {
      prefer_table = false;
    } else {
      throw Failure("--prefer takes \"table\" or \"vdir\", not \"" + *p + "\"");
    }
  }
  std::string dir = absolute(s.env, vdir_arg);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string folder_name = files::base_part(dir);
  auto listed = vdir::list(s.env, dir, kExtension);
  if (!listed) throw Failure(vdir_arg + ": " + listed.error().message);

  s.settings.deleted = true;
  table::Workspace ws(s.env, s.settings, &s.context);
  std::vector<std::string> indexes;
  const std::string own = ws.file_path(args.positional[0], ".ntx");
  if (s.env.exists(files::find_any_case(s.env, files::dir_part(own), files::base_part(own))))
    indexes.push_back(own);
  Table& t = open_table(s, ws, args.positional[0], indexes);
  const std::string table_name = files::base_part(t.path());
  if (!dry_run && t.read_only()) throw Failure(table_name + " can only be read");
  require_fields(t,
                 {"FNAME", "LNAME", "PHONE_NO", "EXT", "COMPANY", "ADDRESS", "CITY", "STATE", "ZIP",
                  "SELECTED"},
                 "a phone directory table (only contacts are synced)");
  std::vector<int> fields;
  for (std::string_view f : kFields) fields.push_back(field_of(t, f));

  const std::string spath = state_path(t.path());
  State state = read_state(s.env, spath);
  if (!state.vdir.empty() && state.vdir != dir)
    throw Failure(table_name + " is kept in step with " + state.vdir + ", not " + dir +
                  " (remove " + files::base_part(spath) + " to sync it with another folder)");
  state.vdir = dir;

  std::string uid_note;
  table::UidMap uids = table::uids_of(t, !dry_run, &uid_note);
  if (!uid_note.empty()) s.err << "vortel-db: " << uid_note << '\n';

  // The table's contacts, by UID.
  std::map<std::string, RecordSide> records;
  for (t.go_top(); !t.eof(); t.skip()) {
    if (t.recno() > uids.size()) continue;
    const std::string& uid = uids.at(t.recno()).uid;
    RecordSide r{t.recno(), values_of_record(t, fields)};
    bool empty = true;
    for (const std::string& v : r.values) empty = empty && v.empty();
    if (empty) continue;  // the blank record an Add leaves when nothing is typed
    records.emplace(uid, std::move(r));
  }

  // The folder's contacts, by UID; an item that is no sound card is passed over.
  std::map<std::string, ItemSide> items;
  std::set<std::string> unreadable_uids;
  std::vector<std::string> skipped;
  std::set<std::string> taken_names;
  for (const vdir::ItemStat& st : *listed) {
    taken_names.insert(st.name);
    auto item = vdir::read(s.env, dir, st.name);
    if (!item) {
      skipped.push_back(st.name + ": " + item.error().message);
      continue;
    }
    std::vector<ImportRow> rows;
    ImportFindings findings;
    ImportOptions options;
    options.truncate = true;
    read_vcards(item->text, t, options, rows, findings);
    std::string why;
    if (!findings.problems.empty()) {
      why = findings.problems.front();
    } else if (rows.size() != 1) {
      why = "holds " + std::to_string(rows.size()) + " cards, not one";
    } else if (rows[0].uid.empty()) {
      why = "the card has no UID";
    }
    std::optional<Values> values;
    if (why.empty()) values = values_of_row(t, fields, rows[0], &why);
    if (!why.empty() || !values) {
      skipped.push_back(st.name + ": " + why);
      // Its contact stays as it is on both sides until the item can be read again.
      for (const auto& [uid, e] : state.by_uid)
        if (e.name == st.name) unreadable_uids.insert(uid);
      continue;
    }
    const std::string uid = rows[0].uid;
    if (items.count(uid) != 0) {
      skipped.push_back(st.name + ": the UID of " + items[uid].item.stat.name + " again");
      continue;
    }
    items.emplace(uid, ItemSide{std::move(*item), std::move(rows[0]), std::move(*values)});
  }

  std::set<std::string> all;
  for (const auto& [uid, r] : records) all.insert(uid);
  for (const auto& [uid, i] : items) all.insert(uid);
  for (const auto& [uid, e] : state.by_uid) all.insert(uid);

  auto table_newer = [&](const ItemSide& item) {
    if (prefer_table) return *prefer_table;
    auto f = s.env.open(t.path(), files::OpenMode::kRead);
    std::int64_t table_time = 0;
    if (f)
      if (auto m = (*f)->modified()) table_time = *m;
    return table_time >= item.item.stat.modified;
  };

  Counts to_table, to_vdir;
  std::vector<std::string> conflicts, plan;
  struct TableChange {
    enum Kind { kAdd, kChange, kDelete } kind;
    std::string uid;
    const ItemSide* item = nullptr;
    std::uint32_t recno = 0;
  };
  std::vector<TableChange> table_changes;
  struct VdirChange {
    std::string uid;
    std::string name;
    std::string text;  // empty: remove
    bool conflict_copy = false;
  };
  std::vector<VdirChange> vdir_changes;
  State next;
  next.vdir = dir;

  auto new_name = [&](const std::string& uid) {
    std::string name = vdir::name_for_uid(uid, kExtension);
    for (int n = 2; taken_names.count(name) != 0; ++n)
      name = vdir::name_for_uid(uid + "-" + std::to_string(n), kExtension);
    taken_names.insert(name);
    return name;
  };
  auto describe = [](const Values& v) {
    std::string name = v[1] + (v[0].empty() || v[1].empty() ? "" : ", ") + v[0];
    return cp437::to_utf8(name.empty() ? v[4] : name);
  };
  auto write_from_table = [&](const std::string& uid, const RecordSide& r, const ItemSide* item) {
    Values utf8;
    for (const std::string& v : r.values) utf8.push_back(t.code_page().to_utf8(v));
    VdirChange c{uid, item ? item->item.stat.name : new_name(uid),
                 merged_card(item ? std::string_view(item->item.text) : std::string_view(), uid,
                             utf8)};
    ++(item ? to_vdir.changed : to_vdir.added);
    plan.push_back(std::string(item ? "vdir: change " : "vdir: add ") + c.name + " (" +
                   describe(r.values) + ")");
    vdir_changes.push_back(std::move(c));
  };

  for (const std::string& uid : all) {
    if (unreadable_uids.count(uid) != 0) {
      if (auto e = state.by_uid.find(uid); e != state.by_uid.end()) next.by_uid[uid] = e->second;
      continue;
    }
    const auto r = records.find(uid);
    const auto i = items.find(uid);
    const auto st = state.by_uid.find(uid);
    const RecordSide* rec = r == records.end() ? nullptr : &r->second;
    const ItemSide* item = i == items.end() ? nullptr : &i->second;
    const StateEntry* known = st == state.by_uid.end() ? nullptr : &st->second;
    if (rec == nullptr && item == nullptr) continue;  // gone on both sides
    if (rec != nullptr && item != nullptr && compared(rec->values) == compared(item->values)) {
      // In step already (or made so by a sync cut short).
      next.by_uid[uid] = {item->item.stat.name, item->item.stat.size, item->item.stat.modified,
                          hash_of(item->item.text), hash_of(rec->values)};
      continue;
    }
    const bool table_changed =
        rec == nullptr ? known != nullptr : known == nullptr || hash_of(rec->values) != known->table_hash;
    const bool vdir_changed =
        item == nullptr ? known != nullptr : known == nullptr || hash_of(item->item.text) != known->item_hash;
    bool take_table = table_changed && !vdir_changed;
    bool take_vdir = vdir_changed && !table_changed;
    if (table_changed && vdir_changed) {
      // A delete on one side against a change on the other: the change stays, so
      // nothing is lost.
      if (rec == nullptr) {
        take_vdir = true;
      } else if (item == nullptr) {
        take_table = true;
      } else {
        take_table = table_newer(*item);
        take_vdir = !take_table;
        if (take_vdir) {
          // The table's version is kept beside the item, as a contact of its own. Its UID
          // and name follow from what it holds, so a sync cut short and run again writes
          // the same copy, not a second one.
          const std::string version = hash_of(rec->values);
          const std::string copy_uid = uid + "-conflict-" + version;
          Values utf8;
          for (const std::string& v : rec->values) utf8.push_back(t.code_page().to_utf8(v));
          std::string stem = item->item.stat.name.substr(0, item->item.stat.name.size() - 4);
          std::string name = stem + ".conflict-" + version + std::string(kExtension);
          taken_names.insert(name);
          vdir_changes.push_back({copy_uid, name, merged_card({}, copy_uid, utf8), true});
          conflicts.push_back(describe(rec->values) + ": changed in " + table_name + " and in " +
                              item->item.stat.name + "; the item's version is taken, the table's kept as " +
                              name);
        } else {
          conflicts.push_back(describe(rec->values) + ": changed in " + table_name + " and in " +
                              item->item.stat.name + "; the table's version is taken; the item's was: " +
                              describe(item->values));
        }
      }
    }
    if (!take_table && !take_vdir && known != nullptr) next.by_uid[uid] = *known;
    if (take_table) {
      if (rec == nullptr) {
        VdirChange c{uid, item->item.stat.name, {}};
        plan.push_back("vdir: remove " + c.name + " (" + describe(item->values) + ")");
        ++to_vdir.deleted;
        vdir_changes.push_back(std::move(c));
      } else {
        write_from_table(uid, *rec, item);
      }
    } else if (take_vdir) {
      if (item == nullptr) {
        plan.push_back(table_name + ": delete record " + std::to_string(rec->recno) + " (" +
                       describe(rec->values) + ")");
        ++to_table.deleted;
        table_changes.push_back({TableChange::kDelete, uid, nullptr, rec->recno});
      } else if (rec == nullptr) {
        plan.push_back(table_name + ": add " + describe(item->values) + " from " +
                       item->item.stat.name);
        ++to_table.added;
        table_changes.push_back({TableChange::kAdd, uid, item, 0});
      } else {
        plan.push_back(table_name + ": change record " + std::to_string(rec->recno) + " (" +
                       describe(item->values) + ") from " + item->item.stat.name);
        ++to_table.changed;
        table_changes.push_back({TableChange::kChange, uid, item, rec->recno});
      }
    }
  }

  auto summary = [&](std::string_view lead) {
    s.out << lead << table_name << ": " << std::to_string(to_table.added) << " added, "
          << std::to_string(to_table.changed) << " changed, " << std::to_string(to_table.deleted)
          << " deleted; " << folder_name << ": " << std::to_string(to_vdir.added) << " added, "
          << std::to_string(to_vdir.changed) << " changed, " << std::to_string(to_vdir.deleted)
          << " deleted; " << std::to_string(conflicts.size()) << " conflicts\n";
    for (const std::string& c : conflicts) s.out << "  conflict: " << c << '\n';
    for (const std::string& k : skipped) s.out << "  skipped: " << k << '\n';
  };
  if (dry_run) {
    for (const std::string& p : plan) s.out << "  " << p << '\n';
    summary("Would change ");
    ws.close_all();
    return kExitDone;
  }

  // The folder first: every item written from the table holds what the table holds, so a
  // sync cut short here finds both sides in step next time.
  for (const VdirChange& c : vdir_changes) {
    if (c.text.empty()) {
      if (Status st = vdir::remove(s.env, dir, c.name); !st)
        throw Failure(c.name + ": " + st.error().message);
      continue;
    }
    auto written = vdir::write(s.env, dir, c.name, c.text);
    if (!written) throw Failure(c.name + ": " + written.error().message);
    if (c.conflict_copy) continue;  // a contact of its own, met by the next sync
    const auto r = records.find(c.uid);
    next.by_uid[c.uid] = {c.name, written->size, written->modified, hash_of(c.text),
                          hash_of(r->second.values)};
  }
  if (!vdir_changes.empty())
    if (Status st = vdir::sync_folder(s.env, dir); !st) throw Failure(vdir_arg + ": " + st.error().message);
  // Then the table. New records take their UIDs: the map knows them before the records
  // exist, so a crash between the two leaves no record without its item's UID.
  ImportOptions options;
  options.truncate = true;
  std::size_t adding = 0;
  for (const TableChange& c : table_changes)
    if (c.kind == TableChange::kAdd) {
      uids.append({c.uid, {}, 0});
      ++adding;
    }
  if (adding > 0)
    if (Status st = uids.write(s.env, t.path()); !st) throw Failure(st.error().describe());
  for (const TableChange& c : table_changes) {
    if (c.kind == TableChange::kDelete) {
      t.go_to(c.recno);
      t.delete_record();
      continue;
    }
    if (c.kind == TableChange::kAdd) {
      if (!t.append_blank()) throw Failure(table_name + " refused a new record");
      if (auto mailing = field_of(t, "SELECTED"); mailing >= 0) {
        if (Status st = t.put(mailing, Value::logical(true)); !st)
          throw table::TableError(std::move(st).error());
      }
    } else {
      t.go_to(c.recno);
    }
    ImportFindings findings;
    for (int f : fields) {
      const auto& given = c.item->row.values[static_cast<std::size_t>(f)];
      auto v = checked_value(t, f, given.value_or(""), c.item->row.where, options, findings);
      if (!v) continue;
      if (Status st = put_value(t, *v); !st) throw table::TableError(std::move(st).error());
    }
    next.by_uid[c.uid] = {c.item->item.stat.name, c.item->item.stat.size,
                          c.item->item.stat.modified, hash_of(c.item->item.text),
                          hash_of(values_of_record(t, fields))};
  }
  // One commit point for all the table's changes: they are made durable together, before
  // the state that tells they are done.
  t.commit();
  std::string note;
  (void)table::uids_of(t, true, &note);
  if (!note.empty()) s.err << "vortel-db: " << note << '\n';
  ws.close_all();
  write_state(s.env, spath, next);
  summary("Synced ");
  return kExitDone;
}

}  // namespace vortel::tools
