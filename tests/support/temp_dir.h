// A fresh temporary directory for one test, removed with everything in it at the end.
#pragma once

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

}  // namespace vortel::testing
