// A file system in memory behind the Env interface, for fuzzing and tests that need no
// disk: files, one flat namespace of paths, byte-range locks that conflict between two
// opens as open file description locks do, renames and listings.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/env.h"

namespace vortel::files {

class MemEnv final : public Env {
 public:
  MemEnv();
  ~MemEnv() override;

  Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status remove(const std::string& path) override;
  Status sync_dir(const std::string& dir) override;
  bool exists(const std::string& path) override;
  bool is_symlink(const std::string& path) override;
  Result<std::vector<DirEntry>> list(const std::string& dir) override;
  Result<std::string> current_dir() override;

  // Direct access for tests and fuzzers.
  void set_file(const std::string& path, std::string bytes);
  std::string file(const std::string& path) const;  // empty when missing

  struct Node;

 private:
  std::map<std::string, std::shared_ptr<Node>> files_;
};

}  // namespace vortel::files
