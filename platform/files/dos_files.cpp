/*
 * Gives file access by DOS-style names on top of an Env with "/" paths. A name has its backslashes
 * turned, is joined to the directory of the DosFiles object and is then matched to an existing
 * entry regardless of case; the Env does the actual work. Nearly every operation passes its result
 * through note(), which leaves the matching DOS error number, or 0, in last_error_, so that value
 * describes the latest operation that set it.
 */
#include "platform/files/dos_files.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/files/replace.h"

namespace vortel::files {

namespace {

char fold(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// One part (base or extension) against its pattern part. A "?" may also match nothing
// when only "?" and "*" remain, as DOS lets "FILE?.TXT" find FILE.TXT.
bool match_part(std::string_view p, std::string_view s) {
  // Iterative glob with one back-tracking point for the last "*".
  std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  // On a mismatch the last "*" swallows one more character and matching resumes behind it. "A*C"
  // against "ABCC": the star first takes nothing, then "B", then "BC", after which the final C
  // fits.
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (pi < p.size() && (p[pi] == '?' || fold(p[pi]) == fold(s[si]))) {
      ++pi;
      ++si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && (p[pi] == '*' || p[pi] == '?')) ++pi;
  return pi == p.size();
}

struct Parts {
  std::string_view base, ext;
};

// Splits at the last dot: "A.B.TXT" gives "A.B" and "TXT". Without a dot the extension is empty,
// the same as for a name ending in a dot.
Parts split_name(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

int dos_number(const Error& e) {
  // A number set where the error arose wins over the mapping by code; rename() relies on this to
  // report 5 for an existing target instead of 80.
  if (e.dos_error != 0) return e.dos_error;
  switch (e.code) {
    case ErrorCode::kNotFound:
      return 2;
    case ErrorCode::kExists:
      return 80;
    case ErrorCode::kLocked:
      return 33;
    case ErrorCode::kDiskFull:
      return 39;
    case ErrorCode::kReadOnly:
      return 5;
    default:
      return 31;
  }
}

}  // namespace

int dos_error_of(const Error& error) {
  return dos_number(error);
}

// Base and extension must match separately: "*.*" also finds README, since "*" matches an empty
// extension, but "*" alone does not find A.TXT.
bool dos_match(std::string_view pattern, std::string_view name) {
  Parts p = split_name(pattern);
  Parts n = split_name(name);
  return match_part(p.base, n.base) && match_part(p.ext, n.ext);
}

std::string dos_path(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// A name starting with "/" replaces the directory altogether. Just "/" is recognized, so names
// with backslashes go through dos_path() first.
std::string join_path(std::string_view dir, std::string_view name) {
  if (dir.empty() || (!name.empty() && name.front() == '/')) return std::string(name);
  std::string out(dir);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string dir_part(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // Keeps the root: "/X" gives "/", whereas an empty result stands for a path without any
  // directory.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string base_part(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Matches the last component alone; the directories must already be spelled right. If nothing fits
// or the directory cannot be listed, the path comes back as given, so it can still name a file to
// be created.
std::string find_any_case(Env& env, std::string_view dir, std::string_view name) {
  std::string path = join_path(dir, dos_path(name));
  // An exact name wins over other spellings, and a symbolic link counts as present even if
  // exists() denies it.
  if (env.exists(path) || env.is_symlink(path)) return path;
  std::string where = dir_part(path);
  std::string base = base_part(path);
  auto entries = env.list(where);
  if (!entries) return path;
  std::vector<std::string> matches;
  for (const DirEntry& e : *entries)
    if (iequals(e.name, base)) matches.push_back(e.name);
  if (matches.empty()) return path;
  // Sorting makes the choice independent of listing order: of README and Readme, README comes
  // first by byte value.
  std::sort(matches.begin(), matches.end());
  return join_path(where, matches.front());
}

// Corrects every component, walking from the left so that each directory is listed under its
// corrected name. After the first component without a match the rest is appended as written, with
// no more lookups.
std::string find_path_any_case(Env& env, std::string_view path) {
  const std::string given = dos_path(path);
  std::string out = !given.empty() && given.front() == '/' ? "/" : "";
  std::size_t pos = 0;
  bool found = true;  // every component so far exists
  while (pos <= given.size()) {
    std::size_t slash = given.find('/', pos);
    if (slash == std::string::npos) slash = given.size();
    const std::string part = given.substr(pos, slash - pos);
    pos = slash + 1;
    // Doubled slashes and the one at the end produce empty parts, which are dropped.
    if (part.empty()) continue;
    std::string next = join_path(out, part);
    if (found && !env.exists(next) && !env.is_symlink(next)) {
      std::string matched;
      if (auto entries = env.list(out.empty() ? "." : out)) {
        std::vector<std::string> names;
        for (const DirEntry& e : *entries)
          if (iequals(e.name, part)) names.push_back(e.name);
        std::sort(names.begin(), names.end());
        if (!names.empty()) matched = names.front();
      }
      if (matched.empty())
        found = false;
      else
        next = join_path(out, matched);
    }
    out = std::move(next);
  }
  // Puts back the final slash lost in the loop; for "/" alone it is already there.
  if (!given.empty() && given.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

DosFiles::DosFiles(Env& env, std::string dir) : env_(env), dir_(std::move(dir)) {}

// Records the outcome and hands the result back, so a method can end in "return note(...)".
// Success resets the number to 0.
template <class T>
T DosFiles::note(T result) {
  last_error_ = result.ok() ? 0 : dos_number(result.error());
  return result;
}

Result<std::string> DosFiles::current_dir() {
  if (!dir_.empty() && dir_.front() == '/') return note(Result<std::string>(dir_));
  auto cwd = env_.current_dir();
  if (!cwd) return note(std::move(cwd));
  return note(Result<std::string>(dir_.empty() ? *cwd : join_path(*cwd, dir_)));
}

std::string DosFiles::resolve(std::string_view name) const {
  return find_any_case(env_, dir_, name);
}

// Wildcards work in the last component only. Finding no file is a success with an empty list; the
// order is by byte value of the names.
Result<std::vector<FileInfo>> DosFiles::list(std::string_view pattern) {
  std::string full = join_path(dir_, dos_path(pattern));
  std::string where = dir_part(full);
  std::string mask = base_part(full);
  auto entries = env_.list(where);
  if (!entries) return note(Result<std::vector<FileInfo>>(std::move(entries).error()));
  std::vector<FileInfo> out;
  for (const DirEntry& e : *entries)
    if (e.regular && dos_match(mask, e.name)) out.push_back({e.name, e.size});
  std::sort(out.begin(), out.end(),
            [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
  return note(Result<std::vector<FileInfo>>(std::move(out)));
}

bool DosFiles::exists(std::string_view name) {
  bool found = env_.exists(resolve(name));
  // A plain bool cannot go through note(), so the number is set directly.
  last_error_ = found ? 0 : 2;
  return found;
}

// An existing file is emptied, including one whose name differs in case, because resolve() finds
// it first.
Status DosFiles::create(std::string_view name) {
  auto file = env_.open(resolve(name), OpenMode::kCreateTruncate);
  if (!file) return note(Status(std::move(file).error()));
  return note(Status());
}

Result<std::string> DosFiles::read_all(std::string_view name) {
  auto file = env_.open(resolve(name), OpenMode::kRead);
  if (!file) return note(Result<std::string>(std::move(file).error()));
  auto size = (*file)->size();
  if (!size) return note(Result<std::string>(std::move(size).error()));
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  auto got = (*file)->read_at(
      0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  if (!got) return note(Result<std::string>(std::move(got).error()));
  // The buffer was sized before reading; if fewer bytes arrived, the unused zeros are cut off.
  bytes.resize(*got);
  return note(Result<std::string>(std::move(bytes)));
}

Status DosFiles::write_all(std::string_view name, std::string_view bytes) {
  return note(write_file_atomically(env_, resolve(name), bytes));
}

Status DosFiles::rename(std::string_view from, std::string_view to) {
  std::string source = resolve(from);
  std::string target = resolve(to);
  if (!env_.exists(source))
    return note(Status(Error{ErrorCode::kNotFound, 2, source, "no such file"}));
  // The target was resolved too, so a file differing from the new name in case also blocks the
  // rename.
  if (env_.exists(target) || env_.is_symlink(target))
    return note(Status(Error{ErrorCode::kExists, 5, target, "a file of that name exists"}));
  Status moved = env_.rename(source, target);
  if (!moved) return note(std::move(moved));
  // A failure of this directory sync is returned as the result although the file has already been
  // moved.
  return note(env_.sync_dir(dir_part(target)));
}

Status DosFiles::erase(std::string_view name) {
  return note(env_.remove(resolve(name)));
}

}  // namespace vortel::files
