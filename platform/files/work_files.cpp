#include "platform/files/work_files.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "platform/files/dos_files.h"

namespace vortel::files {
namespace {

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::string claim_path(Env& env, const std::string& dir, std::string_view base) {
  return find_any_case(env, dir, std::string(base) + ".LCK");
}

Result<std::unique_ptr<File>> open_claim(Env& env, const std::string& path) {
  auto made = env.open(path, OpenMode::kCreateExclusive);
  if (made || made.error().code != ErrorCode::kExists) return made;
  return env.open(path, OpenMode::kReadWrite);
}

}  // namespace

bool is_work_file(std::string_view file, std::string* base, int* slot) {
  const std::size_t dot = file.find('.');
  const std::string_view stem = file.substr(0, dot);
  const std::size_t mark = stem.rfind('_');
  if (mark == std::string_view::npos || mark + 1 >= stem.size() || stem.size() - mark > 4)
    return false;
  int n = 0;
  for (char c : stem.substr(mark + 1)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kWorkSlots) return false;
  for (std::string_view known : kWorkTables) {
    if (!same_letters(stem.substr(0, mark), known)) continue;
    if (base != nullptr) *base = std::string(known);
    if (slot != nullptr) *slot = n;
    return true;
  }
  return false;
}

bool is_work_table_file(std::string_view file) {
  if (is_work_file(file)) return true;
  const std::string_view stem = file.substr(0, file.find('.'));
  return std::any_of(kWorkTables.begin(), kWorkTables.end(),
                     [&](std::string_view known) { return same_letters(stem, known); });
}

Result<WorkName> WorkName::claim(Env& env, const std::string& dir, std::string_view base) {
  // A claim file may go (its last holder removes it) between being opened here and its
  // byte being taken: a slot counts only when the file at the path is the one locked,
  // which a second open of the path shows (its lock on the byte is refused). Otherwise
  // the search starts again on the file now there.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string path = claim_path(env, dir, base);
    auto claim = open_claim(env, path);
    if (!claim) {
      if (claim.error().code == ErrorCode::kNotFound) continue;
      return std::move(claim).error();
    }
    bool moved = false;
    for (int n = 1; n <= kWorkSlots && !moved; ++n) {
      const auto byte = static_cast<std::uint64_t>(n);
      auto held = (*claim)->try_lock(byte, 1, LockKind::kExclusive);
      if (!held) return std::move(held).error();
      if (!*held) continue;
      auto again = env.open(path, OpenMode::kReadWrite);
      if (!again) {
        if (again.error().code != ErrorCode::kNotFound) return std::move(again).error();
        moved = true;
        break;
      }
      auto same = (*again)->try_lock(byte, 1, LockKind::kExclusive);
      if (!same) return std::move(same).error();
      if (*same) {
        moved = true;
        break;
      }
      again->reset();
      std::string name = std::string(base) + "_" + std::to_string(n);
      // What a stopped desk left under this name goes before the name is used again.
      auto entries = env.list(dir.empty() ? std::string(".") : dir);
      if (!entries) return std::move(entries).error();
      for (const DirEntry& e : *entries) {
        std::string found_base;
        int found_slot = 0;
        if (!is_work_file(e.name, &found_base, &found_slot)) continue;
        if (found_slot != n || !same_letters(found_base, base)) continue;
        Status gone = env.remove(join_path(dir, e.name));
        if (!gone && gone.error().code != ErrorCode::kNotFound) return std::move(gone).error();
      }
      return WorkName(env, path, std::move(*claim), std::move(name), byte);
    }
    // Every slot refused: held by other stations, or for a moment by a holder letting go
    // that found itself the last and is removing the file.
    if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Error{ErrorCode::kLocked, 32, std::string(base), "is in use by another station"};
}

Result<bool> slot_held(Env& env, const std::string& dir, std::string_view base, int slot) {
  auto claim = env.open(claim_path(env, dir, base), OpenMode::kReadWrite);
  if (!claim) {
    if (claim.error().code == ErrorCode::kNotFound) return false;  // nobody holds any
    return std::move(claim).error();
  }
  const auto byte = static_cast<std::uint64_t>(slot);
  auto free_now = (*claim)->try_lock(byte, 1, LockKind::kExclusive);
  if (!free_now) return std::move(free_now).error();
  if (*free_now) (*claim)->unlock(byte, 1).ignore();
  return !*free_now;
}

WorkName::~WorkName() {
  if (!claim_) return;
  // Its own slot goes first; then whoever finds every slot free (two letting go at once:
  // one of them) removes the claim file, holding every slot meanwhile.
  claim_->unlock(slot_, 1).ignore();
  auto alone = claim_->try_lock(1, kWorkSlots, LockKind::kExclusive);
  if (alone && *alone) env_->remove(path_).ignore();
  claim_.reset();
}

Status remove_leftover_work_files(Env& env, const std::string& dir, std::string_view base) {
  auto entries = env.list(dir.empty() ? std::string(".") : dir);
  if (!entries) return std::move(entries).error();
  std::unique_ptr<File> claim;
  std::string path;
  // Let go as a holder lets go: the claim file goes when nobody else holds a slot.
  struct Release {
    Env& env;
    std::unique_ptr<File>& claim;
    std::string& path;
    ~Release() {
      if (!claim) return;
      auto alone = claim->try_lock(1, kWorkSlots, LockKind::kExclusive);
      if (alone && *alone) env.remove(path).ignore();
    }
  } release{env, claim, path};
  // A claim file that its last holder could not remove goes too.
  path = claim_path(env, dir, base);
  if (env.exists(path)) {
    auto opened = env.open(path, OpenMode::kReadWrite);
    if (opened) claim = std::move(*opened);
  }
  for (const DirEntry& e : *entries) {
    std::string found_base;
    int slot = 0;
    if (!is_work_file(e.name, &found_base, &slot) || !same_letters(found_base, base)) continue;
    if (!claim) {
      auto opened = open_claim(env, path);
      if (!opened) return std::move(opened).error();
      claim = std::move(*opened);
    }
    // Held while it goes, so that no station takes the slot meanwhile.
    auto free_now = claim->try_lock(static_cast<std::uint64_t>(slot), 1, LockKind::kExclusive);
    if (!free_now) return std::move(free_now).error();
    if (!*free_now) continue;
    Status gone = env.remove(join_path(dir, e.name));
    VORTEL_TRY(claim->unlock(static_cast<std::uint64_t>(slot), 1));
    if (!gone && gone.error().code != ErrorCode::kNotFound) return gone;
  }
  return {};
}

Result<std::vector<std::string>> leftover_work_files(Env& env, const std::string& dir) {
  auto entries = env.list(dir.empty() ? std::string(".") : dir);
  if (!entries) return std::move(entries).error();
  std::vector<std::string> left;
  for (const DirEntry& e : *entries) {
    std::string base;
    int slot = 0;
    if (!is_work_file(e.name, &base, &slot)) continue;
    // Read only, so that a look from a tool that may not write tells too: a holder's lock
    // refuses even a shared one.
    auto claim = env.open(claim_path(env, dir, base), OpenMode::kRead);
    bool held = false;
    if (claim) {
      auto free_now = (*claim)->try_lock(static_cast<std::uint64_t>(slot), 1, LockKind::kShared);
      held = free_now && !*free_now;
    }
    if (!held) left.push_back(e.name);
  }
  std::sort(left.begin(), left.end());
  return left;
}

}  // namespace vortel::files
