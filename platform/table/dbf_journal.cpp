#include "platform/table/dbf_journal.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "platform/files/dos_files.h"
#include "platform/files/replace.h"
#include "platform/table/little_endian.h"

namespace vortel::table {

namespace {

constexpr std::string_view kHead = "vortel journal 2\n";
constexpr std::uint64_t kIdentityAt = 8;
constexpr std::uint32_t kIdentityLimit = 64 * 1024;

// The table's bytes from offset 8 to the end of its header: its layout, which identifies
// it to its journal.
Result<std::vector<std::uint8_t>> identity_of(files::File& table) {
  std::uint8_t length_bytes[2];
  auto got = table.read_at(kIdentityAt, length_bytes);
  if (!got) return std::move(got).error();
  if (*got != 2) return std::vector<std::uint8_t>{};
  const std::uint32_t header = length_bytes[0] | (length_bytes[1] << 8);
  const std::uint32_t length = header > kIdentityAt ? header - kIdentityAt : 2;
  std::vector<std::uint8_t> out(length);
  auto read = table.read_at(kIdentityAt, out);
  if (!read) return std::move(read).error();
  out.resize(*read);
  return out;
}
constexpr std::size_t kEntryHead = 16;
// The offset of the append mark's entry (no write of the table's).
constexpr std::uint64_t kAppendMark = ~std::uint64_t{0};
// A journal this long starts again after a sync of the table.
constexpr std::uint64_t kRestartAt = std::uint64_t{8} << 20;
// Longer than any journal this engine writes: damage.
constexpr std::uint64_t kReplayLimit = std::uint64_t{64} << 20;

// Takes in only the first 12 bytes of an entry head, so offset and length must be in place before
// the call.
std::uint32_t checksum(const std::uint8_t* head12, std::span<const std::uint8_t> bytes) {
  std::uint32_t h = 2166136261u;
  auto feed = [&h](std::uint8_t b) {
    h ^= b;
    h *= 16777619u;
  };
  for (int i = 0; i < 12; ++i) feed(head12[i]);
  for (std::uint8_t b : bytes) feed(b);
  return h;
}

void put64(std::uint8_t* p, std::uint64_t v) {
  put32(p, static_cast<std::uint32_t>(v));
  put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

std::uint64_t get64(const std::uint8_t* p) {
  return std::uint64_t{get32(p)} | (std::uint64_t{get32(p + 4)} << 32);
}

}  // namespace

void DbfJournal::add(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  waiting_.push_back({offset, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  waiting_bytes_ += bytes.size() + kEntryHead;
  std::size_t& span = spans_[offset];
  span = std::max(span, bytes.size());
  longest_ = std::max(longest_, bytes.size());
}

bool DbfJournal::overlaps(std::uint64_t from, std::uint64_t to) const {
  // Only a write that starts less than the longest write's length before `from` can reach it.
  auto it = spans_.lower_bound(from >= longest_ ? from - longest_ + 1 : 0);
  for (; it != spans_.end() && it->first < to; ++it)
    if (from < it->first + it->second) return true;
  return false;
}

Status DbfJournal::apply(files::File& table) {
  if (waiting_.empty()) return {};
  if (file_ && size_ > kRestartAt) {
    VORTEL_TRY(table.sync());
    VORTEL_TRY(file_->truncate(head_size_));
    size_ = head_size_;
    append_marked_ = false;  // what was appended is counted and synced
  }
  const bool fresh = !file_;
  // Until the table is touched a failure leaves no trace: a new journal goes again.
  auto abandon = [&](Status s) {
    if (fresh) {
      file_.reset();
      env_.remove(path_).ignore();
    }
    return s;
  };
  if (fresh) VORTEL_TRY(create(table, false));
  std::vector<std::uint8_t> out;
  out.reserve(waiting_bytes_);
  for (const Write& w : waiting_) {
    std::uint8_t head[kEntryHead];
    put64(head, w.offset);
    put32(head + 8, static_cast<std::uint32_t>(w.bytes.size()));
    put32(head + 12, checksum(head, w.bytes));
    out.insert(out.end(), head, head + kEntryHead);
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
  }
  Status put = file_->write_at(size_, out);
  if (put) put = file_->sync();
  // A new journal's name must be durable too, or a cut would lose it with what it holds.
  if (put && fresh) put = env_.sync_dir(files::dir_part(path_));
  if (!put) return abandon(std::move(put));
  size_ += out.size();
  for (const Write& w : waiting_) VORTEL_TRY(table.write_at(w.offset, w.bytes));
  waiting_.clear();
  waiting_bytes_ = 0;
  spans_.clear();
  longest_ = 0;
  return {};
}

Status DbfJournal::create(files::File& table, bool sync) {
  auto made = files::create_fresh(env_, path_);
  if (!made) return std::move(made).error();
  file_ = std::move(*made);
  auto fail = [&](Status s) {
    file_.reset();
    env_.remove(path_).ignore();
    return s;
  };
  auto identity = identity_of(table);
  if (!identity) return fail(Status(std::move(identity).error()));
  std::vector<std::uint8_t> head(kHead.begin(), kHead.end());
  std::uint8_t length[4];
  put32(length, static_cast<std::uint32_t>(identity->size()));
  head.insert(head.end(), length, length + 4);
  head.insert(head.end(), identity->begin(), identity->end());
  Status written = file_->write_at(0, head);
  if (written && sync) written = file_->sync();
  if (written && sync) written = env_.sync_dir(files::dir_part(path_));
  if (!written) return fail(std::move(written));
  size_ = head_size_ = head.size();
  return {};
}

Status DbfJournal::mark_append(files::File& table, std::uint32_t count) {
  if (append_marked_) return {};
  const bool fresh = !file_;
  if (fresh) VORTEL_TRY(create(table, false));
  std::uint8_t entry[kEntryHead + 4];
  put64(entry, kAppendMark);
  put32(entry + 8, 4);
  put32(entry + kEntryHead, count);
  put32(entry + 12, checksum(entry, std::span<const std::uint8_t>(entry + kEntryHead, 4)));
  Status put = file_->write_at(size_, entry);
  if (put) put = file_->sync();
  if (put && fresh) put = env_.sync_dir(files::dir_part(path_));
  if (!put) {
    if (fresh) {
      file_.reset();
      env_.remove(path_).ignore();
    }
    return put;
  }
  size_ += sizeof entry;
  append_marked_ = true;
  return {};
}

Status DbfJournal::close_out() {
  if (!file_) return {};
  file_.reset();
  append_marked_ = false;
  Status gone = env_.remove(path_);
  if (!gone && gone.error().code != ErrorCode::kNotFound) return gone;
  return env_.sync_dir(files::dir_part(path_));
}

namespace {

// Goes over the whole entries of the journal at `path` in order, handing each write of
// the table's to `write` (when given); the first entry that is cut short or damaged ends
// the journal (its write never reached the table: the journal is durable before the table
// is touched). A journal written for another table (its layout differs) has no entries.
// True when an append mark was among them.
Result<bool> read_entries(
    files::Env& env, const std::string& path, files::File& table,
    const std::function<Status(std::uint64_t, std::span<const std::uint8_t>)>& write) {
  auto file = env.open(path, files::OpenMode::kRead);
  if (!file) return std::move(file).error();
  auto size = (*file)->size();
  if (!size) return std::move(size).error();
  if (*size > kReplayLimit) return Error::corrupt(path, "table journal too long");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
  auto got = (*file)->read_at(0, bytes);
  if (!got) return std::move(got).error();
  bytes.resize(*got);
  auto table_size = table.size();
  if (!table_size) return std::move(table_size).error();
  bool ours = false;
  std::size_t at = kHead.size() + 4;
  if (bytes.size() >= at &&
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kHead.size()) == kHead) {
    const std::uint32_t length = get32(bytes.data() + kHead.size());
    auto identity = identity_of(table);
    if (!identity) return std::move(identity).error();
    ours = length <= kIdentityLimit && bytes.size() - at >= length && identity->size() == length &&
           std::equal(identity->begin(), identity->end(), bytes.begin() + at);
    at += length;
  }
  bool appending = false;
  if (!ours) return false;
  while (bytes.size() - at >= kEntryHead) {
    const std::uint8_t* head = bytes.data() + at;
    const std::uint64_t offset = get64(head);
    const std::uint32_t length = get32(head + 8);
    if (length == 0 || length > bytes.size() - at - kEntryHead) break;
    std::span<const std::uint8_t> data(head + kEntryHead, length);
    if (checksum(head, data) != get32(head + 12)) break;
    at += kEntryHead + length;
    if (offset == kAppendMark) {
      appending = true;
      continue;
    }
    if (offset > *table_size || length > *table_size - offset) break;
    if (write) VORTEL_TRY(write(offset, data));
  }
  return appending;
}

}  // namespace

Result<bool> DbfJournal::replay(files::Env& env, const std::string& path, files::File& table) {
  if (!env.exists(path)) return false;
  auto appending = read_entries(env, path, table,
                                [&table](std::uint64_t offset, std::span<const std::uint8_t> data) {
                                  return table.write_at(offset, data);
                                });
  if (!appending) return appending;
  VORTEL_TRY(table.sync());
  Status gone = env.remove(path);
  if (!gone && gone.error().code != ErrorCode::kNotFound) return std::move(gone).error();
  VORTEL_TRY(env.sync_dir(files::dir_part(path)));
  return *appending;
}

Result<bool> DbfJournal::marks_append(files::Env& env, const std::string& path,
                                      files::File& table) {
  if (!env.exists(path)) return false;
  return read_entries(env, path, table, nullptr);
}

}  // namespace vortel::table
