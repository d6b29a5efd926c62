/*
 * Lists, reads, writes and removes the items of one folder through the given environment, keeping
 * no state between calls. A listing filters names with is_item_name and opens each match for its
 * stat, while reading and writing take the name as given, without that filter. Writing goes
 * through a temporary file and a rename, and neither it nor removal syncs the folder, so a caller
 * finishes a batch with sync_folder. An error from the environment goes back to the caller, except
 * for a file already gone during listing or removal.
 */
#include "tools/vdir.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/core/text.h"

namespace vortel::tools::vdir {

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";
// Bounds the UID alone: with ".ics" and then ".tmp" added, the longest plain name is 208 bytes.
constexpr std::size_t kLongestName = 200;

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool ends_with_any_case(std::string_view text, std::string_view end) {
  // The size test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than the ending.
  return text.size() >= end.size() && iequals(text.substr(text.size() - end.size()), end);
}

Result<ItemStat> stat_of(files::File& f, const std::string& name) {
  auto size = f.size();
  if (!size) return std::move(size).error();
  auto modified = f.modified();
  if (!modified) return std::move(modified).error();
  return ItemStat{name, *size, *modified};
}

}  // namespace

bool is_item_name(std::string_view name, std::string_view extension) {
  if (name.empty() || name.front() == '.') return false;
  if (ends_with_any_case(name, kTemporarySuffix)) return false;
  return name.size() > extension.size() && ends_with_any_case(name, extension);
}

Result<std::vector<ItemStat>> list(files::Env& env, const std::string& dir,
                                   std::string_view extension) {
  auto entries = env.list(dir);
  if (!entries) return std::move(entries).error();
  std::vector<ItemStat> items;
  for (const files::DirEntry& e : *entries) {
    if (!e.regular || !is_item_name(e.name, extension)) continue;
    auto f = env.open(join(dir, e.name), files::OpenMode::kRead);
    if (!f) {
      // Removed between the listing and the open: not an item any more.
      if (f.error().code == ErrorCode::kNotFound) continue;
      return std::move(f).error();
    }
    auto stat = stat_of(**f, e.name);
    if (!stat) return std::move(stat).error();
    items.push_back(std::move(*stat));
  }
  std::sort(items.begin(), items.end(),
            [](const ItemStat& a, const ItemStat& b) { return a.name < b.name; });
  return items;
}

Result<Item> read(files::Env& env, const std::string& dir, const std::string& name) {
  auto f = env.open(join(dir, name), files::OpenMode::kRead);
  if (!f) return std::move(f).error();
  auto stat = stat_of(**f, name);
  if (!stat) return std::move(stat).error();
  // The buffer is sized once from the stat, so bytes appended to the file later are not read.
  Item item{*stat, std::string(stat->size, '\0')};
  std::uint64_t at = 0;
  // A read may return fewer bytes than asked: with size 10 and a first read of 6, the next asks
  // for 4 at offset 6.
  while (at < stat->size) {
    auto n = (*f)->read_at(at, std::span<std::uint8_t>(
                                   reinterpret_cast<std::uint8_t*>(item.text.data()) + at,
                                   stat->size - at));
    if (!n) return std::move(n).error();
    if (*n == 0) break;  // cut short meanwhile: what was there
    at += *n;
  }
  // Drops the zero padding after an early end; stat.size keeps the earlier figure, so the text can
  // be shorter than it.
  item.text.resize(at);
  return item;
}

Result<ItemStat> write(files::Env& env, const std::string& dir, const std::string& name,
                       std::string_view text) {
  const std::string target = join(dir, name);
  const std::string temporary = target + std::string(kTemporarySuffix);
  {
    auto f = env.open(temporary, files::OpenMode::kCreateTruncate);
    if (!f) return std::move(f).error();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (auto w = (*f)->write_at(0, std::span<const std::uint8_t>(bytes, text.size())); !w) {
      env.remove(temporary).ignore();
      return std::move(w).error();
    }
    // Synced before the rename, or a crash could leave the item's name on incomplete contents.
    if (auto s = (*f)->sync(); !s) {
      env.remove(temporary).ignore();
      return std::move(s).error();
    }
  }
  if (auto r = env.rename(temporary, target); !r) {
    env.remove(temporary).ignore();
    return std::move(r).error();
  }
  // The item is already replaced here, so an error from this point on does not mean the old text
  // is still there.
  auto f = env.open(target, files::OpenMode::kRead);
  if (!f) return std::move(f).error();
  return stat_of(**f, name);
}

Status remove(files::Env& env, const std::string& dir, const std::string& name) {
  if (auto r = env.remove(join(dir, name)); !r && r.error().code != ErrorCode::kNotFound)
    return r;
  return {};
}

Status sync_folder(files::Env& env, const std::string& dir) {
  return env.sync_dir(dir);
}

std::string name_for_uid(std::string_view uid, std::string_view extension) {
  const bool plain =
      !uid.empty() && uid.size() <= kLongestName && uid.front() != '.' &&
      std::all_of(uid.begin(), uid.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.' || c == '@';
      });
  if (plain && !ends_with_any_case(uid, kTemporarySuffix)) return std::string(uid) + std::string(extension);
  // FNV-1a: a name that stays the same for the same UID.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
  // change the name; the product wraps modulo 2^64 by design.
  for (char c : uid) h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return "item-" + std::string(hex) + std::string(extension);
}

}  // namespace vortel::tools::vdir
