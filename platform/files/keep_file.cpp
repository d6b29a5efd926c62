/*
 * Replaces the contents of a file while keeping its links, owner and mode. rewrite_keeping_file()
 * finds the real target with final_target() and then picks a way: write_file_atomically() for
 * another Env or a target that is missing or not regular, rewrite_linked() when the target has
 * several names, and otherwise a Replacement whose temporary takes on the old identity before it
 * is filled. rewrite_linked() first saves the old contents through write_private_file(), and
 * removes that backup only after the new contents are synced.
 */
#include "platform/files/keep_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/files/dos_files.h"
#include "platform/files/replace.h"

namespace vortel::files {
namespace {

// Symbolic links followed at most, as the kernel does.
constexpr int kMostLinks = 40;

// Compares addresses, so a wrapper around the real file system counts as another Env; the direct
// system calls in this file would go past such a wrapper.
bool real_file_system(Env& env) {
  return &env == &Env::posix();
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gives the new file `temp` (made by us, not yet written) the mode and, where allowed,
// the owner of `like`. A link put in its place meanwhile is not followed.
void take_identity(const std::string& temp, const struct stat& like) {
  // A descriptor open for reading is enough: fchown() and fchmod() check who owns the file, not
  // how it was opened.
  const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat now {};
  if (::fstat(fd, &now) == 0 && (now.st_uid != like.st_uid || now.st_gid != like.st_gid)) {
    // Another owner needs privilege; the group alone is allowed where we belong to it.
    if (::fchown(fd, like.st_uid, like.st_gid) != 0) {
      [[maybe_unused]] const int group_only = ::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
    }
  }
  // The mask drops the set-user-ID, set-group-ID and sticky bits, so 04755 becomes 0755. Unlike
  // the mode given at creation, this one is not cut by the umask.
  [[maybe_unused]] const int mode_set = ::fchmod(fd, like.st_mode & 0777);
  ::close(fd);
}

void make_private(const std::string& temp) {
  const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  [[maybe_unused]] const int mode_set = ::fchmod(fd, S_IRUSR | S_IWUSR);
  ::close(fd);
}

Result<std::string> read_whole(Env& env, const std::string& path) {
  auto file = env.open(path, OpenMode::kRead);
  if (!file) return std::move(file).error();
  auto size = (*file)->size();
  if (!size) return std::move(size).error();
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  auto got = (*file)->read_at(
      0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  if (!got) return std::move(got).error();
  // The file may have shrunk since size() was asked; without this the zeros that filled the string
  // would pass for contents.
  bytes.resize(*got);
  return bytes;
}

Status write_in_place(Env& env, const std::string& path, std::string_view bytes) {
  auto file = env.open(path, OpenMode::kReadWrite);
  if (!file) return std::move(file).error();
  VORTEL_TRY((*file)->write_at(0, as_bytes(bytes)));
  // Writing does not shorten the file: 10 new bytes over 25 old ones would leave 15 old bytes at
  // the end.
  VORTEL_TRY((*file)->truncate(bytes.size()));
  return (*file)->sync();
}

// A file with other names: the backup first, made durable, then the file itself.
Status rewrite_linked(Env& env, const std::string& path, std::string_view bytes) {
  auto old = read_whole(env, path);
  if (!old) return std::move(old).error();
  const std::string backup = backup_path_for(path);
  // A failure up to here returns with the original still untouched.
  VORTEL_TRY(write_private_file(env, backup, *old));
  Status written = write_in_place(env, path, bytes);
  if (!written) {
    // The old contents go back where they can; the backup stays either way.
    write_in_place(env, path, *old).ignore();
    return written;
  }
  VORTEL_TRY(env.remove(backup));
  return env.sync_dir(dir_part(backup));
}

}  // namespace

std::string backup_path_for(const std::string& path) {
  return join_path(dir_part(path), "." + base_part(path) + ".backup");
}

std::string final_target(Env& env, const std::string& path) {
  if (!real_file_system(env)) return path;
  std::string at = path;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat st {};
    // A name that does not exist also ends the chain, so a dangling link gives the path it points
    // to.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return at;
    const std::string link(buffer, static_cast<std::size_t>(n));
    // With /a/b/x pointing to ../c/y, the next path tried is /a/b/../c/y.
    at = link.front() == '/' ? link : join_path(dir_part(at), link);
  }
  return at;
}

Status rewrite_keeping_file(Env& env, const std::string& path, std::string_view bytes) {
  if (!real_file_system(env)) return write_file_atomically(env, path, bytes);
  const std::string target = final_target(env, path);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return write_file_atomically(env, target, bytes);
  if (st.st_nlink > 1) return rewrite_linked(env, target, bytes);
  Replacement r(env);
  auto file = r.add(target);
  if (!file) return std::move(file).error();
  // Done after add(), which makes the temporary, and before write_at(), so that the text does not
  // go into a file still carrying its creation mode.
  take_identity(Replacement::temporary_for(target), st);
  VORTEL_TRY((*file)->write_at(0, as_bytes(bytes)));
  return r.commit({});
}

Status write_private_file(Env& env, const std::string& path, std::string_view bytes) {
  Replacement r(env);
  auto file = r.add(path);
  if (!file) return std::move(file).error();
  if (real_file_system(env)) make_private(Replacement::temporary_for(path));
  VORTEL_TRY((*file)->write_at(0, as_bytes(bytes)));
  return r.commit({});
}

}  // namespace vortel::files
