// The dBASE III memo file (.dbt) of a table: memo texts in 512-byte blocks.
//
//   Block 0 (header)
//     0   4  next free block: where the next memo will start (may be stale in files of
//            other writers; appending starts at the larger of it and the file's end)
//     4   12 reserved
//     16  1  0x03 (garbage in some files; never relied on)
//     17  495 unused
//   Memo at block b (b >= 1) at byte 512 b: the text, then 0x1A 0x1A, running straight
//   on through the following blocks; ceil((length + 2) / 512) blocks. No length, no
//   chain, no free list: a changed memo is written anew at the end.
//
//   dBASE IV memo files (tables with version 0x8B) keep their block size at offset 20 (2
//   bytes) and start each memo with FF FF 08 00 and a length that includes those 8 bytes;
//   they are read that way, never written.
//
// Reading ends a memo at the first 0x1A or at the end of the file, whichever comes first;
// a memo longer than 16 MiB is damage: it reads as an empty memo, never cut short, and is
// reported by check(). So is a pointer at or past the end of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/files/env.h"

namespace vortel::table {

inline constexpr std::uint32_t kMemoBlock = 512;
inline constexpr std::size_t kMemoLimit = std::size_t{16} << 20;

struct MemoRead {
  std::string text;
  bool past_end = false;      // the pointer lies at or beyond the end of the file
  bool unterminated = false;  // no 0x1A before the end of the file
  bool too_long = false;      // longer than kMemoLimit: damage, read as empty
};

class MemoFile {
 public:
  // Opens the memo file; `file` may be owned elsewhere when `owned` is null. `path` names
  // it in messages (the file's own path when empty).
  static Result<std::unique_ptr<MemoFile>> open(std::unique_ptr<files::File> owned,
                                                files::File* file, bool dbase4, bool writable,
                                                std::string path = {});
  // Writes an empty memo file (512 bytes, next free block 1) into `file`.
  static Status write_empty(files::File& file);

  const std::string& path() const { return path_; }
  files::File& file() { return *file_; }
  std::uint64_t size() const { return size_; }
  std::uint32_t next_free() const { return next_free_; }

  Result<MemoRead> read(std::uint32_t block);
  // Writes `text` as a new memo at the end of the file and returns its first block (0 for
  // an empty text, which takes no block). 0x1A bytes are dropped from the text: they would
  // end it when read back.
  Result<std::uint32_t> append(std::string_view text);
  // Makes the appended text durable (nothing to do when none was appended since).
  Status sync() {
    if (!unsynced_) return {};
    VORTEL_TRY(file_->sync());
    unsynced_ = false;
    return {};
  }
  // A memo append that stopped after its text and before the header leaves a next free
  // block below the file's end. Called while the table is ours alone: the header is set
  // to the end, where the next append starts anyway.
  Status settle_interrupted_append();

  // What is wrong with the header, in words; empty when it is sound.
  std::vector<std::string> header_problems() const;

 private:
  MemoFile(std::unique_ptr<files::File> owned, files::File* file, bool dbase4, bool writable)
      : owned_(std::move(owned)), file_(file), dbase4_(dbase4), writable_(writable) {}

  std::unique_ptr<files::File> owned_;
  files::File* file_;
  std::string path_;
  bool dbase4_;
  bool writable_;
  std::uint64_t size_ = 0;
  std::uint32_t next_free_ = 1;
  std::uint32_t header_next_free_ = 1;
  bool unsynced_ = false;                  // text appended since the last sync
  std::uint32_t block_size_ = kMemoBlock;  // dBASE IV files may set another
};

}  // namespace vortel::table
