// The records of an open table file: reading them one at a time or in long runs for
// scans (through a mapped window of the file, so a filter tests record bytes in place),
// writing them in place, appending them, and keeping the header's count and date right.
//
// Write order, so that a crash leaves the old table or the new one:
// - appended records are collected and written together, each batch followed by 0x1A,
//   and only then the header's count: a crash before the count leaves records nobody sees;
// - a changed record is written over its old bytes in place;
// - the file ends with 0x1A after the last record whenever this engine has written it.
// After a failed write the file takes no further writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/files/env.h"
#include "platform/table/dbf_header.h"
#include "platform/table/dbf_journal.h"

namespace vortel::table {

class DbfFile {
 public:
  // Reads and checks the header of the table in `file`. `writable` is false for a file
  // opened for reading only.
  // `path` names the table in messages (the file's own path when empty).
  static Result<std::unique_ptr<DbfFile>> open(std::unique_ptr<files::File> file, bool writable,
                                               std::string path = {});

  const DbfHeader& header() const { return header_; }
  const std::vector<Field>& fields() const { return header_.fields; }
  const std::string& path() const { return path_; }
  files::File& file() { return *file_; }
  std::uint32_t count() const { return count_; }
  std::uint32_t record_length() const { return header_.record_length; }
  bool writable() const { return writable_ && !failed_; }
  bool failed() const { return failed_; }
  const std::vector<std::string>& warnings() const { return warnings_; }
  // True when the file lacks the 0x1A after its last record.
  bool missing_eof_mark() const;

  // The bytes of record `recno` (1..count()), valid until the next call on this object.
  Result<const std::uint8_t*> record(std::uint32_t recno);
  // Records from `first` on as one run of bytes: at least one record and at most `most`,
  // valid until the next call on this object.
  Result<std::span<const std::uint8_t>> run(std::uint32_t first, std::uint32_t most);

  // Records from `first` on copied into `out`: as many whole records as it holds (it must
  // hold one), up to the last. For a scan on one core, which reads the table through a
  // small buffer of its own for less than mapping it in costs.
  Result<std::uint32_t> read_records(std::uint32_t first, std::span<std::uint8_t> out);

  // Records `first` to `first + n - 1` as a view of their own, apart from the read window,
  // that stays valid while the mapping lives (for scans on several threads, each of which
  // reads its own part in). The records must be on disk: flush() first.
  Result<std::unique_ptr<files::Mapping>> map_records(std::uint32_t first, std::uint32_t n);

  // Another program may shorten the file while its records are read through a mapping;
  // those reads then find zeros. A reader of run()'s bytes calls check_window() once it
  // has read the last of them, a reader of a map_records() view check_view(): the
  // "cut short" error when what it read was not all the file's. (run() and record() check
  // the bytes they handed out before on their own.)
  Status check_window();
  Status check_view(const files::Mapping& view, std::uint32_t first, std::uint32_t n);

  Status write_record(std::uint32_t recno, const std::uint8_t* bytes);
  // Adds a record after the last; it reaches the file with the next flush() (or when the
  // batch is full).
  Status append(const std::uint8_t* bytes);
  // Sets the header's date of last update (written with the next flush()).
  void touch(int year, int month, int day);
  // Writes pending appended records, the 0x1A after them, then the header and the
  // records changed in place (through the journal when there is one). While writes are
  // held it writes nothing (reads still see every change).
  Status flush();
  // Holds the writes of flush() in memory (a batch of changes): appended records, the
  // count and the records changed in place reach the file once the batch grows past its
  // limit, at sync(), or with the first flush() after hold_writes(false).
  void hold_writes(bool hold) { hold_ = hold; }
  // Writes what is held now (for a reader of the file itself, such as a mapped scan).
  Status write_pending() { return write_out(); }
  Status sync();
  // An append that stopped after its records and before the count leaves whole records
  // past the count and no end mark after the counted ones. Called while the table is ours
  // alone. With `ours` (the table's journal was found: the append was this engine's own,
  // never acknowledged) those records go and the end mark is put back, so that no reader
  // that ignores the count ever sees them. Without it they are another program's and are
  // left as they are: see uncounted().
  Status settle_interrupted_append(bool ours);
  // Whole records past the header's count, with no end mark after the counted ones, that
  // no journal of ours accounts for. They are kept in the file, unseen; while there are
  // any, no record is appended (it would overwrite them).
  std::uint32_t uncounted() const { return uncounted_; }
  // The bytes of uncounted record `i` (from 1), for checking before they are taken in.
  Result<std::vector<std::uint8_t>> uncounted_record(std::uint32_t i);
  // Counts the first `n` uncounted records in: the records made durable, then the
  // header's count through the journal, then the end mark after them.
  Status take_in_uncounted(std::uint32_t n);

  // From now on writes over the table's own bytes go through `journal` (dbf_journal.h);
  // `before_journal` runs before the journal is made durable (the memo file's sync, so
  // that no record the journal holds points at memo text that is not on disk).
  void use_journal(std::unique_ptr<DbfJournal> journal, std::function<Status()> before_journal);

 private:
  DbfFile(std::unique_ptr<files::File> file, bool writable)
      : file_(std::move(file)), writable_(writable) {}
  std::uint64_t offset_of(std::uint32_t recno) const {
    return header_.header_length + std::uint64_t{recno - 1} * header_.record_length;
  }
  Status fail(Status s);
  Status write_out();  // what flush() writes, held or not
  // Makes the journal's waiting writes (if any touch bytes [from, to), or any at all when
  // `to` is 0) reach the table.
  Status apply_journal(std::uint64_t from = 0, std::uint64_t to = 0);
  Result<std::span<const std::uint8_t>> load_window(std::uint32_t first, std::uint32_t records);
  void drop_window();
  Error cut_short(std::uint32_t recno) const;
  // The error for records from `first` on read through a mapping of a file shortened since:
  // it names the first record the file no longer holds whole.
  Error cut_short_from(std::uint32_t first);
  // The cut-short error when the window's mapping was torn (or one dropped since was).
  Status window_torn();

  std::unique_ptr<files::File> file_;
  std::string path_;
  DbfHeader header_;
  std::vector<std::string> warnings_;
  bool writable_;
  bool failed_ = false;
  std::uint64_t file_size_ = 0;
  std::uint32_t count_ = 0;         // records, the pending ones included
  std::uint32_t on_disk_ = 0;       // records written to the file
  std::uint32_t header_count_ = 0;  // the count the file's header holds
  std::uint32_t uncounted_ = 0;     // whole records past the count (uncounted())
  bool header_dirty_ = false;
  bool wrote_ = false;              // this engine changed the file since it was opened
  bool hold_ = false;               // flush() writes nothing (hold_writes())
  std::vector<std::uint8_t> tail_;  // appended records not yet written
  std::unique_ptr<DbfJournal> journal_;
  std::function<Status()> before_journal_;

  // Read window: records [win_first_, win_first_ + win_count_).
  std::unique_ptr<files::Mapping> mapping_;
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* win_ = nullptr;
  std::uint32_t win_first_ = 0;
  std::uint32_t win_count_ = 0;
  std::uint32_t last_read_ = 0;
  bool window_torn_ = false;      // a torn window was dropped and not yet reported
  std::uint32_t torn_first_ = 0;  // its first record
  std::vector<std::uint8_t> single_;
};

}  // namespace vortel::table
