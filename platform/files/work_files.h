// Work files per station. The desk's work tables (the field-definition tables its own
// tables are made through, a pack's new table, a sort index, a conversion's new table)
// are made under names no other station uses at the same time: "<BASE>_<n>", n the first
// slot from 1 to kWorkSlots this station can hold. A slot is held by a lock on byte n of
// the claim file "<BASE>.LCK" beside them (empty; the last holder to let go removes it) for
// as long as its work table is in use; the lock goes with the holder, however it ends. Files under
// a slot nobody holds are what a stopped desk left: the next station to take the slot removes them
// first, and leftover_work_files() names them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/files/env.h"

namespace vortel::files {

inline constexpr std::array<std::string_view, 7> kWorkTables = {
    "TEMPHONE", "TMPQUERY", "TEMPAPPT", "TEMPHELP", "PHONETMP", "GFPHONE", "NEWPHONE"};
inline constexpr int kWorkSlots = 250;

class WorkName {
 public:
  ~WorkName();
  WorkName(WorkName&&) = default;
  WorkName& operator=(WorkName&&) = delete;

  // Takes the first free slot of `base` in `dir`, removing what a stopped desk left under
  // it. Refused with ErrorCode::kLocked when every slot is held.
  static Result<WorkName> claim(Env& env, const std::string& dir, std::string_view base);

  // "<BASE>_<n>", without a directory.
  const std::string& name() const { return name_; }
  // n, from 1.
  int slot() const { return static_cast<int>(slot_); }

 private:
  WorkName(Env& env, std::string path, std::unique_ptr<File> claim, std::string name,
           std::uint64_t slot)
      : env_(&env),
        path_(std::move(path)),
        claim_(std::move(claim)),
        name_(std::move(name)),
        slot_(slot) {}
  Env* env_;
  std::string path_;             // the claim file
  std::unique_ptr<File> claim_;  // holds the slot's byte
  std::string name_;
  std::uint64_t slot_;
};

// Whether a station holds slot `slot` of `base` in `dir` (this one too, if it does).
Result<bool> slot_held(Env& env, const std::string& dir, std::string_view base, int slot);

// True when `file` (a name without a directory) is one of a work table's files:
// "<BASE>_<n>" with any extension, in any case. `slot` receives n.
bool is_work_file(std::string_view file, std::string* base = nullptr, int* slot = nullptr);

// Removes the files of work table `base` in `dir` that a stopped desk left (slots nobody
// holds), and its claim file when nobody holds any slot.
Status remove_leftover_work_files(Env& env, const std::string& dir, std::string_view base);

// True for any file of a work table, under a station's name or under the bare name
// ("TEMPAPPT.DBF", as desks before work names per station made them): never a user's table
// (those names are refused to Create a File).
bool is_work_table_file(std::string_view file);

// The files in `dir` that a stopped desk left under a work name nobody holds, by name.
Result<std::vector<std::string>> leftover_work_files(Env& env, const std::string& dir);

}  // namespace vortel::files
