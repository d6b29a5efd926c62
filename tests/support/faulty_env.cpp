/*
 * Changes to files and directories ask FaultyEnv::allow() for leave before they reach the base
 * Env; a refusal comes back as an error carrying the errno that allow() left behind. Files handed
 * out by open() are wrapped in FaultyFile, which keeps a reference to the FaultyEnv and shares its
 * counters and dirty set, so the FaultyEnv must outlive them. Reads, locks, mappings and
 * set_modified() pass through uncounted.
 */
#include "tests/support/faulty_env.h"

#include <cerrno>

namespace vortel::testing {

namespace {

// Must follow the refused allow() directly, as the next allow() call overwrites the errno read
// here.
Error injected(const FaultyEnv& env, const std::string& path, const char* what) {
  return files::error_from_errno(env.fault_errno(), path, std::string(what) + " (injected fault)");
}

class FaultyFile final : public files::File {
 public:
  FaultyFile(FaultyEnv& env, std::unique_ptr<files::File> base)
      : env_(env), base_(std::move(base)) {}

  const std::string& path() const override { return base_->path(); }
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    return base_->read_at(offset, out);
  }
  Status write_at(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    bool half = false;
    if (!env_.allow(FaultOp::kWrite, path(), &half)) {
      // Only a crash sets `half`: 7 bytes then leave the first 3 in the file, while a write of one
      // byte or none leaves nothing. The result is ignored because the caller gets the injected
      // error either way.
      if (half && data.size() > 1) base_->write_at(offset, data.first(data.size() / 2)).ignore();
      env_.mark_dirty(path(), true);
      return injected(env_, path(), "write");
    }
    env_.mark_dirty(path(), true);
    return base_->write_at(offset, data);
  }
  Result<std::uint64_t> size() override { return base_->size(); }
  Status truncate(std::uint64_t size) override {
    if (!env_.allow(FaultOp::kTruncate, path())) return injected(env_, path(), "truncate");
    env_.mark_dirty(path(), true);
    return base_->truncate(size);
  }
  Status sync() override {
    if (!env_.allow(FaultOp::kSync, path())) return injected(env_, path(), "sync");
    Status s = base_->sync();
    // A failed sync leaves the file dirty, so a later rename of it still counts as unsynced.
    if (s) env_.mark_dirty(path(), false);
    return s;
  }
  Result<bool> try_lock(std::uint64_t start, std::uint64_t length, files::LockKind kind) override {
    return base_->try_lock(start, length, kind);
  }
  Status unlock(std::uint64_t start, std::uint64_t length) override {
    return base_->unlock(start, length);
  }
  Result<std::unique_ptr<files::Mapping>> map(std::uint64_t offset, std::uint64_t length) override {
    auto mapped = base_->map(offset, length);
    // The hook runs once the mapping exists but before the caller has it.
    if (mapped) env_.mapped(path());
    return mapped;
  }
  Result<std::int64_t> modified() override { return base_->modified(); }
  Status set_modified(std::int64_t ns) override { return base_->set_modified(ns); }

 private:
  FaultyEnv& env_;
  std::unique_ptr<files::File> base_;
};

}  // namespace

void FaultyEnv::fail_nth(FaultOp op, int n) {
  // Turns "from now" into an absolute number: after 4 writes, n = 1 stores 5. Each kind holds one
  // pending fault, so a second call replaces the first.
  fail_at_[op] = counts_[op] + n;
}

void FaultyEnv::crash_after(int changes) {
  // With 10 changes counted and `changes` = 3, numbers 11 to 13 pass and 14 is the crash.
  crash_at_ = changes_ + changes;
  crashed_ = false;
}

void FaultyEnv::fail_from(int n, int first, int later) {
  fail_from_ = changes_ + n;
  first_errno_ = first;
  later_errno_ = later;
}

void FaultyEnv::reset() {
  // Only the planned faults and the crashed state go; the counts, dirty paths, hooks and
  // spare_removals() setting carry on, so change numbers never restart.
  fail_at_.clear();
  crash_at_ = -1;
  fail_from_ = -1;
  crashed_ = false;
}

int FaultyEnv::count(FaultOp op) const {
  auto it = counts_.find(op);
  return it == counts_.end() ? 0 : it->second;
}

bool FaultyEnv::allow(FaultOp op, const std::string& path, bool* half) {
  fault_errno_ = EIO;
  // After the crash, refused changes are neither counted nor shown to the hook, so changes() stays
  // at the number of the change that crashed.
  if (crashed_) return false;
  if (hook_) hook_(op, path, changes_ + 1);
  int n = ++counts_[op];
  ++changes_;
  // A spared removal has still been counted, and fail_nth() or a crash can still refuse it below.
  if (fail_from_ >= 0 && changes_ >= fail_from_ && !(spare_removals_ && op == FaultOp::kRemove)) {
    fault_errno_ = changes_ == fail_from_ ? first_errno_ : later_errno_;
    return false;
  }
  auto it = fail_at_.find(op);
  if (it != fail_at_.end() && it->second == n) {
    // Dropped once it fires, which makes the fault happen a single time.
    fail_at_.erase(it);
    return false;
  }
  if (crash_at_ >= 0 && changes_ > crash_at_) {
    crashed_ = true;
    if (half != nullptr) *half = true;
    return false;
  }
  return true;
}

void FaultyEnv::mark_dirty(const std::string& path, bool dirty) {
  if (dirty)
    dirty_.insert(path);
  else
    dirty_.erase(path);
}

Result<std::unique_ptr<files::File>> FaultyEnv::open(const std::string& path,
                                                     files::OpenMode mode) {
  // Only these two modes count as a change; opening a file in another mode is never refused here.
  bool creates =
      mode == files::OpenMode::kCreateExclusive || mode == files::OpenMode::kCreateTruncate;
  if (creates && !allow(FaultOp::kCreate, path)) return injected(*this, path, "create");
  auto file = base_.open(path, mode);
  if (!file) return file;
  if (creates) mark_dirty(path, true);
  return std::unique_ptr<files::File>(new FaultyFile(*this, std::move(*file)));
}

Status FaultyEnv::rename(const std::string& from, const std::string& to) {
  if (!allow(FaultOp::kRename, from)) return injected(*this, from, "rename");
  Status s = base_.rename(from, to);
  if (s) {
    // The check uses the old name, since the mark was made under it. Both names are then
    // forgotten, so the file starts clean under its new name.
    if (dirty_.count(from)) ++unsynced_renames_;
    dirty_.erase(from);
    dirty_.erase(to);
  }
  return s;
}

Status FaultyEnv::remove(const std::string& path) {
  if (!allow(FaultOp::kRemove, path)) return injected(*this, path, "erase");
  dirty_.erase(path);
  return base_.remove(path);
}

Status FaultyEnv::sync_dir(const std::string& dir) {
  if (!allow(FaultOp::kSyncDir, dir)) return injected(*this, dir, "sync directory");
  return base_.sync_dir(dir);
}

}  // namespace vortel::testing
