// Lasting identities of a table's records: the companion file, its matching to the
// table's records, and the hooks by which a pack or a replacement carries it.
#include "platform/table/uid_map.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <utility>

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
  ensure(map.write_to(*take(replacement.add(path))));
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

// The map's file, line by line. A line that cannot be read ends the map there.
class UidMap::Reader {
 public:
  explicit Reader(UidMap& map) : map_(map) {}
  // Room for the map a text of this many lines and bytes holds, made at once.
  void expect(std::size_t lines, std::size_t bytes) {
    if (lines < 2) return;
    // Each entry's line has two tabs, sixteen digits and its line feed beside its text.
    constexpr std::size_t kAround = 19;
    map_.reserve(lines - 1);
    map_.bytes_.reserve(bytes > lines * kAround ? bytes - lines * kAround : 0);
  }
  // False once the map has ended.
  bool take(std::string_view line) {
    if (ended_) return false;
    if (first_) {
      first_ = false;
      ended_ = line != kFirstLine;
      return !ended_;
    }
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    ended_ = true;
    if (tab2 == std::string_view::npos) return false;
    const std::string fingerprint(line.substr(tab2 + 1));
    char* stop = nullptr;
    const std::uint64_t fp = std::strtoull(fingerprint.c_str(), &stop, 16);
    if (fingerprint.size() != 16 || *stop != '\0') return false;
    if (!unescaped(line.substr(0, tab1), &uid_) || uid_.empty() ||
        !unescaped(line.substr(tab1 + 1, tab2 - tab1 - 1), &recurrence_))
      return false;
    map_.append(uid_, recurrence_, fp);
    ended_ = false;
    return true;
  }

 private:
  UidMap& map_;
  bool first_ = true;
  bool ended_ = false;
  std::string uid_, recurrence_;
};

UidMap UidMap::read(files::Env& env, const std::string& dbf_path) {
  const std::string path = path_for(env, dbf_path);
  if (!env.exists(path)) return {};
  files::DosFiles dos(env);
  auto file = env.open(dos.resolve(path), files::OpenMode::kRead);
  if (!file) return {};
  // Read in pieces, so that the file's text is never held whole beside the map: once
  // to count its lines, then to take them.
  constexpr std::size_t kPiece = 256 * 1024;
  std::string piece(kPiece, '\0');
  bool failed = false;  // a file that cannot be read is no map
  auto each_piece = [&](const std::function<bool(std::string_view)>& use) {
    std::uint64_t at = 0;
    while (true) {
      auto got = (*file)->read_at(
          at, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(piece.data()), kPiece));
      failed = failed || !got;
      if (!got || *got == 0) return;
      at += *got;
      if (!use(std::string_view(piece.data(), *got))) return;
    }
  };
  std::size_t lines = 0, bytes = 0;
  each_piece([&](std::string_view text) {
    lines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    bytes += text.size();
    return true;
  });
  if (failed) return {};
  UidMap map;
  Reader reader(map);
  reader.expect(lines, bytes);
  std::string partial;  // a line begun in the piece before
  each_piece([&](std::string_view text) {
    while (!text.empty()) {
      // Every line ends in a line feed: one without is cut short.
      const std::size_t end = text.find('\n');
      if (end == std::string_view::npos) {
        partial += text;
        return true;
      }
      bool going;
      if (partial.empty()) {
        going = reader.take(text.substr(0, end));
      } else {
        partial += text.substr(0, end);
        going = reader.take(partial);
        partial.clear();
      }
      if (!going) return false;
      text.remove_prefix(end + 1);
    }
    return true;
  });
  if (failed) return {};
  return map;
}

UidMap UidMap::parse(std::string_view text) {
  UidMap map;
  Reader reader(map);
  reader.expect(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
                text.size());
  while (!text.empty()) {
    // Every line ends in a line feed: one without is cut short.
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos || !reader.take(text.substr(0, end))) break;
    text.remove_prefix(end + 1);
  }
  return map;
}

void UidMap::each_piece(const std::function<void(std::string_view)>& use) const {
  // Made a piece at a time, so that a large map's text is never held whole beside it.
  constexpr std::size_t kPiece = 256 * 1024;
  std::string out(kFirstLine);
  out += '\n';
  for (std::uint32_t r = 1; r <= size(); ++r) {
    char fp[20];
    std::snprintf(fp, sizeof fp, "%016llx", static_cast<unsigned long long>(fingerprint(r)));
    out += escaped(uid(r));
    out += '\t';
    out += escaped(recurrence(r));
    out += '\t';
    out += fp;
    out += '\n';
    if (out.size() >= kPiece) {
      use(out);
      out.clear();
    }
  }
  if (!out.empty()) use(out);
}

std::string UidMap::text() const {
  std::string out;
  each_piece([&out](std::string_view piece) { out += piece; });
  return out;
}

Status UidMap::write_to(files::File& file) const {
  std::uint64_t at = 0;
  Status written;
  each_piece([&](std::string_view piece) {
    if (!written) return;
    written = file.write_at(at, std::span<const std::uint8_t>(
                                    reinterpret_cast<const std::uint8_t*>(piece.data()),
                                    piece.size()));
    at += piece.size();
  });
  return written;
}

Status UidMap::write(files::Env& env, const std::string& dbf_path) const {
  // One atomic replacement of the file, as write_file_atomically() makes one.
  files::Replacement replacement(env);
  auto file = replacement.add(path_for(env, dbf_path));
  if (!file) return std::move(file).error();
  VORTEL_TRY(write_to(**file));
  return replacement.commit({});
}

std::string_view UidMap::uid(std::uint32_t recno) const {
  const Span& s = spans_.at(recno - 1);
  return std::string_view(bytes_.data() + s.at, s.uid_length);
}

std::string_view UidMap::recurrence(std::uint32_t recno) const {
  const Span& s = spans_.at(recno - 1);
  return std::string_view(bytes_.data() + s.at + s.uid_length, s.recurrence_length);
}

UidMap::Entry UidMap::at(std::uint32_t recno) const {
  return {std::string(uid(recno)), std::string(recurrence(recno)), fingerprint(recno)};
}

void UidMap::append(std::string_view uid, std::string_view recurrence,
                    std::uint64_t fingerprint) {
  // Offsets of 32 bits: four gigabytes of identities is no table's.
  constexpr std::size_t kLargest = std::numeric_limits<std::uint32_t>::max();
  if (bytes_.size() + uid.size() + recurrence.size() > kLargest || size() >= kLargest - 1)
    throw std::length_error("too many record identities");
  spans_.push_back({static_cast<std::uint32_t>(bytes_.size()),
                    static_cast<std::uint32_t>(uid.size()),
                    static_cast<std::uint32_t>(recurrence.size())});
  bytes_.insert(bytes_.end(), uid.begin(), uid.end());
  bytes_.insert(bytes_.end(), recurrence.begin(), recurrence.end());
  fingerprints_.push_back(fingerprint);
  if (!index_.empty()) {
    // Kept at most half full, so that a look-up soon meets a free slot.
    if (2 * size() > index_.size())
      make_index(size());
    else
      index(static_cast<std::uint32_t>(size()));
  }
}

void UidMap::reserve(std::size_t n) {
  spans_.reserve(n);
  fingerprints_.reserve(n);
}

void UidMap::truncate(std::size_t n) {
  if (n >= size()) return;
  bytes_.resize(spans_[n].at);
  spans_.resize(n);
  fingerprints_.resize(n);
  index_.clear();
}

std::vector<UidMap::Entry> UidMap::entries() const {
  std::vector<Entry> out;
  out.reserve(size());
  for (std::uint32_t r = 1; r <= size(); ++r) out.push_back(at(r));
  return out;
}

std::size_t UidMap::memory() const {
  return sizeof *this + bytes_.capacity() + spans_.capacity() * sizeof(Span) +
         fingerprints_.capacity() * sizeof(std::uint64_t) +
         index_.capacity() * sizeof(std::uint32_t);
}

namespace {

std::size_t identity_hash(std::string_view uid, std::string_view recurrence) {
  const std::size_t h = std::hash<std::string_view>()(uid);
  return recurrence.empty() ? h : h ^ (std::hash<std::string_view>()(recurrence) * 0x9E3779B97F4A7C15ull);
}

}  // namespace

void UidMap::make_index(std::size_t room) const {
  std::size_t slots = 16;
  while (slots < 2 * room) slots *= 2;
  index_.assign(slots, 0);
  for (std::uint32_t r = 1; r <= size(); ++r) index(r);
}

void UidMap::index(std::uint32_t recno) const {
  const std::string_view u = uid(recno), rec = recurrence(recno);
  const std::size_t mask = index_.size() - 1;
  for (std::size_t i = identity_hash(u, rec) & mask;; i = (i + 1) & mask) {
    const std::uint32_t there = index_[i];
    if (there == 0) {
      index_[i] = recno;
      return;
    }
    if (uid(there) == u && recurrence(there) == rec) return;  // the first one stays
  }
}

std::uint32_t UidMap::find(std::string_view uid_text, std::string_view recurrence_text) const {
  if (empty()) return 0;
  if (index_.empty()) make_index(size());
  const std::size_t mask = index_.size() - 1;
  for (std::size_t i = identity_hash(uid_text, recurrence_text) & mask;; i = (i + 1) & mask) {
    const std::uint32_t there = index_[i];
    if (there == 0) return 0;
    if (uid(there) == uid_text && recurrence(there) == recurrence_text) return there;
  }
}

namespace {

// Entries by their fingerprint, each handed out once, the first of equal content first
// (so that equal records keep their order).
class ByContent {
 public:
  void add(std::uint64_t fingerprint, std::uint32_t entry) { of_.push_back({fingerprint, entry}); }
  void done() {
    std::sort(of_.begin(), of_.end());
    taken_.assign(of_.size(), 0);
  }
  // The next entry of this content; none when every one is taken.
  std::optional<std::uint32_t> take(std::uint64_t fingerprint) {
    auto it = std::lower_bound(of_.begin(), of_.end(), std::make_pair(fingerprint, std::uint32_t{0}));
    if (it == of_.end() || it->first != fingerprint) return std::nullopt;
    const std::size_t group = static_cast<std::size_t>(it - of_.begin());
    const std::size_t next = group + taken_[group];
    if (next >= of_.size() || of_[next].first != fingerprint) return std::nullopt;
    ++taken_[group];
    return of_[next].second;
  }

 private:
  std::vector<std::pair<std::uint64_t, std::uint32_t>> of_;
  std::vector<std::uint32_t> taken_;  // at the first of each content: how many are taken
};

}  // namespace

std::size_t UidMap::reconcile(std::span<const std::uint64_t> fingerprints, bool* changed) {
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  const std::size_t n = fingerprints.size();
  const std::size_t m = size();
  // The entry each record keeps (an index into the map as it stands), or none.
  std::vector<std::uint32_t> source(n, kNone);
  std::vector<bool> used(m, false);
  std::size_t placed = 0;
  // Where the map and the table agree, nothing moved.
  for (std::size_t i = 0; i < std::min(n, m); ++i)
    if (fingerprints_[i] == fingerprints[i]) {
      source[i] = static_cast<std::uint32_t>(i);
      used[i] = true;
      ++placed;
    }
  if (placed < n) {
    // Records found elsewhere by content.
    ByContent by_content;
    for (std::size_t j = 0; j < m; ++j)
      if (!used[j]) by_content.add(fingerprints_[j], static_cast<std::uint32_t>(j));
    by_content.done();
    for (std::size_t i = 0; i < n; ++i) {
      if (source[i] != kNone) continue;
      if (auto j = by_content.take(fingerprints[i])) {
        source[i] = *j;
        used[*j] = true;
      }
    }
    // An entry written ahead of an append with no fingerprint yet (0) names the record
    // that the append put at its place, however far the append got.
    for (std::size_t i = 0; i < std::min(n, m); ++i)
      if (source[i] == kNone && !used[i] && fingerprints_[i] == 0) {
        source[i] = static_cast<std::uint32_t>(i);
        used[i] = true;
      }
    // A table that kept all its records keeps their numbers: a record changed in place
    // is the same record. (With fewer records, some were packed away behind our back and
    // a number no longer says which record it is.)
    if (n >= m)
      for (std::size_t i = 0; i < m; ++i)
        if (source[i] == kNone && !used[i]) {
          source[i] = static_cast<std::uint32_t>(i);
          used[i] = true;
        }
  }
  used = {};
  std::size_t fresh = 0;
  bool differs = n != m;
  bool in_place = true;  // every entry kept stays where it was
  for (std::size_t i = 0; i < n; ++i) {
    if (source[i] == kNone) {
      ++fresh;
      in_place = in_place && i >= m;
      continue;
    }
    const std::uint32_t j = source[i];
    if (j != i) {
      in_place = false;
      differs = differs || i >= m || uid(j + 1) != uid(static_cast<std::uint32_t>(i + 1)) ||
                recurrence(j + 1) != recurrence(static_cast<std::uint32_t>(i + 1));
    }
    differs = differs || fingerprints_[j] != fingerprints[i];
  }
  differs = differs || fresh != 0;
  if (changed != nullptr) *changed = differs;
  if (in_place) {
    // The common case: the entries stand where they were, some records gone from the
    // end or added after it.
    truncate(std::min(n, m));
    for (std::size_t i = m; i < n; ++i) append(new_uid(), {}, 0);
  } else {
    UidMap out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (source[i] == kNone)
        out.append(new_uid(), {}, 0);
      else
        out.append(uid(source[i] + 1), recurrence(source[i] + 1), 0);
    }
    *this = std::move(out);
  }
  std::copy(fingerprints.begin(), fingerprints.end(), fingerprints_.begin());
  return fresh;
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
  bool changed = false;
  map.reconcile(fingerprints_of(t), &changed);
  if (write_back && changed) {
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
  fingerprints_ = {};
  UidMap packed;
  for (std::uint32_t r = 1; r <= kept_.size(); ++r)
    if (kept_[r - 1]) packed.append(map_.uid(r), map_.recurrence(r), map_.fingerprint(r));
  map_ = UidMap();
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
    ByContent found;
    for (std::uint32_t j = 0; j < map.size(); ++j) found.add(map.fingerprint(j + 1), j);
    found.done();
    UidMap by_content;
    by_content.reserve(fresh.size());
    for (std::uint64_t fp : fresh) {
      if (auto j = found.take(fp))
        by_content.append(map.uid(*j + 1), map.recurrence(*j + 1), fp);
      else
        by_content.append(new_uid(), {}, fp);
    }
    map = std::move(by_content);
  } else {
    map.reconcile(fresh);
  }
  write_into(replacement, to_map, map);
  if (from_has) replacement.add_remove(from_map);
}

}  // namespace vortel::table
