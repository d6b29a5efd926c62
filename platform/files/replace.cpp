// Intent marker, a small text file made durable before the first step:
//
//   vortel intent 2
//   move<TAB><from><TAB><to>       rename a complete file over another (names only: both
//   remove<TAB><name>              lie in the marker's directory); or erase a file
//   end
//
// Finishing a marker carries out every step whose source is still there; those done are
// gone. The marker is itself written through a temporary and a rename, so a marker that
// exists is whole; names with a directory part are refused, so a marker can only touch
// files beside it.
#include "platform/files/replace.h"

#include <string_view>

#include "platform/core/text.h"
#include "platform/files/dos_files.h"

namespace vortel::files {

namespace {

constexpr std::string_view kMarkerHead = "vortel intent 2";
constexpr std::size_t kMarkerLimit = 64 * 1024;

Status write_all(File& file, std::string_view bytes) {
  return file.write_at(0, std::span<const std::uint8_t>(
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && name.find('\t') == std::string_view::npos;
}

// A rename whose source is gone because another finisher did it already is done.
Status move_file(Env& env, const std::string& from, const std::string& to) {
  Status s = env.rename(from, to);
  if (!s && s.error().code == ErrorCode::kNotFound && !env.exists(from) && env.exists(to))
    return {};
  return s;
}

Status remove_file(Env& env, const std::string& path) {
  Status s = env.remove(path);
  if (!s && s.error().code == ErrorCode::kNotFound) return {};
  return s;
}

}  // namespace

Result<std::unique_ptr<File>> create_fresh(Env& env, const std::string& path) {
  if (env.is_symlink(path) || env.exists(path)) {
    Status gone = env.remove(path);
    if (!gone && gone.error().code != ErrorCode::kNotFound) return std::move(gone).error();
  }
  return env.open(path, OpenMode::kCreateExclusive);
}

Replacement::~Replacement() {
  if (committed_) return;
  // Each temporary goes while it is still held: once let go, another station may take it
  // for stale and make its own under that name, which must not be removed.
  for (Entry& e : entries_) {
    if (e.temporary) env_.remove(e.from).ignore();
    e.file.reset();
  }
}

Result<File*> Replacement::add(const std::string& target) {
  const std::string temp = temporary_for(target);
  auto busy = [&temp] {
    return Error{ErrorCode::kLocked, 32, temp, "being written by another station"};
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto made = env_.open(temp, OpenMode::kCreateExclusive);
    if (made) {
      // Another station that took this new file for a stale one holds it already: ours
      // lost the race.
      auto locked = (*made)->try_lock(kTemporaryLock, 1, LockKind::kExclusive);
      if (!locked) return std::move(locked).error();
      if (!*locked) {
        made->reset();
        return busy();
      }
      entries_.push_back({temp, target, std::move(*made), true});
      return entries_.back().file.get();
    }
    if (made.error().code != ErrorCode::kExists) return std::move(made).error();
    // A temporary is there: another station's at work, or one left by a process that
    // stopped. A symbolic link is removed itself, never followed.
    if (!env_.is_symlink(temp)) {
      auto old = env_.open(temp, OpenMode::kReadWrite);
      if (!old) {
        if (old.error().code == ErrorCode::kNotFound) continue;
        return std::move(old).error();
      }
      auto locked = (*old)->try_lock(kTemporaryLock, 1, LockKind::kExclusive);
      if (!locked) return std::move(locked).error();
      if (!*locked) return busy();
      // Held until this replacement ends, so that its writer, should it still be about to
      // take it, finds it taken.
      stale_.push_back(std::move(*old));
    }
    Status gone = env_.remove(temp);
    if (!gone && gone.error().code != ErrorCode::kNotFound) return std::move(gone).error();
  }
  return busy();
}

void Replacement::add_written(const std::string& target) {
  entries_.push_back({temporary_for(target), target, nullptr, true});
}

void Replacement::add_move(const std::string& from, const std::string& to) {
  entries_.push_back({from, to, nullptr, false});
}

void Replacement::add_remove(const std::string& path) {
  entries_.push_back({{}, path, nullptr, false});
}

Status Replacement::commit(const std::string& marker) {
  for (Entry& e : entries_) {
    if (e.file) {
      // Still held (kTemporaryLock) until the moves are done.
      VORTEL_TRY(e.file->sync());
    } else if (!e.temporary && !e.from.empty()) {
      // A file moved into place must be durable before its new name is.
      auto source = env_.open(e.from, OpenMode::kRead);
      if (!source) return std::move(source).error();
      VORTEL_TRY((*source)->sync());
    }
  }
  const bool with_marker = entries_.size() > 1;
  if (with_marker) {
    std::string text(kMarkerHead);
    text += '\n';
    for (const Entry& e : entries_) {
      if (e.from.empty())
        text += "remove\t" + base_part(e.to) + '\n';
      else
        text += "move\t" + base_part(e.from) + '\t' + base_part(e.to) + '\n';
    }
    text += "end\n";
    Status marked = write_file_atomically(env_, marker, text);
    if (!marked) {
      // The marker may stand in place though the sync of its directory failed. Taken back,
      // nothing has changed; where it cannot be, it decides, and its temporaries stay.
      if (env_.exists(marker) && !env_.remove(marker)) committed_ = true;
      return marked;
    }
  }
  // From here on the marker decides: its temporaries stay for finish_interrupted().
  committed_ = with_marker;
  for (const Entry& e : entries_) {
    if (e.from.empty())
      VORTEL_TRY(remove_file(env_, e.to));
    else
      VORTEL_TRY(move_file(env_, e.from, e.to));
  }
  committed_ = true;
  for (Entry& e : entries_) e.file.reset();
  std::string dir = entries_.empty() ? std::string() : dir_part(entries_.front().to);
  VORTEL_TRY(env_.sync_dir(dir));
  // The change is made and durable. A marker that cannot be removed now lists only steps
  // that are done, which the next open passes over (finish_interrupted), so its removal
  // failing is no failure of the change.
  if (with_marker && remove_file(env_, marker)) env_.sync_dir(dir).ignore();
  return {};
}

Result<bool> finish_interrupted(Env& env, const std::string& marker) {
  if (!env.exists(marker)) return false;
  auto file = env.open(marker, OpenMode::kRead);
  if (!file) {
    if (file.error().code == ErrorCode::kNotFound) return false;  // finished meanwhile
    return std::move(file).error();
  }
  auto size = (*file)->size();
  if (!size) return std::move(size).error();
  if (*size > kMarkerLimit) return Error::corrupt(marker, "intent marker too long");
  std::string text(static_cast<std::size_t>(*size), '\0');
  auto got = (*file)->read_at(
      0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  if (!got) return std::move(got).error();
  text.resize(*got);
  file->reset();

  struct Step {
    std::string from, to;
  };
  std::vector<Step> steps;
  std::size_t pos = 0;
  bool head = false, end = false, bad = false;
  while (pos < text.size() && !bad) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) break;
    std::string_view line(text.data() + pos, nl - pos);
    pos = nl + 1;
    if (!head) {
      head = line == kMarkerHead;
      bad = !head;
    } else if (line == "end") {
      end = pos == text.size();
      break;
    } else if (line.rfind("move\t", 0) == 0) {
      std::string_view rest = line.substr(5);
      std::size_t tab = rest.find('\t');
      if (tab == std::string_view::npos) break;
      std::string_view from = rest.substr(0, tab), to = rest.substr(tab + 1);
      bad = !plain_name(from) || !plain_name(to);
      steps.push_back({std::string(from), std::string(to)});
    } else if (line.rfind("remove\t", 0) == 0) {
      std::string_view name = line.substr(7);
      bad = !plain_name(name);
      steps.push_back({{}, std::string(name)});
    } else {
      bad = true;
    }
  }
  if (!head || !end || bad) return Error::corrupt(marker, "damaged intent marker");

  // The steps were taken in order and a move's source goes only by the move: after the
  // last move whose source is gone (its target there), every step up to it is done, and
  // none of them is taken again (a removal would hit a file made since).
  const std::string dir = dir_part(marker);
  std::size_t first = 0;
  for (std::size_t i = steps.size(); i-- > 0;) {
    const Step& s = steps[i];
    if (s.from.empty()) continue;
    if (!env.exists(join_path(dir, s.from)) && env.exists(join_path(dir, s.to))) first = i + 1;
    break;
  }
  for (std::size_t i = first; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const std::string to = join_path(dir, s.to);
    if (s.from.empty()) {
      VORTEL_TRY(remove_file(env, to));
    } else {
      const std::string from = join_path(dir, s.from);
      if (env.exists(from)) VORTEL_TRY(move_file(env, from, to));
    }
  }
  VORTEL_TRY(env.sync_dir(dir));
  VORTEL_TRY(remove_file(env, marker));
  VORTEL_TRY(env.sync_dir(dir));
  return true;
}

Result<bool> remove_leftover(Env& env, const std::string& target) {
  const std::string temp = Replacement::temporary_for(target);
  if (env.is_symlink(temp)) {
    VORTEL_TRY(remove_file(env, temp));
    return true;
  }
  if (!env.exists(temp)) return false;
  // A temporary that another station holds belongs to a replacement at work (a station
  // making the table anew while we hold the old one): it is no leftover. One nobody holds
  // goes while we hold it, as an abandoned replacement's does.
  auto file = env.open(temp, OpenMode::kReadWrite);
  if (!file) {
    if (file.error().code == ErrorCode::kNotFound) return false;
    return std::move(file).error();
  }
  auto locked = (*file)->try_lock(kTemporaryLock, 1, LockKind::kExclusive);
  if (!locked) return std::move(locked).error();
  if (!*locked) return false;
  VORTEL_TRY(remove_file(env, temp));
  return true;
}

namespace {

constexpr std::string_view kClaimHead = "vortel work 1";

// The names a claim lists; nothing when it is no claim or names other than plain ones.
std::vector<std::string> claimed_names(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  bool head = false;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) break;
    const std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (!head) {
      if (line != kClaimHead) return {};
      head = true;
    } else if (plain_name(line)) {
      out.emplace_back(line);
    }
  }
  return out;
}

}  // namespace

Result<std::unique_ptr<WorkClaim>> WorkClaim::make(Env& env, const std::string& target,
                                                   const std::vector<std::string>& files) {
  const std::string path = path_for(target);
  VORTEL_TRY(remove_abandoned_work(env, target));
  auto made = env.open(path, OpenMode::kCreateExclusive);
  if (!made) return std::move(made).error();
  std::unique_ptr<File> file = std::move(*made);
  auto fail = [&](Error e) -> Result<std::unique_ptr<WorkClaim>> {
    file.reset();
    env.remove(path).ignore();
    return e;
  };
  auto held = file->try_lock(kTemporaryLock, 1, LockKind::kExclusive);
  if (!held) return fail(std::move(held).error());
  if (!*held) return fail({ErrorCode::kLocked, 33, path, "held by another process"});
  std::string text(kClaimHead);
  text += '\n';
  for (const std::string& f : files) text += base_part(f) + '\n';
  Status down = write_all(*file, text);
  if (down) down = file->sync();
  if (down) down = env.sync_dir(dir_part(path));
  if (!down) return fail(std::move(down).error());
  return std::unique_ptr<WorkClaim>(new WorkClaim(env, path, std::move(file), files));
}

WorkClaim::~WorkClaim() {
  release();
}

void WorkClaim::release() {
  if (!file_) return;
  for (const std::string& f : files_) {
    const std::string found = find_any_case(env_, "", f);
    if (env_.exists(found) || env_.is_symlink(found)) env_.remove(found).ignore();
  }
  file_.reset();
  env_.remove(path_).ignore();
}

Result<bool> remove_abandoned_work(Env& env, const std::string& target,
                                   std::vector<std::string>* named) {
  // The claim is made under the table's name as found, which the next open finds again.
  const std::string path = WorkClaim::path_for(target);
  if (!env.exists(path)) return false;
  auto file = env.open(path, named != nullptr ? OpenMode::kRead : OpenMode::kReadWrite);
  if (!file) {
    if (file.error().code == ErrorCode::kNotFound) return false;
    return std::move(file).error();
  }
  auto held = (*file)->try_lock(kTemporaryLock, 1,
                                named != nullptr ? LockKind::kShared : LockKind::kExclusive);
  if (!held) return std::move(held).error();
  if (!*held) return false;  // at work
  auto size = (*file)->size();
  if (!size) return std::move(size).error();
  std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(*size, kMarkerLimit)), '\0');
  auto got = (*file)->read_at(
      0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  if (!got) return std::move(got).error();
  text.resize(*got);
  const std::string dir = dir_part(path);
  // Work files are named after the table ("T_import.dbf" for T.dbf): a name that is not
  // is never removed, whatever the claim says, so no claim can take the table itself.
  const std::string base = base_part(target);
  const std::string stem = base.substr(0, base.rfind('.')) + "_";
  for (const std::string& name : claimed_names(text)) {
    if (name.size() <= stem.size() || !iequals(std::string_view(name).substr(0, stem.size()), stem))
      continue;
    const std::string f = find_any_case(env, dir, name);
    if (named != nullptr) {
      if (env.exists(f) || env.is_symlink(f)) named->push_back(f);
      continue;
    }
    if (env.exists(f) || env.is_symlink(f)) VORTEL_TRY(remove_file(env, f));
  }
  if (named != nullptr) {
    named->push_back(path);
    return false;
  }
  file->reset();
  VORTEL_TRY(remove_file(env, path));
  return true;
}

Status write_file_atomically(Env& env, const std::string& path, std::string_view bytes) {
  Replacement r(env);
  auto file = r.add(path);
  if (!file) return std::move(file).error();
  VORTEL_TRY(write_all(**file, bytes));
  return r.commit({});
}

}  // namespace vortel::files
