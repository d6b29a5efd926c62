/*
 * Keeps files in memory as shared nodes of bytes, locks and a change time, in a map keyed by
 * cleaned path. Opening looks up or makes the node for a path and hands out a file object that
 * shares it, so a write or lock through one open is seen by the others. Rename and remove touch
 * the map alone: a file already open goes on working on its node, as an unlinked file does on
 * POSIX. set_file puts in a new node, which earlier opens do not see.
 */
#include "platform/files/mem_env.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/files/dos_files.h"

namespace vortel::files {

namespace {

// A held range is half-open: start 10 and length 5 cover bytes 10 to 14, so a lock starting at 15
// does not meet it. The owner is the address of the MemFile that took the lock, used only for
// comparison.
struct Lock {
  const void* owner;
  std::uint64_t start;
  std::uint64_t length;
  LockKind kind;
  std::uint64_t end() const { return start + length; }
};

}  // namespace

struct MemEnv::Node {
  std::vector<std::uint8_t> data;
  std::vector<Lock> locks;
  std::int64_t modified = 0;
  // Every change moves the time on by a microsecond from a start that is no whole second.
  void changed() {
    // One clock serves all nodes, so a later change gets a greater time even in another file, and
    // no two calls here store the same value.
    static std::atomic<std::int64_t> clock{1000000000000000123};
    modified = clock += 1000;
  }
};

namespace {

// Owns a copy of the bytes, so the view stays readable after the file is written, shrunk or
// closed.
class MemMapping final : public Mapping {
 public:
  explicit MemMapping(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::span<const std::uint8_t> bytes() const override { return bytes_; }
  bool live() const override { return false; }

 private:
  std::vector<std::uint8_t> bytes_;
};

class MemFile final : public File {
 public:
  MemFile(std::shared_ptr<MemEnv::Node> node, std::string path, bool writable)
      : node_(std::move(node)), path_(std::move(path)), writable_(writable) {}
  // Closing drops the locks of this object. Left in the node, they would block later opens, or
  // pass for the locks of a new MemFile at the same address.
  ~MemFile() override {
    auto& locks = node_->locks;
    locks.erase(std::remove_if(locks.begin(), locks.end(),
                               [this](const Lock& l) { return l.owner == this; }),
                locks.end());
  }

  const std::string& path() const override { return path_; }

  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    const auto& data = node_->data;
    if (offset >= data.size()) return std::size_t{0};
    // The offset is below the size here, so the subtraction cannot wrap: 10 bytes asked for at
    // offset 95 of 100 give 5.
    std::size_t n = std::min<std::uint64_t>(out.size(), data.size() - offset);
    std::memcpy(out.data(), data.data() + offset, n);
    return n;
  }

  Status write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (!writable_) return error_from_errno(EBADF, path_, "write");
    if (offset + bytes.size() > (std::uint64_t{1} << 34))
      return error_from_errno(EFBIG, path_, "write");
    auto& data = node_->data;
    // A write past the end fills the gap with zero bytes: 4 bytes at offset 10 of a 6-byte file
    // leave zeros at 6 to 9 and a size of 14.
    if (data.size() < offset + bytes.size()) data.resize(offset + bytes.size());
    if (!bytes.empty()) std::memcpy(data.data() + offset, bytes.data(), bytes.size());
    node_->changed();
    return {};
  }

  Result<std::uint64_t> size() override { return std::uint64_t{node_->data.size()}; }

  Status truncate(std::uint64_t size) override {
    if (!writable_) return error_from_errno(EBADF, path_, "truncate");
    // Growth past 16 GiB is refused before resize tries to allocate it.
    if (size > (std::uint64_t{1} << 34)) return error_from_errno(EFBIG, path_, "truncate");
    node_->data.resize(size);
    node_->changed();
    return {};
  }

  Status sync() override { return {}; }

  Result<bool> try_lock(std::uint64_t start, std::uint64_t length, LockKind kind) override {
    if (kind == LockKind::kExclusive && !writable_) return error_from_errno(EBADF, path_, "lock");
    for (const Lock& l : node_->locks) {
      // Locks of this same open never conflict, so it can turn a shared lock into an exclusive
      // one.
      if (l.owner == this) continue;
      bool overlap = l.start < start + length && start < l.end();
      if (overlap && (kind == LockKind::kExclusive || l.kind == LockKind::kExclusive)) return false;
    }
    // Comes after the whole conflict scan, so a refused lock leaves the old ones in place.
    Status s = unlock(start, length);  // a new lock replaces this owner's old one there
    if (!s) return std::move(s).error();
    node_->locks.push_back({this, start, length, kind});
    return true;
  }

  // Cuts the range out of this owner's locks. With bytes 0 to 19 locked, unlocking start 5, length
  // 5 leaves 0 to 4 and 10 to 19, both of the old kind. A range that is not held unlocks without
  // error.
  Status unlock(std::uint64_t start, std::uint64_t length) override {
    std::vector<Lock> kept;
    const std::uint64_t end = start + length;
    for (const Lock& l : node_->locks) {
      if (l.owner != this || l.end() <= start || end <= l.start) {
        kept.push_back(l);
        continue;
      }
      if (l.start < start) kept.push_back({l.owner, l.start, start - l.start, l.kind});
      if (end < l.end()) kept.push_back({l.owner, end, l.end() - end, l.kind});
    }
    node_->locks = std::move(kept);
    return {};
  }

  Result<std::int64_t> modified() override { return node_->modified; }
  Status set_modified(std::int64_t ns) override {
    node_->modified = ns;
    return {};
  }

  Result<std::unique_ptr<Mapping>> map(std::uint64_t offset, std::uint64_t length) override {
    const auto& data = node_->data;
    // Compares by subtraction, since offset + length could wrap and pass the test.
    if (offset > data.size() || length > data.size() - offset)
      return Error::invalid(path_, "mapping past the end of the file");
    std::vector<std::uint8_t> copy(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                   data.begin() + static_cast<std::ptrdiff_t>(offset + length));
    return std::unique_ptr<Mapping>(new MemMapping(std::move(copy)));
  }

 private:
  std::shared_ptr<MemEnv::Node> node_;
  std::string path_;
  bool writable_;
};

// Makes "./a.dbf" and "a.dbf" the same key. Nothing else is normalised: "x/../a.dbf" stays a key
// of its own.
std::string clean(const std::string& path) {
  std::string p = path;
  while (p.rfind("./", 0) == 0) p.erase(0, 2);
  return p;
}

// Lets the spellings of one directory compare equal in list: "", "." and "./" give "", and "data/"
// gives "data". A lone "/" is kept.
std::string clean_dir(const std::string& dir) {
  std::string d = clean(dir);
  if (d == ".") d.clear();
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

}  // namespace

MemEnv::MemEnv() = default;
MemEnv::~MemEnv() = default;

Result<std::unique_ptr<File>> MemEnv::open(const std::string& raw, OpenMode mode) {
  const std::string path = clean(raw);
  auto it = files_.find(path);
  switch (mode) {
    case OpenMode::kRead:
    case OpenMode::kReadWrite:
      if (it == files_.end()) return error_from_errno(ENOENT, raw, "open");
      break;
    case OpenMode::kCreateExclusive:
      if (it != files_.end()) return error_from_errno(EEXIST, raw, "open");
      it = files_.emplace(path, std::make_shared<Node>()).first;
      it->second->changed();
      break;
    // An existing node is emptied and not replaced, so other opens see the file shrink and their
    // locks stay.
    case OpenMode::kCreateTruncate:
      if (it == files_.end())
        it = files_.emplace(path, std::make_shared<Node>()).first;
      else
        it->second->data.clear();
      it->second->changed();
      break;
  }
  return std::unique_ptr<File>(new MemFile(it->second, raw, mode != OpenMode::kRead));
}

Status MemEnv::rename(const std::string& from, const std::string& to) {
  auto it = files_.find(clean(from));
  if (it == files_.end()) return error_from_errno(ENOENT, from, "rename");
  // Holds the node while its entry is erased; storing it afterwards replaces an existing target
  // and keeps the file when both names are the same.
  auto node = it->second;
  files_.erase(it);
  files_[clean(to)] = std::move(node);
  return {};
}

Status MemEnv::remove(const std::string& path) {
  if (files_.erase(clean(path)) == 0) return error_from_errno(ENOENT, path, "erase");
  return {};
}

Status MemEnv::sync_dir(const std::string&) {
  return {};
}

bool MemEnv::exists(const std::string& path) {
  return files_.count(clean(path)) != 0;
}

bool MemEnv::is_symlink(const std::string&) {
  return false;
}

Result<std::vector<DirEntry>> MemEnv::list(const std::string& dir) {
  // Directories exist only as parts of file paths, so an unknown one lists as empty, without an
  // error.
  const std::string want = clean_dir(dir);
  std::vector<DirEntry> out;
  for (const auto& [path, node] : files_)
    if (clean_dir(dir_part(path)) == want)
      out.push_back({base_part(path), node->data.size(), true});
  return out;
}

Result<std::string> MemEnv::current_dir() {
  return std::string("/mem");
}

void MemEnv::set_file(const std::string& path, std::string bytes) {
  auto node = std::make_shared<Node>();
  node->data.assign(bytes.begin(), bytes.end());
  node->changed();
  files_[clean(path)] = std::move(node);
}

std::string MemEnv::file(const std::string& path) const {
  auto it = files_.find(clean(path));
  if (it == files_.end()) return {};
  return std::string(it->second->data.begin(), it->second->data.end());
}

}  // namespace vortel::files
