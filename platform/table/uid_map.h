// Lasting identities of a table's records. Contacts and appointments travel to other
// programs (vCard, iCalendar, and the servers those sync with), which know a record only
// by its UID; a record number will not do, since a pack renumbers the records. The table's
// layout is the peers' too and stays as it is, so the identities live beside the table in
// a companion file, "<table>.uid": one line a record, in record order, each holding the
// record's UID, the RECURRENCE-ID that picks one date of a series (empty for a record of
// its own) and a fingerprint of the record's content.
//
// The map is kept in step in three ways:
// - a pack and a table replacement carry it: the new map is written in the same
//   replacement step as the new table (carry_uids_through_pack, carry_uids_into), so a
//   crash leaves the old pair or the new one;
// - a record appended or changed in place keeps its number, so it is met where the map
//   expects it; an appended record gets its UID the first time the map is read (nobody can
//   have seen one before);
// - a table that another program rewrote behind our back no longer matches the
//   fingerprints: reading the map then matches records by content (a record whose content
//   is found again keeps its UID, in order among equal ones), and by position where the
//   table kept all its records; the rest get new UIDs.
//
// A table that never had its identities read has no map, and a pack or replacement then
// makes none.
//
// A writer that adds records of given UIDs to the table itself (not through a replacement)
// writes the map with their entries first, then appends: with their fingerprints, or with
// fingerprint 0 when the records' bytes are not known yet (an entry of fingerprint 0 names
// the record the append put at its place). A crash in between leaves entries that no
// record matches or stands at, which the next reading drops.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/files/env.h"
#include "platform/files/replace.h"
#include "platform/table/field.h"

namespace vortel::table {

class Table;

// A new random UID (RFC 4122, version 4): "f81d4fae-7dec-41d0-a765-00a0c91e6bf6".
std::string new_uid();

// The fingerprint of a record's content: its character, number, date and logical fields.
// Neither the deletion mark (a deleted record is the same record) nor memo block numbers
// (a pack or a copy moves the memo text to other blocks) take part.
std::uint64_t record_fingerprint(const std::vector<Field>& fields, const std::uint8_t* record);

// The map is held compactly, as a large table has as many entries as records: the UIDs and
// RECURRENCE-IDs side by side in one block of bytes, each entry an offset and two lengths
// beside its fingerprint. find() looks an identity up through an index of record numbers
// made at its first look-up (so one map is not looked into from two threads at once).
class UidMap {
 public:
  // One record's identity, as given to the map and as at() copies it out.
  struct Entry {
    std::string uid;
    std::string recurrence;  // "20240105T100000" or "20240105"; empty for a record alone
    std::uint64_t fingerprint = 0;
  };

  // The companion file of the table at `dbf_path` ("phone.uid" beside phone.dbf).
  static std::string path_for(files::Env& env, const std::string& dbf_path);
  // The map stored for the table at `dbf_path`: empty when there is none. A line that
  // cannot be read ends the map there (the records after it are matched by content).
  static UidMap read(files::Env& env, const std::string& dbf_path);
  static UidMap parse(std::string_view text);
  std::string text() const;
  // Writes the map beside the table, as one atomic replacement of the file.
  Status write(files::Env& env, const std::string& dbf_path) const;
  // Writes the text into `file` from its start (a replacement's temporary).
  Status write_to(files::File& file) const;

  // Brings the map in step with a table whose records, in record order, have these
  // fingerprints (see the top of this file). Returns how many records got a new UID;
  // *changed (when given) tells whether any entry differs from before, that is whether
  // the stored map is out of date.
  std::size_t reconcile(std::span<const std::uint64_t> fingerprints, bool* changed = nullptr);

  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  // Record `recno` (from 1, at most size()): its identity, as views into the map (valid
  // until the map next changes) or copied whole.
  std::string_view uid(std::uint32_t recno) const;
  std::string_view recurrence(std::uint32_t recno) const;
  std::uint64_t fingerprint(std::uint32_t recno) const { return fingerprints_.at(recno - 1); }
  Entry at(std::uint32_t recno) const;
  void set_fingerprint(std::uint32_t recno, std::uint64_t fingerprint) {
    fingerprints_.at(recno - 1) = fingerprint;
  }
  void append(std::string_view uid, std::string_view recurrence, std::uint64_t fingerprint);
  void append(const Entry& e) { append(e.uid, e.recurrence, e.fingerprint); }
  // Room for `n` records, made at once (a large import appends many).
  void reserve(std::size_t n);
  void truncate(std::size_t n);
  // The first record with this UID and RECURRENCE-ID, from 1; 0 when none has it.
  std::uint32_t find(std::string_view uid, std::string_view recurrence = {}) const;
  // Every entry, copied: for a small map (a large one is read record by record).
  std::vector<Entry> entries() const;
  // The bytes the map holds, its index included.
  std::size_t memory() const;

 private:
  class Reader;
  void each_piece(const std::function<void(std::string_view)>& use) const;
  struct Span {
    std::uint32_t at;  // where the UID starts in bytes_; the RECURRENCE-ID follows it
    std::uint32_t uid_length;
    std::uint32_t recurrence_length;
  };
  void index(std::uint32_t recno) const;
  void make_index(std::size_t room) const;

  std::vector<char> bytes_;  // (not a string: a map moved over another frees its bytes)
  std::vector<Span> spans_;
  std::vector<std::uint64_t> fingerprints_;
  // Open addressing by the identity's hash: record numbers, 0 for a free slot; empty
  // until find() is first asked.
  mutable std::vector<std::uint32_t> index_;
};

// The fingerprints of every record of an open table, in record order (the record pointer
// is left at the end of the table).
std::vector<std::uint64_t> fingerprints_of(Table& t);

// The map of an open table, in step with its records; with `write_back`, written back
// when reading it gave or moved identities and the table can be written. A map that
// cannot be written is noted in *note (the identities then hold for this run only).
UidMap uids_of(Table& t, bool write_back, std::string* note = nullptr);

// Engine hooks. A pack: see() every record of the old table in order, telling which stay;
// add_to() then writes the map of the packed table into the pack's replacement. Nothing
// is done for a table without a map.
class PackedUids {
 public:
  PackedUids(files::Env& env, const std::string& dbf_path, const std::vector<Field>& fields);
  void see(const std::uint8_t* record, bool kept);
  void add_to(files::Replacement& replacement);

 private:
  files::Env& env_;
  std::string dbf_path_;
  const std::vector<Field>& fields_;
  bool carried_ = false;
  UidMap map_;
  std::vector<std::uint64_t> fingerprints_;
  std::vector<bool> kept_;
};

// A replacement of the table `to_dbf` by `from_dbf`: the new table's map (its own, when
// it has one; else the old table's matched to the new records by content) joins the
// replacement. Nothing is done when neither table has a map.
void carry_uids_into(files::Env& env, const std::string& from_dbf, const std::string& to_dbf,
                     files::Replacement& replacement);

}  // namespace vortel::table
