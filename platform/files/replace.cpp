// Intent marker, a small text file made durable before the first rename:
//
//   vortel intent 1
//   <target file name>        one line per file, names only (same directory)
//   end
//
// Each target's new contents wait complete and synced in "<target>.new". Finishing a
// marker renames every "<target>.new" still present over its target; those already moved
// are gone. The marker is itself written through a temporary and a rename, so a marker
// that exists is whole.
#include "platform/files/replace.h"

#include <string_view>

#include "platform/files/dos_files.h"

namespace vortel::files {

namespace {

constexpr std::string_view kMarkerHead = "vortel intent 1";
constexpr std::size_t kMarkerLimit = 64 * 1024;

Status write_all(File& file, std::string_view bytes) {
  return file.write_at(0, std::span<const std::uint8_t>(
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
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
  for (Entry& e : entries_) {
    e.file.reset();
    env_.remove(temporary_for(e.target)).ignore();
  }
}

Result<File*> Replacement::add(const std::string& target) {
  auto file = create_fresh(env_, temporary_for(target));
  if (!file) return std::move(file).error();
  entries_.push_back({target, std::move(*file)});
  return entries_.back().file.get();
}

void Replacement::add_written(const std::string& target) {
  entries_.push_back({target, nullptr});
}

Status Replacement::commit(const std::string& marker) {
  for (Entry& e : entries_) {
    if (!e.file) continue;
    VORTEL_TRY(e.file->sync());
    e.file.reset();
  }
  const bool with_marker = entries_.size() > 1;
  if (with_marker) {
    std::string text(kMarkerHead);
    text += '\n';
    for (const Entry& e : entries_) text += base_part(e.target) + '\n';
    text += "end\n";
    VORTEL_TRY(write_file_atomically(env_, marker, text));
  }
  // From here on the marker decides: its temporaries stay for finish_interrupted().
  committed_ = with_marker;
  for (const Entry& e : entries_) VORTEL_TRY(env_.rename(temporary_for(e.target), e.target));
  committed_ = true;
  std::string dir = entries_.empty() ? std::string() : dir_part(entries_.front().target);
  VORTEL_TRY(env_.sync_dir(dir));
  if (with_marker) {
    VORTEL_TRY(env_.remove(marker));
    VORTEL_TRY(env_.sync_dir(dir));
  }
  return {};
}

Result<bool> finish_interrupted(Env& env, const std::string& marker) {
  if (!env.exists(marker)) return false;
  auto file = env.open(marker, OpenMode::kRead);
  if (!file) return std::move(file).error();
  auto size = (*file)->size();
  if (!size) return std::move(size).error();
  if (*size > kMarkerLimit) return Error::corrupt(marker, "intent marker too long");
  std::string text(static_cast<std::size_t>(*size), '\0');
  auto got = (*file)->read_at(
      0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  if (!got) return std::move(got).error();
  text.resize(*got);
  file->reset();

  std::vector<std::string> names;
  std::size_t pos = 0;
  bool head = false, end = false;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) break;
    std::string_view line(text.data() + pos, nl - pos);
    pos = nl + 1;
    if (!head) {
      if (line != kMarkerHead) break;
      head = true;
    } else if (line == "end") {
      end = pos == text.size();
      break;
    } else if (plain_name(line)) {
      names.emplace_back(line);
    } else {
      break;
    }
  }
  if (!head || !end) return Error::corrupt(marker, "damaged intent marker");

  const std::string dir = dir_part(marker);
  for (const std::string& name : names) {
    std::string target = join_path(dir, name);
    std::string temp = Replacement::temporary_for(target);
    if (env.exists(temp)) VORTEL_TRY(env.rename(temp, target));
  }
  VORTEL_TRY(env.sync_dir(dir));
  VORTEL_TRY(env.remove(marker));
  VORTEL_TRY(env.sync_dir(dir));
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
