// The file system layer on POSIX calls. Locks are open file description locks
// (F_OFD_SETLK) so that two opens of one table in the same process exclude each other,
// as two stations on a network do.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/files/env.h"
#include "platform/files/map_guard.h"

namespace vortel::files {

// Several errno values share one number where DOS has no finer one. ELOOP is among the 5s because
// an open with O_NOFOLLOW reports it when the last component is a symbolic link.
int dos_error_from_errno(int e) {
  switch (e) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
      return 5;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EXDEV:
      return 17;
    case EAGAIN:
      return 33;
    case ENOSPC:
    case EDQUOT:
      return 39;
    case EEXIST:
      return 80;
    case ENAMETOOLONG:
      return 206;
    default:
      return 31;  // general failure
  }
}

// The code and the DOS number are chosen separately: ENOTDIR and ENOENT are both kNotFound but
// keep 3 and 2, while EACCES stays kIoError with 5. The caller passes errno as it was right after
// the failed call, since a later call may change it.
Error error_from_errno(int e, const std::string& path, const std::string& what) {
  ErrorCode code = ErrorCode::kIoError;
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      code = ErrorCode::kNotFound;
      break;
    case EEXIST:
      code = ErrorCode::kExists;
      break;
    case EAGAIN:
      code = ErrorCode::kLocked;
      break;
    case ENOSPC:
    case EDQUOT:
      code = ErrorCode::kDiskFull;
      break;
    case EROFS:
      code = ErrorCode::kReadOnly;
      break;
    default:
      break;
  }
  return Error{code, dos_error_from_errno(e), path, what + ": " + std::strerror(e)};
}

namespace {

// Owns the mapped pages and the guard slot. base_ and map_length_ describe the page-aligned
// region, which munmap() and madvise() need; start_ and length_ are the part the caller asked for.
// An empty view has a null base_ and slot -1, which the guard functions accept and ignore.
class PosixMapping final : public Mapping {
 public:
  PosixMapping(void* base, std::size_t map_length, const std::uint8_t* start, std::size_t length,
               int guard)
      : base_(base), map_length_(map_length), start_(start), length_(length), guard_(guard) {}
  ~PosixMapping() override {
    // No longer watched before the pages go: the addresses may be mapped again at once.
    unwatch_mapping(guard_);
    if (base_ != nullptr) munmap(base_, map_length_);
  }
  std::span<const std::uint8_t> bytes() const override { return {start_, length_}; }
  bool torn() const override { return mapping_torn(guard_); }
  void read_in() const override {
#ifdef MADV_POPULATE_READ
    // The result is not looked at: a kernel that does not know this advice refuses it, and the
    // pages then come in by ordinary faults.
    if (base_ != nullptr) ::madvise(base_, map_length_, MADV_POPULATE_READ);
#endif
  }
  void let_go() const override {
    // The mapping is of the file and only read: its pages are the system's cache of the
    // file, which a later read maps again.
    if (base_ != nullptr) ::madvise(base_, map_length_, MADV_DONTNEED);
  }

 private:
  void* base_;
  std::size_t map_length_;
  const std::uint8_t* start_;
  std::size_t length_;
  int guard_;  // the slot that watches it (map_guard.h)
};

// Owns the descriptor that PosixEnv::open() has checked. The locks belong to the open file
// description, so they go when its last descriptor is closed.
class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }

  const std::string& path() const override { return path_; }

  // pread() may return less than asked, so the loop goes on until the buffer is full or 0 marks
  // the end of the file. Asking for 100 bytes at 950 in a file of 1000 returns 50. The
  // descriptor's own file position is neither used nor moved.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return error_from_errno(errno, path_, "read");
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  // A short write goes on from where it stopped. After an error the bytes before `done` are
  // already in the file, so the range may be partly new and partly old.
  Status write_at(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n =
          ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return error_from_errno(errno, path_, "write");
      }
      done += static_cast<std::size_t>(n);
    }
    return {};
  }

  Result<std::uint64_t> size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return error_from_errno(errno, path_, "stat");
    return static_cast<std::uint64_t>(st.st_size);
  }

  Status truncate(std::uint64_t size) override {
    // A size beyond the present end lengthens the file, and the added bytes read as zeros.
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
      return error_from_errno(errno, path_, "truncate");
    return {};
  }

  Status sync() override {
    // fdatasync() flushes the data and what is needed to read it back, such as a changed size, but
    // not the times. A new or changed name needs sync_dir() as well.
    if (::fdatasync(fd_) != 0) return error_from_errno(errno, path_, "sync");
    return {};
  }

  Result<bool> try_lock(std::uint64_t start, std::uint64_t length, LockKind kind) override {
    struct flock f;
    // Open file description locks require l_pid to be 0, or fcntl() fails with EINVAL.
    std::memset(&f, 0, sizeof f);
    f.l_type = kind == LockKind::kShared ? F_RDLCK : F_WRLCK;
    f.l_whence = SEEK_SET;
    f.l_start = static_cast<off_t>(start);
    // A length of 0 means from `start` to the end of the file, however far it grows.
    f.l_len = static_cast<off_t>(length);
    // This command does not wait. A range this open file already holds is converted to the new
    // kind rather than conflicting with itself.
    if (::fcntl(fd_, F_OFD_SETLK, &f) == 0) return true;
    // Systems may report a conflicting lock with either value; both are the ordinary answer "held
    // by another", not an error.
    if (errno == EAGAIN || errno == EACCES) return false;
    return error_from_errno(errno, path_, "lock");
  }

  Status unlock(std::uint64_t start, std::uint64_t length) override {
    struct flock f;
    std::memset(&f, 0, sizeof f);
    f.l_type = F_UNLCK;
    f.l_whence = SEEK_SET;
    f.l_start = static_cast<off_t>(start);
    f.l_len = static_cast<off_t>(length);
    if (::fcntl(fd_, F_OFD_SETLK, &f) != 0) return error_from_errno(errno, path_, "unlock");
    return {};
  }

  Result<std::int64_t> modified() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return error_from_errno(errno, path_, "stat");
    // 2 seconds and 5 nanoseconds give 2000000005.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }

  Status set_modified(std::int64_t ns) override {
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the time of last access as it is; only the second element, the time of change, is
    // set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
    times[1].tv_nsec = static_cast<long>(ns % 1000000000);
    if (::futimens(fd_, times) != 0) return error_from_errno(errno, path_, "set the time");
    return {};
  }

  Result<std::unique_ptr<Mapping>> map(std::uint64_t offset, std::uint64_t length) override {
    // mmap() refuses a length of 0, so an empty range gets a view with no pages and no guard slot.
    if (length == 0) return std::unique_ptr<Mapping>(new PosixMapping(nullptr, 0, nullptr, 0, -1));
    auto file_size = size();
    if (!file_size) return std::move(file_size).error();
    // Subtracting avoids the overflow that offset + length could have, and the first test keeps
    // the subtraction from going below zero. In a file of 1000 bytes, offset 900 with length 200
    // is refused because 200 > 100.
    if (offset > *file_size || length > *file_size - offset)
      return Error::invalid(path_, "mapping past the end of the file");
    static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // mmap() takes only offsets that are multiples of the page size. With pages of 4096, offset
    // 5000 and length 100, the mapping starts at 4096, is 1004 bytes long, and the caller's bytes
    // begin 904 into it.
    std::uint64_t aligned = offset - offset % page;
    std::size_t map_length = static_cast<std::size_t>(length + (offset - aligned));
    void* base =
        ::mmap(nullptr, map_length, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(aligned));
    if (base == MAP_FAILED) return error_from_errno(errno, path_, "map");
    // Unwatched, a mapping is not offered: the caller reads the file instead.
    const int guard = watch_mapping(base, map_length);
    if (guard < 0) {
      ::munmap(base, map_length);
      // DOS number 8 is also what ENOMEM gives.
      return Error{ErrorCode::kIoError, 8, path_, "map: too many mappings"};
    }
    auto* start = static_cast<const std::uint8_t*>(base) + (offset - aligned);
    // From here on the mapping object releases both the pages and the guard slot.
    return std::unique_ptr<Mapping>(
        new PosixMapping(base, map_length, start, static_cast<std::size_t>(length), guard));
  }

 private:
  int fd_;
  std::string path_;
};

// Words for the message in open(), which turns directories away before it asks.
const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

class PosixEnv final : public Env {
 public:
  Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kReadWrite:
        flags |= O_RDWR;
        break;
      case OpenMode::kCreateExclusive:
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
      case OpenMode::kCreateTruncate:
        // O_NOFOLLOW concerns the last component only; links among the directories leading to it
        // are still followed.
        flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
        break;
    }
    // Opened without waiting: a FIFO or a device would otherwise hold the open (or the
    // first read) until some other program answers. Only regular files are taken.
    int fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
    if (fd < 0) return error_from_errno(errno, path, "open");
    struct stat st;
    // Asks about the descriptor, not the path, so the answer holds for the very file that was
    // opened even if the name is changed meanwhile.
    if (::fstat(fd, &st) != 0) {
      // Kept aside because close() may change errno.
      const int e = errno;
      ::close(fd);
      return error_from_errno(e, path, "open");
    }
    // A directory can be opened for reading, so kRead gets this far; it is given the error that
    // open() itself reports for kReadWrite.
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      return error_from_errno(EISDIR, path, "open");
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return Error{ErrorCode::kInvalid, 5, path,
                   std::string("not a regular file (") + kind_of(st.st_mode) + "): not opened"};
    }
    // The other status flags are read first and put back, so that only O_NONBLOCK is taken off.
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
      const int e = errno;
      ::close(fd);
      return error_from_errno(e, path, "open");
    }
    return std::unique_ptr<File>(new PosixFile(fd, path));
  }

  Status rename(const std::string& from, const std::string& to) override {
    // An existing `to` is replaced in one step. Both names must lie on one file system; otherwise
    // the call fails with EXDEV, DOS number 17.
    if (::rename(from.c_str(), to.c_str()) != 0) return error_from_errno(errno, from, "rename");
    return {};
  }

  Status remove(const std::string& path) override {
    // Removes one name: a symbolic link goes and its target stays, and a file with other hard
    // links or still open somewhere keeps its contents.
    if (::unlink(path.c_str()) != 0) return error_from_errno(errno, path, "erase");
    return {};
  }

  Status sync_dir(const std::string& dir) override {
    // An empty name stands for the current directory, which suits dir_part(): it returns an empty
    // string for a path without a directory.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return error_from_errno(errno, dir, "open directory");
    int rc = ::fsync(fd);
    int e = errno;
    ::close(fd);
    // EINVAL means that this file system cannot sync a directory, which is passed over instead of
    // failing the caller's whole operation.
    if (rc != 0 && e != EINVAL) return error_from_errno(e, dir, "sync directory");
    return {};
  }

  bool exists(const std::string& path) override {
    struct stat st;
    // stat() follows links, so a dangling link counts as not existing, although is_symlink() is
    // true for it.
    return ::stat(path.c_str(), &st) == 0;
  }

  bool is_symlink(const std::string& path) override {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  Result<std::vector<DirEntry>> list(const std::string& dir) override {
    const std::string where = dir.empty() ? "." : dir;
    DIR* d = ::opendir(where.c_str());
    if (d == nullptr) return error_from_errno(errno, where, "list");
    std::vector<DirEntry> out;
    while (struct dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string full = where + "/" + name;
      struct stat st;
      DirEntry entry{name, 0, false};
      // An entry that cannot be examined, such as a dangling link, is still listed, with size 0
      // and `regular` false. Links to plain files count as plain files, with the target's size.
      if (::stat(full.c_str(), &st) == 0) {
        entry.regular = S_ISREG(st.st_mode);
        entry.size = entry.regular ? static_cast<std::uint64_t>(st.st_size) : 0;
      }
      out.push_back(std::move(entry));
    }
    ::closedir(d);
    // The entries are in the order the directory gave them, not sorted.
    return out;
  }

  Result<std::string> current_dir() override {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr)
      return error_from_errno(errno, ".", "current directory");
    return std::string(buf);
  }
};

}  // namespace

Env& Env::posix() {
  // Made on the first call and shared by all callers. Its single address is what
  // real_file_system() in keep_file.cpp compares with.
  static PosixEnv env;
  return env;
}

}  // namespace vortel::files
