/*
 * Keeps two views of a file system in memory: the live files in base_ with names_, and what would
 * outlast a power cut in inodes_ with durable_names_. Names map to inode numbers, so contents and
 * names become durable separately, by a file sync and a directory sync. PowerFile passes file
 * calls on to the base file and reports writes, truncations and syncs back to the environment.
 * Each change runs the hook first, so crash_image() called from the hook shows the disk before
 * that change.
 */
#include "tests/support/power_loss_env.h"

#include <algorithm>

#include "platform/files/dos_files.h"

namespace vortel::testing {

namespace {

constexpr std::uint64_t kSector = 512;

// Gives an empty string when the size cannot be had; a short read trims the result to the bytes
// received.
std::string read_all(files::File& file) {
  auto size = file.size();
  if (!size) return {};
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  auto got = file.read_at(
      0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  if (got) bytes.resize(*got);
  return bytes;
}

class PowerFile final : public files::File {
 public:
  PowerFile(PowerLossEnv& env, int inode, std::unique_ptr<files::File> base)
      : env_(env), inode_(inode), base_(std::move(base)) {}

  const std::string& path() const override { return base_->path(); }
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    return base_->read_at(offset, out);
  }
  Status write_at(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    // The hook must run before the base file changes, and the write is recorded after it, so a cut
    // at this moment can't tear a write that has not happened yet.
    env_.changing();
    VORTEL_TRY(base_->write_at(offset, data));
    env_.wrote(inode_, offset,
               std::string(reinterpret_cast<const char*>(data.data()), data.size()));
    return {};
  }
  Result<std::uint64_t> size() override { return base_->size(); }
  Status truncate(std::uint64_t size) override {
    env_.changing();
    VORTEL_TRY(base_->truncate(size));
    // The durable bytes stay at their old length until sync().
    env_.inode(inode_).written_since_sync = true;
    return {};
  }
  Status sync() override {
    env_.changing();
    // The whole live content becomes the durable copy, which covers all earlier writes and
    // truncations of this file at once.
    env_.synced(inode_, read_all(*base_));
    return {};
  }
  Result<bool> try_lock(std::uint64_t start, std::uint64_t length, files::LockKind kind) override {
    return base_->try_lock(start, length, kind);
  }
  Status unlock(std::uint64_t start, std::uint64_t length) override {
    return base_->unlock(start, length);
  }
  Result<std::unique_ptr<files::Mapping>> map(std::uint64_t offset, std::uint64_t length) override {
    return base_->map(offset, length);
  }

 private:
  PowerLossEnv& env_;
  int inode_;
  std::unique_ptr<files::File> base_;
};

}  // namespace

PowerLossEnv::PowerLossEnv(const Image& files) {
  for (const auto& [path, bytes] : files) {
    base_.set_file(path, bytes);
    const int id = next_inode_++;
    inodes_[id].durable = bytes;
    // Both maps start with the same inode number, so a starting file is on disk under its name
    // without any sync.
    names_[path] = durable_names_[path] = id;
  }
}

PowerLossEnv::~PowerLossEnv() = default;

void PowerLossEnv::wrote(int inode, std::uint64_t offset, std::string bytes) {
  inodes_[inode].written_since_sync = true;
  // Only the latest write is kept, whichever file it went to. Earlier unsynced writes can't be
  // torn; they are just absent from the crash image.
  last_write_ = {inode, offset, std::move(bytes)};
}

void PowerLossEnv::synced(int inode, std::string contents) {
  inodes_[inode].durable = std::move(contents);
  inodes_[inode].written_since_sync = false;
  // Syncing one file leaves the last write to another file open to tearing.
  if (last_write_.inode == inode) last_write_ = {};
}

int PowerLossEnv::tears() const {
  if (last_write_.inode < 0 || last_write_.bytes.empty()) return 0;
  bool named = false;
  // A file with no durable name would not be found after the cut, so tearing its write would show
  // nothing.
  for (const auto& [path, id] : durable_names_) named = named || id == last_write_.inode;
  if (!named) return 0;
  const std::uint64_t first = last_write_.offset / kSector;
  // The -1 keeps a write that ends on a sector boundary from counting the next sector. 600 bytes
  // at offset 500 end at byte 1099, so they touch sectors 0 to 2 and give 9 tears.
  const std::uint64_t last = (last_write_.offset + last_write_.bytes.size() - 1) / kSector;
  // The first sector, the last and one in the middle are enough to show a torn write; each
  // is torn after a quarter, a half or three quarters of the write's bytes in it.
  return 3 * static_cast<int>(std::min<std::uint64_t>(last - first + 1, 3));
}

PowerLossEnv::Image PowerLossEnv::crash_image(int tear) const {
  Image image;
  for (const auto& [path, id] : durable_names_) image[path] = inodes_.at(id).durable;
  // A tear number out of range gives the plain image, with nothing torn.
  if (tear <= 0 || tear > tears()) return image;
  const Write& w = last_write_;
  const std::uint64_t first = w.offset / kSector;
  const std::uint64_t last = (w.offset + w.bytes.size() - 1) / kSector;
  // Three tears per sector: tear 5 gives which 1, the last sector, and quarters 2, a half. With
  // only two sectors tears() is 6, so the middle is not reached.
  const int which = (tear - 1) / 3, quarters = (tear - 1) % 3 + 1;
  std::uint64_t sector = which == 0 ? first : which == 1 ? last : (first + last) / 2;
  // Part of the sector's share of the write reaches the disk.
  const std::uint64_t from = std::max(w.offset, sector * kSector);
  const std::uint64_t to =
      std::min<std::uint64_t>(w.offset + w.bytes.size(), (sector + 1) * kSector);
  // For 600 bytes at offset 500, tear 5 covers 1024 to 1100 and stops at 1024 + 76 * 2 / 4 = 1062.
  // The minimum of 1 matters for a share under four bytes, where a quarter rounds down to nothing.
  const std::uint64_t torn_end = from + std::max<std::uint64_t>((to - from) * quarters / 4, 1);
  // One inode can have two durable names, for example after a rename between directories when only
  // the target directory was synced.
  for (const auto& [path, id] : durable_names_) {
    if (id != w.inode) continue;
    std::string& bytes = image[path];
    // A write past the durable end lengthens the file, and any gap before it reads as zeros.
    if (bytes.size() < torn_end) bytes.resize(static_cast<std::size_t>(torn_end), '\0');
    std::copy(w.bytes.begin() + static_cast<std::ptrdiff_t>(from - w.offset),
              w.bytes.begin() + static_cast<std::ptrdiff_t>(torn_end - w.offset),
              bytes.begin() + static_cast<std::ptrdiff_t>(from));
  }
  return image;
}

PowerLossEnv::Image PowerLossEnv::current() const {
  Image image;
  for (const auto& [path, id] : names_) image[path] = base_.file(path);
  return image;
}

Result<std::unique_ptr<files::File>> PowerLossEnv::open(const std::string& path,
                                                        files::OpenMode mode) {
  const bool creates =
      mode == files::OpenMode::kCreateExclusive || mode == files::OpenMode::kCreateTruncate;
  // Opening without creating changes nothing on disk, so it does not run the hook.
  if (creates) changing();
  auto file = base_.open(path, mode);
  if (!file) return std::move(file).error();
  int id;
  auto it = names_.find(path);
  if (it == names_.end()) {
    id = next_inode_++;
    // The entry must exist even while empty, because crash_image() looks it up with at(). If the
    // directory is synced before the file, the image shows an empty file.
    inodes_[id];  // nothing durable: the name is new until the directory is synced
    names_[path] = id;
  } else {
    id = it->second;
    // The inode is kept, so a crash image still holds the old durable bytes until the file is
    // synced.
    if (mode == files::OpenMode::kCreateTruncate) inodes_[id].written_since_sync = true;
  }
  return std::unique_ptr<files::File>(new PowerFile(*this, id, std::move(*file)));
}

Status PowerLossEnv::rename(const std::string& from, const std::string& to) {
  changing();
  VORTEL_TRY(base_.rename(from, to));
  auto it = names_.find(from);
  if (it != names_.end()) {
    // Only the live name moves. A replaced target keeps its inode and its durable name, so a cut
    // before sync_dir() still shows both old files.
    const int id = it->second;
    names_.erase(it);
    names_[to] = id;
  }
  return {};
}

Status PowerLossEnv::remove(const std::string& path) {
  changing();
  VORTEL_TRY(base_.remove(path));
  names_.erase(path);
  return {};
}

Status PowerLossEnv::sync_dir(const std::string& dir) {
  // Adding a dummy name and taking its directory part brings `dir` to the form that dir_part gives
  // for the stored paths, so the two compare equal.
  changing();
  // Every name in `dir` as the program sees it becomes the disk's.
  const std::string want = files::dir_part(files::join_path(dir, "x"));
  // Old names go first, so that files erased or renamed away since the last sync vanish from the
  // disk too.
  for (auto it = durable_names_.begin(); it != durable_names_.end();)
    it = files::dir_part(it->first) == want ? durable_names_.erase(it) : std::next(it);
  for (const auto& [path, id] : names_)
    if (files::dir_part(path) == want) durable_names_[path] = id;
  return {};
}

}  // namespace vortel::testing
