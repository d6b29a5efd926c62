/*
 * Brings a contact or appointment table into step with a folder of vCard or iCalendar items, using
 * the state kept from the last sync to tell which side changed. Both sides are read into maps by
 * UID, each UID holding one version per recurrence, and compared in a canonical form. A deciding
 * pass collects the changes, and a dry run prints them and stops there. Otherwise the folder is
 * written first, then the UID map, then the table with one commit, and the state last, so a sync
 * cut short still has its old state to start from.
 */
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
#include "tools/record_text.h"
#include "tools/sync_items.h"
#include "tools/vdir.h"

namespace vortel::tools {

namespace {

using table::Table;

constexpr std::string_view kStateHeading = "vortel sync state 1";

// Folds each byte in by xor and a multiply modulo 2^64, and gives 16 hex digits, which with the
// terminator just fill hex. The result is kept in the state file and in the names of conflict
// copies, so with another formula each stored hash would miss, and a record and an item that
// differ would look changed on both sides.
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

// "events.dbf" gives "events.sync", whatever the case of the extension; other names just get
// ".sync" added. A bare ".dbf" counts as another name, since the stem must be longer than its
// extension.
std::string state_path(const std::string& dbf_path) {
  std::string stem = dbf_path;
  if (stem.size() > 4 && iequals(std::string_view(stem).substr(stem.size() - 4), ".dbf"))
    stem.resize(stem.size() - 4);
  return stem + ".sync";
}

// Empty parts are kept: a line of two tabs gives three parts, an empty line gives one.
// read_state() needs this, as it tells whole lines from cut ones by their number of parts.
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

// No file means a first sync and gives an empty state, whose empty vdir agrees with whatever
// folder is named. Other errors end the command: without the state, an entry deleted on one side
// would look new on the other and come back.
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
  // The read may give fewer bytes than size() told, so the text is cut to what came.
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

// Writes a heading with the folder, then six parts for each UID, in the number and order
// read_state() expects. A part added here needs the count there changed as well, or each line
// would be passed over as cut short.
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
// What is synced: contacts or appointments

struct Kind {
  std::string_view extension;
  std::string_view what;
  // A table is of this kind when it has all of these fields.
  std::span<const std::string_view> required;
  // Their order is also the order of raw and canon in a Version, and describe() in sync_command()
  // picks values by that position.
  std::span<const std::string_view> fields;  // that travel
  void (*read)(std::string_view, const Table&, const ImportOptions&, std::vector<ImportRow>&,
               ImportFindings&);
  bool dated;  // an item may hold several dates (a series)
};

const Kind& contacts_kind() {
  // The mailing mark stays the desk's own.
  static const Kind k{".vcf",      "contacts", table::kPhoneFields, table::kContactFields,
                      read_vcards, false};
  return k;
}

const Kind& appointments_kind() {
  static const Kind k{
      ".ics", "appointments", table::kAppointmentFields, table::kAppointmentFields, read_icalendar,
      true};
  return k;
}

// ---------------------------------------------------------------------------------------
// A record's fields, as the table stores them and as they are compared

struct Version {
  // Both lists run parallel to the kind's fields, so index i means the same field in either.
  Values raw;    // as stored (text in the table's code page), without trailing blanks
  Values canon;  // what the comparison of a record with an item looks at
};

// The compared form of a field's stored text: without its blanks at either end; of a
// number only its digits, letters and "+" (a number typed " 555-0000" in the desk comes
// back from a card in the directory's form "    -555-0000"); a time as "hh:mm" or nothing;
// memo text with LF line ends.
std::string canonical(std::string_view name, std::string text) {
  // Both numbers in the example above come down to "5550000".
  if (name == "PHONE_NO") {
    std::string kept;
    for (char c : text)
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+')
        kept += c;
    return kept;
  }
  if (name == "TIME") {
    std::string digits;
    for (char c : text)
      if (c >= '0' && c <= '9') digits += c;
    // "0930" and "09:30" both give "09:30", while "9:30" has only three digits and compares as no
    // time at all.
    return digits.size() == 4 ? digits.substr(0, 2) + ":" + digits.substr(2) : std::string();
  }
  if (name == "COMMENTS") text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\0'))
    text.pop_back();
  // For an empty text find_first_not_of() gives npos, which min() brings down to the length, here
  // 0, so nothing is erased.
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

Version make_version(const Kind& kind, Values raw) {
  Version v;
  for (std::size_t i = 0; i < raw.size(); ++i)
    v.canon.push_back(canonical(kind.fields[i], raw[i]));
  v.raw = std::move(raw);
  return v;
}

// Dates are taken as dtos() text and trimmed, as version_of_row() does, so that the same date
// gives the same string from either side.
Version version_of_record(const Kind& kind, const Table& t, const std::vector<int>& fields) {
  Values raw;
  for (int f : fields) {
    if (t.fields()[static_cast<std::size_t>(f)].type == 'D') {
      raw.push_back(right_trimmed(dtos(t.get(f).as_date())));
    } else {
      raw.push_back(right_trimmed(t.stored_text(f)));
    }
  }
  return make_version(kind, std::move(raw));
}

// The fields a row of an item gives, checked as the import checks them; nothing when the
// table cannot hold them (with the reason).
std::optional<Version> version_of_row(const Kind& kind, const Table& t,
                                      const std::vector<int>& fields, const ImportRow& row,
                                      std::string* why) {
  ImportOptions options;
  // Long values are cut to the field here as they are when the row is stored; otherwise an item
  // with a long text would differ from its own record at each sync.
  options.truncate = true;
  ImportFindings findings;
  Values raw;
  for (int f : fields) {
    // A row's values are indexed by the table's field number, while raw is filled in the order of
    // the kind's fields.
    const auto& given = row.values[static_cast<std::size_t>(f)];
    auto checked = checked_value(t, f, given.value_or(""), row.where, options, findings);
    if (!checked) {
      // No value has two meanings: with a problem noted the whole row is refused, without one the
      // field is simply blank.
      if (!findings.problems.empty()) {
        *why = findings.problems.front();
        return std::nullopt;
      }
      raw.emplace_back();  // a value the field leaves blank
      continue;
    }
    raw.push_back(checked->text ? right_trimmed(checked->bytes)
                                : right_trimmed(dtos(checked->value.as_date())));
  }
  return make_version(kind, std::move(raw));
}

using Versions = std::map<std::string, Version>;  // by RECURRENCE-ID text ("" alone)

// The separators keep neighbouring values apart, so "ab", "c" and "a", "bc" do not hash alike. The
// map's order makes the result independent of where a series' records stand in the table, and
// using canon means that a change of blanks alone is no change.
std::string hash_of(const Versions& versions) {
  std::string joined;
  for (const auto& [recurrence, v] : versions) {
    joined += recurrence + '\x1e';
    for (const std::string& s : v.canon) joined += s + '\x1f';
  }
  return hash_of(joined);
}

// Both maps are sorted by recurrence, so walking them side by side pairs the same dates; a date
// only one side has shows up as a different key or size.
bool same(const Versions& a, const Versions& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || i->second.canon != j->second.canon) return false;
  return true;
}

// ---------------------------------------------------------------------------------------
// The two sides

struct RecordSide {
  // Has the same keys as versions; take_item() looks a date up in one after finding it in the
  // other.
  std::map<std::string, std::uint32_t> recno;  // by RECURRENCE-ID text
  Versions versions;
};

struct ItemSide {
  vdir::Item item;
  // Kept beside the versions because the table is filled from the row, while the versions serve
  // only to compare and to describe.
  std::map<std::string, ImportRow> rows;  // by RECURRENCE-ID text
  Versions versions;
};

struct Counts {
  int added = 0, changed = 0, deleted = 0;
};

// Only puts the current directory in front; "." and ".." are not resolved. The state compares
// folders as text, so the same folder named by another path counts as a different one.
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
  // Stays unset without --prefer, and then the file times decide.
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
  // Trailing slashes go as well, so "cal/" and "cal" agree with the same folder in the state; a
  // lone "/" stays.
  std::string dir = absolute(s.env, vdir_arg);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string folder_name = files::base_part(dir);

  // Set before the workspace is made from these settings: as with SET DELETED ON in xBase, deleted
  // records are hidden, so they count as gone from the table.
  s.settings.deleted = true;
  table::Workspace ws(s.env, s.settings, &s.context);
  std::vector<std::string> indexes;
  // The table's own index, when there is one, is opened along with it, so that the records added
  // and changed below enter the index too.
  const std::string own = ws.file_path(args.positional[0], ".ntx");
  if (s.env.exists(files::find_any_case(s.env, files::dir_part(own), files::base_part(own))))
    indexes.push_back(own);
  Table& t = open_table(s, ws, args.positional[0], indexes);
  const std::string table_name = files::base_part(t.path());
  if (!dry_run && t.read_only()) throw Failure(table_name + " can only be read");
  // The loop does not stop at a match, so a table with the required fields of both kinds is taken
  // as appointments.
  const Kind* found = nullptr;
  for (const Kind* k : {&contacts_kind(), &appointments_kind()}) {
    bool all = true;
    for (std::string_view f : k->required) all = all && t.field_index(f) >= 0;
    if (all) found = k;
  }
  if (found == nullptr)
    throw Failure(table_name + " is neither a phone directory table nor an appointment table");
  const Kind& kind = *found;
  // Table field numbers, parallel to the kind's fields: fields[i] is where value i of a Version is
  // stored.
  std::vector<int> fields;
  for (std::string_view f : kind.fields) fields.push_back(field_of(t, f));
  auto listed = vdir::list(s.env, dir, kind.extension);
  if (!listed) throw Failure(vdir_arg + ": " + listed.error().message);

  const std::string spath = state_path(t.path());
  State state = read_state(s.env, spath);
  if (!state.vdir.empty() && state.vdir != dir)
    throw Failure(table_name + " is kept in step with " + state.vdir + ", not " + dir +
                  " (remove " + files::base_part(spath) + " to sync it with another folder)");

  std::string uid_note;
  table::UidMap uids = table::uids_of(t, !dry_run, &uid_note);
  if (!uid_note.empty()) s.err << "vortel-db: " << uid_note << '\n';

  // The table's side, by UID.
  std::map<std::string, RecordSide> records;
  for (t.go_top(); !t.eof(); t.skip()) {
    // A record past the end of the map has no UID to be matched by, so it takes no part.
    if (t.recno() > uids.size()) continue;
    Version v = version_of_record(kind, t, fields);
    bool empty = true;
    for (const std::string& c : v.canon) empty = empty && c.empty();
    if (empty) continue;  // the blank record an Add leaves when nothing is typed
    // The records of a series share one UID and lie here side by side, told apart by their
    // recurrence text.
    RecordSide& r = records[std::string(uids.uid(t.recno()))];
    const std::string recurrence(uids.recurrence(t.recno()));
    r.recno[recurrence] = t.recno();
    r.versions[recurrence] = std::move(v);
  }

  // The folder's side, by UID; an item that cannot be read is passed over.
  std::map<std::string, ItemSide> items;
  std::set<std::string> unreadable_uids;
  std::vector<std::string> skipped;
  std::set<std::string> taken_names;
  for (const vdir::ItemStat& st : *listed) {
    // Noted before the item is read, so that a new item never gets the name of a file that turns
    // out to be unusable.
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
    options.until = default_horizon();  // dates of series as an import takes them
    kind.read(item->text, t, options, rows, findings);
    std::string why;
    std::string uid;
    if (!findings.problems.empty()) {
      why = findings.problems.front();
    } else if (rows.empty()) {
      why = "holds nothing the table can take";
    } else {
      uid = rows[0].uid;
      for (const ImportRow& r : rows)
        if (r.uid != uid) why = "holds more than one UID";
      if (uid.empty()) why = "has no UID";
      if (!kind.dated && rows.size() != 1) why = "holds " + std::to_string(rows.size()) + " cards, not one";
    }
    // The text moves into side only after the reader above has gone through it.
    ItemSide side{std::move(*item), {}, {}};
    // The first row the table cannot hold ends the loop with why set, and the half-filled side is
    // then dropped as a whole: a series is taken complete or not at all.
    for (ImportRow& r : rows) {
      if (!why.empty()) break;
      auto v = version_of_row(kind, t, fields, r, &why);
      if (!v) break;
      side.versions[r.recurrence] = std::move(*v);
      // The row is moved away here, so its recurrence has to be used for the version first.
      side.rows.emplace(r.recurrence, std::move(r));
    }
    if (!why.empty()) {
      skipped.push_back(st.name + ": " + why);
      // Its records stay as they are on both sides until the item can be read again.
      for (const auto& [u, e] : state.by_uid)
        if (e.name == st.name) unreadable_uids.insert(u);
      continue;
    }
    // The first item in the folder's listing keeps the UID; later ones are only reported.
    if (items.count(uid) != 0) {
      skipped.push_back(st.name + ": the UID of " + items[uid].item.stat.name + " again");
      continue;
    }
    items.emplace(uid, std::move(side));
  }

  // UIDs known only from the state belong here too, so that each entry is either carried over or
  // dropped on purpose.
  std::set<std::string> all;
  for (const auto& [uid, r] : records) all.insert(uid);
  for (const auto& [uid, i] : items) all.insert(uid);
  for (const auto& [uid, e] : state.by_uid) all.insert(uid);

  // The time of the whole table file stands for each of its records. Should it not be readable, 0
  // makes the items look newer.
  std::int64_t table_time = 0;
  if (auto f = s.env.open(t.path(), files::OpenMode::kRead); f)
    if (auto m = (*f)->modified()) table_time = *m;
  auto table_newer = [&](const ItemSide& item) {
    if (prefer_table) return *prefer_table;
    // With equal times the table wins.
    return table_time >= item.item.stat.modified;
  };
  auto to_utf8 = [&](const Version& v) {
    Values out;
    // Contacts go out as stored, so a phone number keeps its punctuation, which canon has lost.
    // Appointments go out in canonical form, with times as "hh:mm".
    const Values& from = kind.dated ? v.canon : v.raw;
    for (std::size_t i = 0; i < from.size(); ++i)
      out.push_back(t.fields()[static_cast<std::size_t>(fields[i])].type == 'M'
                        ? memo_utf8(t.code_page(), from[i], true)
                        : t.code_page().to_utf8(from[i]));
    return out;
  };
  auto describe = [&](const Versions& versions) {
    // Needs at least one version; for a series this is the one whose recurrence text sorts first.
    const Version& v = versions.begin()->second;
    std::string name;
    if (kind.dated) {
      name = v.canon[2] + " (" + v.canon[0].substr(0, 4) + "-" + v.canon[0].substr(4, 2) + "-" +
             v.canon[0].substr(6, 2) + (versions.size() > 1 ? " and later" : "") + ")";
    } else {
      name = v.canon[1] + (v.canon[0].empty() || v.canon[1].empty() ? "" : ", ") + v.canon[0];
      if (name.empty()) name = v.canon[4];
    }
    return t.code_page().to_utf8(name);
  };
  // The item text for the table's versions of a UID, merged into `existing`.
  auto item_text = [&](const std::string& uid, const Versions& versions, const ItemSide* item,
                       std::string* why) -> std::optional<std::string> {
    // Without an item the merge starts from an empty text and makes a new one.
    const std::string_view existing = item != nullptr ? std::string_view(item->item.text) : "";
    if (!kind.dated) return merged_card(existing, uid, to_utf8(versions.begin()->second));
    std::map<std::string, Values> mine, theirs;
    for (const auto& [r, v] : versions) mine[r] = to_utf8(v);
    if (item != nullptr)
      for (const auto& [r, v] : item->versions) theirs[r] = to_utf8(v);
    return merged_event(existing, uid, mine, theirs, why);
  };

  // Counted while deciding, not while writing, so a dry run reports the same numbers as the real
  // one.
  Counts to_table, to_vdir;
  std::vector<std::string> conflicts, plan;
  struct TableChange {
    enum Kind { kAdd, kChange, kDelete } kind;
    std::string uid;
    std::string recurrence;
    // Points into items, which must therefore not lose entries until the changes have been made;
    // it is null for a delete.
    const ImportRow* row = nullptr;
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
  // What each UID is in step with once the changes are made.
  struct Settled {
    // Null when this run writes the item: its size and time are known only after the write, and
    // the state entry is made there.
    const ItemSide* item = nullptr;  // when the item stays as it is
    std::string table_hash;
  };
  std::map<std::string, Settled> settled;
  // Built afresh rather than edited, so a UID that nobody enters here is forgotten.
  State next;
  next.vdir = dir;

  // When the name for "abc" is taken, the one for "abc-2" is tried, then "abc-3". The name found
  // is reserved at once, so two new items of one run cannot share it.
  auto new_name = [&](const std::string& uid) {
    std::string name = vdir::name_for_uid(uid, kind.extension);
    for (int n = 2; taken_names.count(name) != 0; ++n)
      name = vdir::name_for_uid(uid + "-" + std::to_string(n), kind.extension);
    taken_names.insert(name);
    return name;
  };
  // An item already there keeps its file name. When no text can be made, the reason is listed,
  // nothing is counted, and the caller learns from false that the old state must stand.
  auto write_from_table = [&](const std::string& uid, const RecordSide& r, const ItemSide* item) {
    std::string why;
    auto text = item_text(uid, r.versions, item, &why);
    if (!text) {
      skipped.push_back(describe(r.versions) + ": " + why);
      return false;
    }
    VdirChange c{uid, item ? item->item.stat.name : new_name(uid), std::move(*text)};
    ++(item ? to_vdir.changed : to_vdir.added);
    plan.push_back(std::string(item ? "vdir: change " : "vdir: add ") + c.name + " (" +
                   describe(r.versions) + ")");
    vdir_changes.push_back(std::move(c));
    return true;
  };
  // The item's versions into the table: each date's record changed or added, the dates
  // the item no longer has deleted.
  auto take_item = [&](const std::string& uid, const ItemSide& item, const RecordSide* rec) {
    for (const auto& [recurrence, v] : item.versions) {
      const ImportRow* row = &item.rows.at(recurrence);
      if (rec != nullptr && rec->recno.count(recurrence) != 0) {
        // A date that agrees already is left alone, so one moved date in a long series changes a
        // single record.
        if (rec->versions.at(recurrence).canon == v.canon) continue;
        ++to_table.changed;
        table_changes.push_back(
            {TableChange::kChange, uid, recurrence, row, rec->recno.at(recurrence)});
      } else {
        ++to_table.added;
        table_changes.push_back({TableChange::kAdd, uid, recurrence, row, 0});
      }
    }
    if (rec != nullptr)
      for (const auto& [recurrence, n] : rec->recno)
        if (item.versions.count(recurrence) == 0) {
          ++to_table.deleted;
          table_changes.push_back({TableChange::kDelete, uid, recurrence, nullptr, n});
        }
    plan.push_back(table_name + ": take " + describe(item.versions) + " from " + item.item.stat.name);
    // The table does not hold these versions yet, but will once the changes are made, so their
    // hash is recorded as the table's.
    settled[uid] = {&item, hash_of(item.versions)};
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
    // With no entry in next, the UID is forgotten.
    if (rec == nullptr && item == nullptr) continue;  // gone on both sides
    // Comes before the tests for changes, so matching sides settle without a write even when no
    // state is known, as in a first sync of a folder that already fits the table.
    if (rec != nullptr && item != nullptr && same(rec->versions, item->versions)) {
      // In step already (or made so by a sync cut short).
      settled[uid] = {item, hash_of(rec->versions)};
      continue;
    }
    // A missing record is a change only if the state knew it, which means it was deleted; a record
    // the state does not know is new. So for a new item alone the table counts as unchanged, and
    // the item is taken.
    const bool table_changed = rec == nullptr ? known != nullptr
                                              : known == nullptr ||
                                                    hash_of(rec->versions) != known->table_hash;
    // The hash covers the item's whole text, so an edit to something the table has no field for
    // counts as a change too.
    const bool vdir_changed = item == nullptr ? known != nullptr
                                              : known == nullptr ||
                                                    hash_of(item->item.text) != known->item_hash;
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
        // Time and --prefer decide only between single versions. When either side holds a series,
        // the item's version is taken.
        const bool single = rec->versions.size() == 1 && item->versions.size() == 1;
        take_table = single && table_newer(*item);
        take_vdir = !take_table;
        if (take_vdir && single) {
          // The table's version is kept beside the item, as one of its own. Its UID and
          // name follow from what it holds, so a sync cut short and run again writes the
          // same copy, not a second one.
          const std::string version = hash_of(rec->versions);
          const std::string copy_uid = uid + "-conflict-" + version;
          Versions copy;
          // The empty recurrence makes the copy an entry of its own, not a date of some series.
          copy[""] = rec->versions.begin()->second;
          std::string why;
          if (auto text = item_text(copy_uid, copy, nullptr, &why)) {
            // "a.vcf" becomes "a.conflict-", the 16 hex digits and ".vcf". Keeping the extension
            // is what lets the next sync list the copy.
            const std::string& n = item->item.stat.name;
            const std::string name =
                n.substr(0, n.size() - kind.extension.size()) + ".conflict-" + version +
                std::string(kind.extension);
            taken_names.insert(name);
            vdir_changes.push_back({copy_uid, name, std::move(*text), true});
            conflicts.push_back(describe(rec->versions) + ": changed in " + table_name +
                                " and in " + n + "; the item's version is taken, the table's kept as " +
                                name);
          }
        } else if (take_vdir) {
          conflicts.push_back(describe(rec->versions) + ": changed in " + table_name + " and in " +
                              item->item.stat.name +
                              "; the item's version of the series is taken");
        } else {
          conflicts.push_back(describe(rec->versions) + ": changed in " + table_name + " and in " +
                              item->item.stat.name + "; the table's version is taken; the item's was: " +
                              describe(item->versions));
        }
      }
    }
    // The sides differ, yet neither has moved since the last sync, so the entry is carried over
    // and the difference stays as it was.
    if (!take_table && !take_vdir) {
      if (known != nullptr) next.by_uid[uid] = *known;
      continue;
    }
    if (take_table) {
      if (rec == nullptr) {
        // The record was deleted and the item is unchanged. No state entry follows, so the UID is
        // forgotten once the file is gone.
        plan.push_back("vdir: remove " + item->item.stat.name + " (" + describe(item->versions) + ")");
        ++to_vdir.deleted;
        vdir_changes.push_back({uid, item->item.stat.name, {}});
      } else if (write_from_table(uid, *rec, item)) {
        settled[uid] = {nullptr, hash_of(rec->versions)};
      } else if (known != nullptr) {
        // The item could not be made; the old entry keeps the change visible, and the next sync
        // tries again.
        next.by_uid[uid] = *known;
      }
    } else if (item == nullptr) {
      plan.push_back(table_name + ": delete " + describe(rec->versions));
      // The item was deleted, so the records of all its dates go, not only the first.
      for (const auto& [recurrence, n] : rec->recno) {
        ++to_table.deleted;
        table_changes.push_back({TableChange::kDelete, uid, recurrence, nullptr, n});
      }
    } else {
      take_item(uid, *item, rec);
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
  // Stops before any item, record or state is written.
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
    if (c.conflict_copy) continue;  // a record of its own, met by the next sync
    // Size, time and hash are those of the file just written; the table's hash was set aside when
    // the write was planned.
    next.by_uid[c.uid] = {c.name, written->size, written->modified, hash_of(c.text),
                          settled[c.uid].table_hash};
  }
  if (!vdir_changes.empty())
    if (Status st = vdir::sync_folder(s.env, dir); !st)
      throw Failure(vdir_arg + ": " + st.error().message);
  // Then the table. New records take their UIDs: the map knows them before the records
  // exist, so a crash between the two leaves no record without its item's UID.
  ImportOptions options;
  // The same option as in version_of_row(), so what is stored is what was compared.
  options.truncate = true;
  std::size_t adding = 0;
  // The map goes by record number, so UIDs must be added in the order in which the loop below
  // appends the records. Both loops walk table_changes from the front, which keeps them aligned.
  for (const TableChange& c : table_changes)
    if (c.kind == TableChange::kAdd) {
      uids.append(c.uid, c.recurrence, 0);
      ++adding;
    }
  if (adding > 0)
    if (Status st = uids.write(s.env, t.path()); !st) throw Failure(st.error().describe());
  for (const TableChange& c : table_changes) {
    if (c.kind == TableChange::kDelete) {
      // Deleting only marks a record in a DBF file, so the record numbers gathered earlier still
      // hold throughout this loop.
      t.go_to(c.recno);
      t.delete_record();
      continue;
    }
    if (c.kind == TableChange::kAdd) {
      if (!t.append_blank()) throw Failure(table_name + " refused a new record");
      // Only a new contact gets the mark set; a changed one keeps whatever the desk has given it.
      if (const int mailing = t.field_index("SELECTED"); mailing >= 0 && !kind.dated)
        if (Status st = t.put(mailing, Value::logical(true)); !st)
          throw table::TableError(std::move(st).error());
    } else {
      t.go_to(c.recno);
    }
    ImportFindings findings;
    // Each field that travels is written, blank ones included, so a value taken out of the item is
    // emptied in the record too.
    for (int f : fields) {
      const auto& given = c.row->values[static_cast<std::size_t>(f)];
      auto v = checked_value(t, f, given.value_or(""), c.row->where, options, findings);
      Status st = v ? put_value(t, *v) : t.put(f, t.fields()[static_cast<std::size_t>(f)].type == 'D'
                                                      ? Value::date(Date())
                                                      : Value::character(""));
      if (!st) throw table::TableError(std::move(st).error());
    }
  }
  // One commit point for all the table's changes: they are made durable together, before
  // the state that tells they are done.
  t.commit();
  // Entries for items this run did not write; those it wrote were entered right after their write.
  for (const auto& [uid, s_] : settled)
    if (s_.item != nullptr)
      next.by_uid[uid] = {s_.item->item.stat.name, s_.item->item.stat.size,
                          s_.item->item.stat.modified, hash_of(s_.item->item.text), s_.table_hash};
  std::string note;
  (void)table::uids_of(t, true, &note);
  if (!note.empty()) s.err << "vortel-db: " << note << '\n';
  ws.close_all();
  // Last of all: if the run ends before this, the old state remains, and the next sync finds the
  // finished changes equal on both sides and settles them.
  write_state(s.env, spath, next);
  summary("Synced ");
  // Conflicts and skipped items show in the summary only, not in the exit code.
  return kExitDone;
}

}  // namespace vortel::tools
