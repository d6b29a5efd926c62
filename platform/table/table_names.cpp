// File names of tables by the desk's rules: extensions implied, names found in any case,
// new names taking the case of the name given, and the identity of field layouts.
#include <map>
#include <mutex>

#include "platform/core/text.h"
#include "platform/files/dos_files.h"
#include "platform/table/table_impl.h"

namespace vortel::table {

namespace {

bool has_lower(std::string_view s) {
  for (char c : s)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

// The dot is looked for in the base name alone, so a dot in a directory name cuts nothing. A name
// that starts with its only dot keeps it.
std::string stem_of(const std::string& path) {
  const std::string base = files::base_part(path);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return path;
  return path.substr(0, path.size() - (base.size() - dot));
}

}  // namespace

// With ".ntx", "cust" becomes "cust.ntx" and "CUST" becomes "CUST.NTX" when no such file is found
// in any case; a name without lower-case letters, such as "2024", also gets the upper-case
// extension.
std::string table_path(files::Env& env, const std::string& dir, std::string_view name,
                       std::string_view extension) {
  const std::string n = files::dos_path(trim(name));
  const std::string base = files::base_part(n);
  const bool has_extension = base.find('.') != std::string::npos;
  const std::string wanted = has_extension ? n : n + std::string(extension);
  const std::string found = files::find_any_case(env, dir, wanted);
  // A symbolic link counts as found even when exists() denies it, so its name is kept rather than
  // a new one made up.
  if (has_extension || env.exists(found) || env.is_symlink(found)) return found;
  return files::join_path(dir, n + (has_lower(base) ? lower(extension) : upper(extension)));
}

std::string sibling_path(files::Env& env, const std::string& path, std::string_view extension) {
  const std::string stem = stem_of(path);
  const std::string found = files::find_any_case(env, "", stem + std::string(extension));
  if (env.exists(found) || env.is_symlink(found)) return found;
  return stem + (has_lower(files::base_part(stem)) ? lower(extension) : upper(extension));
}

std::string intent_path(files::Env& env, const std::string& dbf_path) {
  return files::find_any_case(env, "", dbf_path + ".intent");
}

// No search in any case here: callers must pass the same spelling of the path each time to reach
// the same marker.
std::string index_change_marker(const std::string& ntx_path) {
  return ntx_path + ".changing";
}

std::string alias_of(const std::string& path) {
  return upper(files::base_part(stem_of(path)));
}

// Equal ids mean the same names, types, lengths and decimals in the same order. Ids follow the
// order of first sight within this process, so they must not be stored.
std::uint64_t layout_id_of(const std::vector<Field>& fields) {
  std::string signature;
  for (const Field& f : fields) {
    signature += f.name;
    signature += '\0';
    signature += f.type;
    signature += std::to_string(f.length) + "," + std::to_string(f.decimals) + ";";
  }
  static std::mutex mutex;
  static std::map<std::string, std::uint64_t> ids;
  std::lock_guard<std::mutex> lock(mutex);
  // A known signature keeps its old id; a new one gets the size before insertion plus one, so ids
  // start at 1.
  auto [it, added] = ids.emplace(signature, ids.size() + 1);
  return it->second;
}

}  // namespace vortel::table
