// A fresh temporary directory for one test, removed with everything in it at the end.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vortel::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the directory.
  std::string file(std::string_view name) const;
  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;  // empty when missing
  bool exists(std::string_view name) const;

 private:
  std::string path_;
};

// The files of a directory by name, with their bytes: read whole, and put back in place of
// whatever the directory holds then (a crash sweep's starting point, set again before
// each point).
using Files = std::map<std::string, std::string>;
Files read_dir(const std::string& dir);
void write_dir(const std::string& dir, const Files& files);

}  // namespace vortel::testing
