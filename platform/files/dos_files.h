// The DOS file services of the desk on a case-sensitive file system: the current
// directory, listings by DOS pattern with sizes, existence, create, read whole, write
// whole, rename and erase, with names found in any case and the last DOS error code.
// Used by the run-time (FILE(), ADIR(), ERASE, RENAME, FERROR()) and the notepad.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/files/env.h"

namespace vortel::files {

// DOS wildcard matching, ignoring the case of ASCII letters. Name and pattern split at
// their last dot into base and extension, which match separately: "*" matches any run of
// characters and "?" any one character (or none at the end of the part). So "*.dbf" finds
// ADDRESS.DBF and setup.dbf, and "*.*" finds every name, with or without a dot.
bool dos_match(std::string_view pattern, std::string_view name);

// A DOS name as a path here: "\" becomes "/".
std::string dos_path(std::string_view name);
// "dir/name", or `name` alone for an empty dir or an absolute name.
std::string join_path(std::string_view dir, std::string_view name);
// The directory part of a path (empty when none) and the last component.
std::string dir_part(std::string_view path);
std::string base_part(std::string_view path);

// The path of the file `name` in `dir`: the directory's entry whose name equals the last
// component in any case (an exact match first), or the name as given when none does.
std::string find_any_case(Env& env, std::string_view dir, std::string_view name);
// The same for every component of a path ("/DATA/NOTES/LETTER.TXT" finds
// /data/Notes/letter.txt): each directory and the last name are matched in any case where
// no exact match exists; components that match nothing are kept as given.
std::string find_path_any_case(Env& env, std::string_view path);

// The DOS error number an error reports (31, general failure, when it names none).
int dos_error_of(const Error& error);

struct FileInfo {
  std::string name;  // as the directory holds it
  std::uint64_t size = 0;
};

class DosFiles {
 public:
  // Relative names are found in `dir` (empty: the process's current directory).
  explicit DosFiles(Env& env, std::string dir = {});

  Env& env() const { return env_; }
  const std::string& dir() const { return dir_; }
  void set_dir(std::string dir) { dir_ = std::move(dir); }

  // The directory relative names are found in, as an absolute path.
  Result<std::string> current_dir();
  // Where `name` is on disk (see find_any_case), or where it would be made.
  std::string resolve(std::string_view name) const;

  // Plain files matching the pattern (which may carry a directory), sorted by name.
  Result<std::vector<FileInfo>> list(std::string_view pattern);
  bool exists(std::string_view name);
  // An empty file of that name (emptied when it exists).
  Status create(std::string_view name);
  Result<std::string> read_all(std::string_view name);
  // Writes the whole file: the new text goes to a temporary beside it and replaces the
  // old file only when complete, so a failure leaves the old file as it was.
  Status write_all(std::string_view name, std::string_view bytes);
  // Renames; refused when `to` exists (DOS 5, as DOS refuses it).
  Status rename(std::string_view from, std::string_view to);
  Status erase(std::string_view name);

  // DOS error number of the last call that failed, 0 after one that succeeded.
  int last_error() const { return last_error_; }

 private:
  template <class T>
  T note(T result);

  Env& env_;
  std::string dir_;
  int last_error_ = 0;
};

}  // namespace vortel::files
