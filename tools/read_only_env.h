// A view of the file system that can only read: files open for reading only, and every
// create, rename or removal is refused. vortel-db checks a table through it, so that a
// check reports what it finds and never repairs, rebuilds or finishes anything in passing.
#pragma once

#include "platform/files/env.h"

namespace vortel::tools {

class ReadOnlyEnv final : public files::Env {
 public:
  explicit ReadOnlyEnv(files::Env& base) : base_(base) {}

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

 private:
  files::Env& base_;
};

}  // namespace vortel::tools
