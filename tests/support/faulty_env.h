// An Env wrapper that fails chosen changes to the file system, to prove that every rewrite
// leaves the old file or the new one. A change is a write, truncate, sync, rename, erase,
// directory sync or file creation. crash_after(n) models the process dying after n
// changes: the next change fails (a write puts down only its first half) and so does
// every later one, until reset().
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/files/env.h"

namespace vortel::testing {

enum class FaultOp { kWrite, kTruncate, kSync, kRename, kRemove, kSyncDir, kCreate };

class FaultyEnv final : public files::Env {
 public:
  explicit FaultyEnv(files::Env& base) : base_(base) {}

  // Fails the n-th change of that kind from now (1 is the next one), once.
  void fail_nth(FaultOp op, int n);
  void crash_after(int changes);
  // The n-th change from now (1 is the next one) fails with errno `first`, and every later
  // change with `later` (a disk that errs once and then is full), until reset().
  void fail_from(int n, int first, int later);
  // A full disk still lets files go: while `spared`, removals pass fail_from().
  void spare_removals(bool spared) { spare_removals_ = spared; }
  // Called before every change with its kind, path and number (from 1 since this layer
  // was made); a crash-point run stops the process there.
  void on_change(std::function<void(FaultOp, const std::string&, int)> hook) {
    hook_ = std::move(hook);
  }
  // Called after every mapping is made, with the file's path (another program may shorten
  // the file then, while the mapping is read).
  void on_map(std::function<void(const std::string&)> hook) { map_hook_ = std::move(hook); }
  void reset();
  bool crashed() const { return crashed_; }
  int changes() const { return changes_; }
  int count(FaultOp op) const;
  // Renames of a file written since it was last synced: each would risk an empty or torn
  // file after a power cut.
  int unsynced_renames() const { return unsynced_renames_; }

  Result<std::unique_ptr<files::File>> open(const std::string& path, files::OpenMode mode) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status remove(const std::string& path) override;
  Status sync_dir(const std::string& dir) override;
  bool exists(const std::string& path) override { return base_.exists(path); }
  bool is_symlink(const std::string& path) override { return base_.is_symlink(path); }
  Result<std::vector<files::DirEntry>> list(const std::string& dir) override {
    return base_.list(dir);
  }
  Result<std::string> current_dir() override { return base_.current_dir(); }

  // Internal: asks leave for one change; false when it must fail. `half` tells a write
  // that it may put down half its bytes first.
  bool allow(FaultOp op, const std::string& path, bool* half = nullptr);
  void mark_dirty(const std::string& path, bool dirty);
  void mapped(const std::string& path) {
    if (map_hook_) map_hook_(path);
  }
  // The errno of the change just refused.
  int fault_errno() const { return fault_errno_; }

 private:
  files::Env& base_;
  std::map<FaultOp, int> counts_;
  std::map<FaultOp, int> fail_at_;
  int crash_at_ = -1;   // changes allowed before the crash; -1 none
  int fail_from_ = -1;  // the change that fails first with first_errno_; -1 none
  int first_errno_ = 0, later_errno_ = 0;
  bool spare_removals_ = false;
  int fault_errno_ = 0;
  std::function<void(FaultOp, const std::string&, int)> hook_;
  std::function<void(const std::string&)> map_hook_;
  int changes_ = 0;
  bool crashed_ = false;
  std::set<std::string> dirty_;
  int unsynced_renames_ = 0;
};

}  // namespace vortel::testing
