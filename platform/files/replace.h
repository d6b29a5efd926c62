// Crash-safe replacement of whole files. New contents are written under temporary names
// beside their targets ("<target>.new"), made durable, and only then renamed over the
// targets, and the directory is synced; a crash leaves each target old or new, never half
// written. Complete files can be moved into place the same way, and files removed. When
// several files must change together (a table with its memo file and indexes), an intent
// marker listing every step is made durable before the first one, and
// finish_interrupted() completes the steps it lists after a crash.
//
// Work files with fixed names are made with create_fresh(): a stale file of that name is
// removed and the new one created exclusively, never through a symbolic link.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/files/env.h"

namespace vortel::files {

// Removes a stale `path` (a symbolic link itself, never its target) and creates the file
// exclusively.
Result<std::unique_ptr<File>> create_fresh(Env& env, const std::string& path);

class Replacement {
 public:
  explicit Replacement(Env& env) : env_(env) {}
  // Removes the temporaries of a replacement that was not committed.
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // The temporary that will replace `target` (which need not exist), created fresh. The
  // file stays owned by the replacement; write it before commit(). While it lives it is
  // held with a lock, so that two stations never write one temporary: a temporary held by
  // another station is refused (kLocked), one that nobody holds is stale and made afresh.
  Result<File*> add(const std::string& target);
  // Takes in the temporary for `target` (temporary_for(target)) that the caller has
  // written, synced and closed itself (an index built by its own writer).
  void add_written(const std::string& target);
  // Moves the complete file `from` over `to` (same directory), or removes `path`, as steps
  // of the same replacement.
  void add_move(const std::string& from, const std::string& to);
  void add_remove(const std::string& path);
  // Syncs and closes every temporary, then moves them over their targets. With more than
  // one target, `marker` (a path in the same directory) holds the intent while the moves
  // run. After a failure before the first move nothing has changed.
  Status commit(const std::string& marker);

  static std::string temporary_for(const std::string& target) { return target + ".new"; }

 private:
  struct Entry {
    std::string from;  // moved over `to`; empty for a removal
    std::string to;
    std::unique_ptr<File> file;  // the temporary while it is being written
    bool temporary = false;      // `from` is ours to remove when abandoned
  };
  Env& env_;
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<File>> stale_;  // stale temporaries removed, held till the end
  bool committed_ = false;
};

// The byte a temporary is held by while its replacement runs (outside every lock range of
// the table files themselves).
inline constexpr std::uint64_t kTemporaryLock = 0x7FFFFFFE;

// Finishes the steps listed by the intent marker at `marker`, if there is one, then
// removes it. Returns true when there was a marker. Steps already done are passed over, so
// two finishers do no harm.
Result<bool> finish_interrupted(Env& env, const std::string& marker);

// Removes the temporary that a replacement of `target` leaves behind when its process
// stopped before the moves (so it was never committed and holds nothing of value). A
// temporary another station holds is a replacement at work and is left alone. Call it with
// the target held, or with the intent marker of its group finished. True when one went.
Result<bool> remove_leftover(Env& env, const std::string& target);

// A claim on work files: a change that makes files of its own beside `target` (an
// import's copy of a table), each named after the table ("T_import.dbf" for T.dbf),
// names them in the claim "<target>.work" first and holds the
// claim by its lock while it runs. A claim nobody holds is abandoned (its process died):
// remove_abandoned_work() then removes every file it names, and the claim. The claim's
// file stays open (and held) while the object lives; release() removes it.
class WorkClaim {
 public:
  static std::string path_for(const std::string& target) { return target + ".work"; }
  // Makes the claim durable, naming `files` (plain names in the target's directory), and
  // holds it. A claim another process holds is refused (kLocked).
  static Result<std::unique_ptr<WorkClaim>> make(Env& env, const std::string& target,
                                                 const std::vector<std::string>& files);
  ~WorkClaim();
  // Removes the claimed files that are there, then the claim.
  void release();
  // Lets the claim go without removing anything: it stays, abandoned, for the next open
  // (after a change past its commit point whose moves need the claimed files).
  void leave() { file_.reset(); }

 private:
  WorkClaim(Env& env, std::string path, std::unique_ptr<File> file, std::vector<std::string> files)
      : env_(env), path_(std::move(path)), file_(std::move(file)), files_(std::move(files)) {}
  Env& env_;
  std::string path_;
  std::unique_ptr<File> file_;
  std::vector<std::string> files_;
};

// Removes what an abandoned claim on `target`'s work files names, and the claim; a claim
// that is held is left alone. True when one was removed. The names the claim lists (or
// would list) are given to `named`, when given, instead, and nothing is removed (for a
// check that only looks).
Result<bool> remove_abandoned_work(Env& env, const std::string& target,
                                   std::vector<std::string>* named = nullptr);

// Writes a whole file through a one-file Replacement.
Status write_file_atomically(Env& env, const std::string& path, std::string_view bytes);

}  // namespace vortel::files
