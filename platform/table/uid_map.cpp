// Lasting identities of a table's records: the companion file, its matching to the
// table's records, and the hooks by which a pack or a replacement carries it.
#include "platform/table/uid_map.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "platform/files/dos_files.h"
#include "platform/table/dbf_file.h"
#include "platform/table/table.h"
#include "platform/table/table_impl.h"

namespace vortel::table {

namespace {

constexpr std::string_view kFirstLine = "vortel record identities 1";
// A UID or RECURRENCE-ID longer than this is no identity anyone will send back.
constexpr std::size_t kLongestText = 1000;

// Text in one column of a line: bytes that would end the column or the line, and the
// escape itself, written as %XX.
std::string escaped(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c <= 0x20 || c == '%' || c == 0x7F) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unescaped(std::string_view s, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      *out += s[i];
      continue;
    }
    const int hi = i + 1 < s.size() ? hex(s[i + 1]) : -1;
    const int lo = i + 2 < s.size() ? hex(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out->size() <= kLongestText;
}

// The fingerprints of the records of the table file at `path`, read without opening it
// as a table (it is held by a replacement at work).
std::vector<std::uint64_t> file_fingerprints(files::Env& env, const std::string& path) {
  std::unique_ptr<DbfFile> dbf = take(DbfFile::open(take(env.open(path, files::OpenMode::kRead)),
                                                    false, path));
  std::vector<std::uint64_t> out;
  out.reserve(dbf->count());
  for (std::uint32_t r = 1; r <= dbf->count(); ++r)
    out.push_back(record_fingerprint(dbf->fields(), take(dbf->record(r))));
  return out;
}

void write_into(files::Replacement& replacement, const std::string& path, const UidMap& map) {
  files::File* out = take(replacement.add(path));
  const std::string text = map.text();
  ensure(out->write_at(0, std::span<const std::uint8_t>(
                              reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

}  // namespace

std::string new_uid() {
  // The system's random bytes, in one call: a random device made for each UID costs
  // milliseconds on some processors, which an import of many records pays for each.
  std::uint8_t b[16];
  std::size_t got = 0;
  while (got < sizeof b) {
    const ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  if (got < sizeof b) {
    std::random_device device;
    for (int i = 0; i < 16; i += 4) {
      const std::uint32_t word = device();
      for (int k = 0; k < 4; ++k) b[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
  }
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4: random
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // the variant of RFC 4122
  char out[37];
  std::snprintf(out, sizeof out,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return out;
}

std::uint64_t record_fingerprint(const std::vector<Field>& fields, const std::uint8_t* record) {
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (const Field& f : fields) {
    if (f.type == 'M') continue;
    for (int i = 0; i < f.length; ++i) {
      h ^= record[f.offset + i];
      h *= 0x100000001b3ull;
    }
    h ^= 0xFF;  // a field boundary
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string UidMap::path_for(files::Env& env, const std::string& dbf_path) {
  return sibling_path(env, dbf_path, ".uid");
}

UidMap UidMap::read(files::Env& env, const std::string& dbf_path) {
  const std::string path = path_for(env, dbf_path);
  if (!env.exists(path)) return {};
  files::DosFiles dos(env);
  auto text = dos.read_all(path);
  if (!text) return {};
  return parse(*text);
}

UidMap UidMap::parse(std::string_view text) {
  UidMap map;
  bool first = true;
  while (!text.empty()) {
    // Every line ends in a line feed: one without is cut short.
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return map;
    std::string_view line = text.substr(0, end);
    text = text.substr(end + 1);
    if (first) {
      if (line != kFirstLine) return map;
      first = false;
      continue;
    }
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return map;
    Entry e;
    const std::string fingerprint(line.substr(tab2 + 1));
    char* stop = nullptr;
    e.fingerprint = std::strtoull(fingerprint.c_str(), &stop, 16);
    if (fingerprint.size() != 16 || *stop != '\0') return map;
    if (!unescaped(line.substr(0, tab1), &e.uid) || e.uid.empty() ||
        !unescaped(line.substr(tab1 + 1, tab2 - tab1 - 1), &e.recurrence))
      return map;
    map.entries_.push_back(std::move(e));
  }
  return map;
}

std::string UidMap::text() const {
  std::string out(kFirstLine);
  out += '\n';
  for (const Entry& e : entries_) {
    char fp[20];
    std::snprintf(fp, sizeof fp, "%016llx", static_cast<unsigned long long>(e.fingerprint));
    out += escaped(e.uid) + '\t' + escaped(e.recurrence) + '\t' + fp + '\n';
  }
  return out;
}

Status UidMap::write(files::Env& env, const std::string& dbf_path) const {
  return files::write_file_atomically(env, path_for(env, dbf_path), text());
}

std::size_t UidMap::reconcile(std::span<const std::uint64_t> fingerprints) {
  const std::size_t n = fingerprints.size();
  const std::size_t m = entries_.size();
  std::vector<Entry> out(n);
  std::vector<bool> placed(n, false), used(m, false);
  // Where the map and the table agree, nothing moved.
  for (std::size_t i = 0; i < std::min(n, m); ++i)
    if (entries_[i].fingerprint == fingerprints[i]) {
      out[i] = entries_[i];
      placed[i] = used[i] = true;
    }
  bool all_placed = std::all_of(placed.begin(), placed.end(), [](bool b) { return b; });
  if (!all_placed) {
    // Records found elsewhere by content, the first unused entry of equal content first,
    // so that equal records keep their order.
    std::map<std::uint64_t, std::vector<std::size_t>> by_content;
    for (std::size_t j = m; j-- > 0;)
      if (!used[j]) by_content[entries_[j].fingerprint].push_back(j);
    for (std::size_t i = 0; i < n; ++i) {
      if (placed[i]) continue;
      auto it = by_content.find(fingerprints[i]);
      if (it == by_content.end() || it->second.empty()) continue;
      const std::size_t j = it->second.back();
      it->second.pop_back();
      out[i] = entries_[j];
      placed[i] = used[j] = true;
    }
    // An entry written ahead of an append with no fingerprint yet (0) names the record
    // that the append put at its place, however far the append got.
    for (std::size_t i = 0; i < std::min(n, m); ++i)
      if (!placed[i] && !used[i] && entries_[i].fingerprint == 0) {
        out[i] = entries_[i];
        placed[i] = used[i] = true;
      }
    // A table that kept all its records keeps their numbers: a record changed in place
    // is the same record. (With fewer records, some were packed away behind our back and
    // a number no longer says which record it is.)
    if (n >= m)
      for (std::size_t i = 0; i < m; ++i)
        if (!placed[i] && !used[i]) {
          out[i] = entries_[i];
          placed[i] = used[i] = true;
        }
  }
  std::size_t fresh = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!placed[i]) {
      out[i].uid = new_uid();
      out[i].recurrence.clear();
      ++fresh;
    }
    out[i].fingerprint = fingerprints[i];
  }
  entries_ = std::move(out);
  return fresh;
}

std::uint32_t UidMap::find(std::string_view uid, std::string_view recurrence) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].uid == uid && entries_[i].recurrence == recurrence)
      return static_cast<std::uint32_t>(i + 1);
  return 0;
}

std::vector<std::uint64_t> fingerprints_of(Table& t) {
  Table::Impl& impl = t.impl();
  impl.flush_all();
  std::vector<std::uint64_t> out;
  out.reserve(impl.count());
  for (std::uint32_t r = 1; r <= impl.count(); ++r)
    out.push_back(record_fingerprint(impl.fields(), impl.io(impl.dbf->record(r))));
  t.go_to(impl.count() + 1);
  return out;
}

UidMap uids_of(Table& t, bool write_back, std::string* note) {
  files::Env& env = t.impl().ws.env;
  UidMap map = UidMap::read(env, t.path());
  const std::string before = map.text();
  map.reconcile(fingerprints_of(t));
  if (write_back && map.text() != before) {
    Status st = t.read_only() ? Status(Error::invalid(t.path(), "the table can only be read"))
                              : map.write(env, t.path());
    if (!st && note != nullptr)
      *note = UidMap::path_for(env, t.path()) +
              " could not be written (the records' UIDs hold for this run only): " +
              st.error().message;
  }
  return map;
}

PackedUids::PackedUids(files::Env& env, const std::string& dbf_path,
                       const std::vector<Field>& fields)
    : env_(env), dbf_path_(dbf_path), fields_(fields) {
  carried_ = env.exists(UidMap::path_for(env, dbf_path));
  if (carried_) map_ = UidMap::read(env, dbf_path);
}

void PackedUids::see(const std::uint8_t* record, bool kept) {
  if (!carried_) return;
  fingerprints_.push_back(record_fingerprint(fields_, record));
  kept_.push_back(kept);
}

void PackedUids::add_to(files::Replacement& replacement) {
  if (!carried_) return;
  map_.reconcile(fingerprints_);
  UidMap packed;
  for (std::size_t i = 0; i < kept_.size(); ++i)
    if (kept_[i]) packed.append(map_.entries()[i]);
  write_into(replacement, UidMap::path_for(env_, dbf_path_), packed);
}

void carry_uids_into(files::Env& env, const std::string& from_dbf, const std::string& to_dbf,
                     files::Replacement& replacement) {
  const std::string from_map = UidMap::path_for(env, from_dbf);
  const std::string to_map = UidMap::path_for(env, to_dbf);
  const bool from_has = env.exists(from_map);
  if (!from_has && !env.exists(to_map)) return;
  UidMap map;
  if (from_has) {
    map = UidMap::read(env, from_dbf);
  } else {
    // The old table's identities as they stand, then matched to the new table's records.
    map = UidMap::read(env, to_dbf);
    if (env.exists(to_dbf)) map.reconcile(file_fingerprints(env, to_dbf));
  }
  const std::vector<std::uint64_t> fresh = file_fingerprints(env, from_dbf);
  if (!from_has) {
    // Matched by content alone: the new table's record numbers are its own.
    UidMap by_content;
    std::map<std::uint64_t, std::vector<std::size_t>> found;
    for (std::size_t j = map.size(); j-- > 0;)
      found[map.entries()[j].fingerprint].push_back(j);
    for (std::uint64_t fp : fresh) {
      auto it = found.find(fp);
      UidMap::Entry e;
      if (it != found.end() && !it->second.empty()) {
        e = map.entries()[it->second.back()];
        it->second.pop_back();
      } else {
        e.uid = new_uid();
      }
      e.fingerprint = fp;
      by_content.append(std::move(e));
    }
    map = std::move(by_content);
  } else {
    map.reconcile(fresh);
  }
  write_into(replacement, to_map, map);
  if (from_has) replacement.add_remove(from_map);
}

}  // namespace vortel::table
