// The one way the desk reaches the file system: open files with positioned reads and
// writes, byte-range locks, sync, rename, erase and directory listings. The POSIX
// implementation serves the program; tests wrap it to fail chosen writes or renames and
// prove that every rewrite leaves the old file or the new one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace vortel::files {

enum class OpenMode {
  kRead,             // existing file, reading only
  kReadWrite,        // existing file
  kCreateExclusive,  // new file; fails when the name exists, never follows a symbolic link
  kCreateTruncate,   // new or emptied file; never follows a symbolic link
};

enum class LockKind { kShared, kExclusive };

// A read-only view of part of a file, kept valid while the object lives.
class Mapping {
 public:
  virtual ~Mapping() = default;
  virtual std::span<const std::uint8_t> bytes() const = 0;
  // True once a read through the view reached a page the file no longer holds (another
  // program shortened the file): those bytes read as zeros, not as the file's. A reader
  // asks after reading and treats what it read as cut short.
  virtual bool torn() const { return false; }
  // True when the view shows later writes to the file (a shared memory mapping does); a
  // copy taken when mapping does not.
  virtual bool live() const { return true; }
  // Reads the whole view in at once, for a caller about to read all of it (cheaper than
  // a fault on every few pages); a hint that may do nothing.
  virtual void read_in() const {}
  // The pages read so far may go back to the system (a reader that has passed them); a
  // later read brings them in again. A hint that may do nothing.
  virtual void let_go() const {}
};

class File {
 public:
  virtual ~File() = default;
  virtual const std::string& path() const = 0;
  // Reads up to out.size() bytes at `offset`; fewer only at the end of the file.
  virtual Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  // Writes all of `data` at `offset`, or fails.
  virtual Status write_at(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
  virtual Result<std::uint64_t> size() = 0;
  virtual Status truncate(std::uint64_t size) = 0;
  virtual Status sync() = 0;
  // Byte-range locks held by this open file (open file description locks, so that two
  // opens in one process exclude each other as two stations do). False when another
  // holder has a conflicting lock; never waits.
  virtual Result<bool> try_lock(std::uint64_t start, std::uint64_t length, LockKind kind) = 0;
  virtual Status unlock(std::uint64_t start, std::uint64_t length) = 0;
  // Maps `length` bytes from `offset` for reading (the range must lie inside the file).
  // Shortening the file later never ends the process: the view reports torn().
  virtual Result<std::unique_ptr<Mapping>> map(std::uint64_t offset, std::uint64_t length) = 0;
  // When the contents last changed, in nanoseconds since 1970; 0 where no such time is
  // kept. Every write and truncation moves it on.
  virtual Result<std::int64_t> modified() { return std::int64_t{0}; }
  // Sets that time, leaving the contents alone; refused where no such time is kept.
  virtual Status set_modified(std::int64_t) {
    return Error::invalid(path(), "the file keeps no time of change");
  }
};

struct DirEntry {
  std::string name;  // as the directory holds it
  std::uint64_t size = 0;
  bool regular = false;  // a plain file (not a directory, device or dangling link)
};

class Env {
 public:
  virtual ~Env() = default;
  virtual Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode) = 0;
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  virtual Status remove(const std::string& path) = 0;
  // Makes renames and creations in `dir` durable.
  virtual Status sync_dir(const std::string& dir) = 0;
  virtual bool exists(const std::string& path) = 0;
  // True for a symbolic link (dangling or not).
  virtual bool is_symlink(const std::string& path) = 0;
  virtual Result<std::vector<DirEntry>> list(const std::string& dir) = 0;
  virtual Result<std::string> current_dir() = 0;

  // The real file system.
  static Env& posix();
};

// The DOS error number for an errno value (2 file not found, 3 path not found, 5 access
// denied, 32 sharing violation, 33 lock violation, 39 disk full, 80 file exists, ...).
int dos_error_from_errno(int errno_value);
// An Error for a failed system call on `path`, with the code and DOS number from errno.
Error error_from_errno(int errno_value, const std::string& path, const std::string& what);

}  // namespace vortel::files
