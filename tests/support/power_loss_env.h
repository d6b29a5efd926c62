// A file system in memory that loses power on demand: it keeps, beside the files as the
// program sees them, what a disk would still hold after a power cut. File contents are
// durable once the file is synced, names (creations, renames, erasures) once the
// directory is synced. crash_image() gives the files a reader would find after a cut at
// this moment: every write not covered by a sync forgotten, and on request one 512-byte
// sector of the last unsynced write torn (its first bytes written, the rest as before:
// the first, last or a middle sector, after a quarter, half or three quarters).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/mem_env.h"

namespace vortel::testing {

class PowerLossEnv final : public files::Env {
 public:
  using Image = std::map<std::string, std::string>;  // path -> bytes

  // Starts with `files` on disk, durable.
  explicit PowerLossEnv(const Image& files = {});
  ~PowerLossEnv() override;

  // Called before every change (write, truncate, sync, rename, erase, directory sync,
  // creation): the moment at which a cut would leave crash_image().
  void on_change(std::function<void()> hook) { hook_ = std::move(hook); }

  // The ways the last unsynced write can be torn at this moment (0 when there is none);
  // crash_image(0) tears nothing, crash_image(t) for t in 1..tears() tears one sector.
  int tears() const;
  Image crash_image(int tear = 0) const;
  // The files as the program sees them.
  Image current() const;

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

  // Internal, for the files this layer hands out.
  struct Inode {
    std::string durable;
    bool written_since_sync = false;
  };
  struct Write {
    int inode = -1;
    std::uint64_t offset = 0;
    std::string bytes;
  };
  void changing() {
    if (hook_) hook_();
  }
  void wrote(int inode, std::uint64_t offset, std::string bytes);
  void synced(int inode, std::string contents);
  Inode& inode(int id) { return inodes_[id]; }

 private:
  files::MemEnv base_;
  std::map<int, Inode> inodes_;
  std::map<std::string, int> names_;          // as the program sees them
  std::map<std::string, int> durable_names_;  // as the disk holds them
  int next_inode_ = 1;
  Write last_write_;  // the last write not yet covered by a sync (inode -1: none)
  std::function<void()> hook_;
};

}  // namespace vortel::testing
