// The journal of the writes a table makes over its own bytes: records changed in place and
// the header's count and date. Each such write is put down in the journal, and the journal
// made durable, before the table's bytes are touched; a write that a power cut tore is then
// done again from the journal by the next open, so a record is never left half old and half
// new. The journal is emptied once the table is synced.
//
//   "vortel journal 2\n", the length (4 bytes) and a copy of the table's bytes from offset 8
//   to the end of its field descriptors (which no write of the journal changes: a journal
//   is done again only on the table it was written for), then entries: offset (8 bytes),
//   length (4), checksum (4, FNV-1a over offset, length and bytes), the bytes; all
//   little-endian. An entry at offset 2^64 - 1 writes nothing: it marks that records are
//   being appended after the record count its 4 bytes hold.
//
// Writes wait in memory until apply(), which a reader calls before it reads bytes that
// wait, so that many changes share one sync of the journal.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/files/env.h"

namespace vortel::table {

class DbfJournal {
 public:
  DbfJournal(files::Env& env, std::string path) : env_(env), path_(std::move(path)) {}
  static std::string path_for(const std::string& dbf_path) { return dbf_path + ".journal"; }

  // Notes a write over the table's bytes, to be made by apply().
  void add(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  bool waiting() const { return !waiting_.empty(); }
  std::size_t waiting_bytes() const { return waiting_bytes_; }
  // True when a waiting write touches bytes [from, to).
  bool overlaps(std::uint64_t from, std::uint64_t to) const;
  // Puts down, durably, the mark that records are appended to `table` after record
  // `count` (once for the journal's life): before the first record of an append reaches
  // the table, so that after a crash the records past the count are known to be ours,
  // never acknowledged.
  Status mark_append(files::File& table, std::uint32_t count);
  // Puts the waiting writes into the journal, makes it durable, then writes them into
  // `table`. A journal grown past its limit starts again once `table` is synced.
  Status apply(files::File& table);
  // After `table` has been synced: the journal is removed.
  Status close_out();

  // Does again every whole entry of the journal at `path` into `table`, syncs it and removes
  // the journal. True when the journal, written for this table (its layout is the table's),
  // holds an append mark: records past the count are then an append of ours that was cut
  // short. False when there was none, one of another table, or one without the mark.
  static Result<bool> replay(files::Env& env, const std::string& path, files::File& table);
  // Whether the journal at `path`, written for `table`, holds an append mark (replay()
  // would say true); nothing is written.
  static Result<bool> marks_append(files::Env& env, const std::string& path, files::File& table);

 private:
  struct Write {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
  };
  files::Env& env_;
  std::string path_;
  std::unique_ptr<files::File> file_;
  std::uint64_t size_ = 0;       // of the journal file
  std::uint64_t head_size_ = 0;  // its head, up to the first entry
  // Creates the journal file with its head; `sync` makes it and its name durable.
  Status create(files::File& table, bool sync);
  std::vector<Write> waiting_;
  std::size_t waiting_bytes_ = 0;
  // The waiting writes by offset (the longest at each), so that overlaps() costs a lookup
  // however many wait (a batch of changes).
  std::map<std::uint64_t, std::size_t> spans_;
  std::size_t longest_ = 0;
  bool append_marked_ = false;  // the journal as it now is holds the append mark
};

}  // namespace vortel::table
