// An open dBASE III table in a work area: its fields, the current record, navigation in
// physical or index order through the filter and the deleted-record switch, updates,
// record and file locks, indexes and seeks. Tables are made by Workspace::use().
//
// dBASE rules kept here:
// - Past the last record RECNO() is RECCOUNT()+1, EOF() is true and the record buffer is
//   blank; go_top() on an empty or all-hidden table sets both EOF() and BOF().
// - A changed record is written when the record pointer moves, on commit() and on close;
//   the header's count and date are kept right and the file always ends with 0x1A.
// - A number that does not fit its field is refused by put(), never stored otherwise.
//
// Errors: methods that touch the files throw TableError when a read or write fails; after
// a failed write the table takes no further changes and closes without writing its
// buffer. Expression text that does not compile or evaluate throws expr::EvalError.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/core/value.h"
#include "platform/expr/eval_context.h"
#include "platform/table/field.h"

namespace vortel {
class CodePage;
}

namespace vortel::table {

class Workspace;

class Table {
 public:
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Identity.
  const std::string& alias() const;  // the file name without extension, upper case ("PHONE")
  const std::string& path() const;   // the .dbf as found on disk
  int area() const;                  // work area, from 1
  // Identifies the field layout (names, types, widths, decimals): equal for two tables
  // only when their layouts are equal, so compiled field references can be reused.
  std::uint64_t layout_id() const;
  // True when the table can only be read (read-only file or media, a structure this
  // engine reads but does not write): put() then refuses, other changes throw TableError.
  bool read_only() const;
  // Notes made while opening: damage found and how it is read ("record count 12 in the
  // header, 10 records in the file"). Empty for a sound table.
  const std::vector<std::string>& warnings() const;

  // Structure.
  const std::vector<Field>& fields() const;
  int field_count() const;
  // Position of the field named `name` (any case), from 0; -1 when there is none. With a
  // name declared twice the first wins.
  int field_index(std::string_view name) const;
  std::size_t record_length() const;  // including the deletion flag
  bool has_memo() const;

  // The current record.
  std::uint32_t recno() const;
  std::uint32_t reccount() const;
  bool eof() const;
  bool bof() const;
  bool found() const;
  bool deleted() const;
  // The record buffer, record_length() bytes (blank at the end of the table). It stays
  // valid until the table moves or changes.
  const std::uint8_t* record_bytes() const;

  // Field values. Character and memo values carry Origin::kData. Numbers carry the field's
  // width and decimals; a blank number reads as 0, a blank date as the empty date, a blank
  // logical as false. get(name) throws TableError for a name the table does not have.
  Value get(int field) const;
  Value get(std::string_view name) const;
  // Stores a value with the type's conversion: character text cut or blank-padded, numbers
  // right-justified with the field's decimals, dates as YYYYMMDD (the empty date as
  // blanks), logicals T/F, memo text written to the memo file. Refused (nothing changes):
  // a value of another type, a number that does not fit the width, the end of the table.
  Status put(int field, const Value& value);
  Status put(std::string_view name, const Value& value);

  // Text in the table's own code page. The table's text is kept in the code page its
  // mark or .cpg file names (or the setting overrides with); get() and put() show and take
  // it in code page 437 for the desk, through the nearest glyph, and put() refuses a
  // character the table's code page cannot hold. stored_text() gives a C field's bytes
  // (all its width) or a memo's text as stored; put_stored() stores such bytes as they
  // are: C text blank-padded, refused when longer than the field.
  const CodePage& code_page() const;
  // How the code page was found, in words: "the table's language mark 0x57", "named by
  // phone.cpg beside the table", "as --encoding or VORTEL_ENCODING sets it; ...", or a
  // note of a mark or .cpg not known here.
  const std::string& code_page_origin() const;
  std::string stored_text(int field) const;
  Status put_stored(int field, std::string_view bytes);
  // The current record as the desk's expressions see it: its C fields in code page 437,
  // blank-padded (record_bytes() itself for a table of 437). Valid until the next call.
  const std::uint8_t* shown_record() const;

  // Navigation. Skips honour the filter and SET DELETED, in the order of the first open
  // index or else in record order; go_to() goes to the record whatever it holds (past the
  // end for a number out of range).
  void go_top();
  void go_bottom();
  void go_to(std::uint32_t recno);
  void skip(std::int64_t n = 1);

  // Updating. append_blank() adds a blank record (spaces, blank number and date, a blank
  // logical read as false, no memo) and makes it current; false, with NETERR() set, when
  // the append is refused.
  bool append_blank();
  void delete_record();
  void recall();
  // Drops the records marked deleted and the memo text only they used, then rebuilds the
  // open indexes. The old files stay in place until the new ones are complete. Afterwards
  // the table is on its first record.
  void pack();
  // Writes the changed record, the header and the open indexes. Inside a batch it only
  // ends the record's change: the batch commits once, at its end.
  void commit();

  // A batch of changes (a range of deletions, a series of appends) made under one lock
  // and committed once: while it lives, changes wait in memory (bounded: past a limit they
  // go to the files, through the journal as always) instead of each reaching the disk with
  // its own lock, sync and markers; commit() and unlock() of the table inside it keep the
  // batch whole. Its end is the commit point: what was changed before it is made durable
  // then, and a crash before it leaves the table as it was at the batch's start (or at a
  // commit point the limit made), never half a record. Batches do not nest: an inner one
  // joins the outer.
  class Batch {
   public:
    // Takes the file lock unless the table holds it already; locked() says whether it is
    // held (another station may hold a record).
    explicit Batch(Table& table);
    // Ends the batch as commit() does; a failure is kept by the table (it takes no further
    // changes) instead of being thrown here. Call commit() to hear of it.
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    bool locked() const { return locked_; }
    // Ends the batch now: the changes are made durable and the lock it took is released.
    void commit();
    // Called by the table when it closes with the batch open: closing commits the changes,
    // and the batch then does nothing more.
    void detach() { table_ = nullptr; }

   private:
    Table* table_;
    bool outer_ = false;  // this batch began it (an inner one only joins)
    bool took_lock_ = false;
    bool locked_ = false;
  };

  // Whole records past the header's count that this engine did not write (another
  // program's append cut short before its count): they stay in the file, unseen, and
  // while there are any the table takes no appends and no pack. A count of ours that was
  // cut short never shows here: its records go when the table is opened. append_blank()
  // is refused then (false, NETERR() set), and pack() and replacing the table throw.
  std::uint32_t uncounted() const;
  // Takes the uncounted records in, each checked (its deletion flag and fields) first:
  // those before the first that fails count from now on, in one crash-safe step (the
  // header's count goes through the journal). The number taken in; `problem`, when given,
  // is set to why the rest stay out (empty when all came in).
  std::uint32_t take_in_uncounted(std::string* problem = nullptr);

  // Locks: each answers at once. rlock() locks the current record and releases the area's
  // previous record lock; flock() locks the whole file; unlock() releases both.
  bool rlock();
  bool flock();
  void unlock();
  bool record_locked() const;  // the current record is covered by a lock of this area
  bool file_locked() const;

  // Filter: expression text compiled once against this table's fields (empty text
  // clears it). The table stays where it is; call go_top() to apply it. A filter is kept
  // with stored queries, so it is compiled under the limits of text from a file (only the
  // built-ins that compute, bounded nesting and size); so are index keys.
  void set_filter(std::string_view text);
  const std::string& filter() const;
  // LOCATE FOR `condition` from the top in the current order, through the filter and
  // SET DELETED: true (FOUND()) on the first record for which it is true, else the end of
  // the table. continue_locate() goes on from the record after the current one.
  bool locate(std::string_view condition);
  bool continue_locate();
  // COUNT [FOR condition]: the records the filter and SET DELETED let through for which
  // the condition (when not empty) is true. The record pointer does not move.
  std::uint64_t count(std::string_view condition = {});

  // Indexes. Names take ".ntx" when they have no extension and are found in any case.
  // set_indexes() closes the open indexes, opens these (the first orders the table) and
  // goes to the top; an index found out of step with the table is rebuilt.
  void set_indexes(std::span<const std::string> files);
  // INDEX ON key TO file: builds the index (replacing a file of that name) and opens it as
  // the only index, then goes to the top.
  void index_on(std::string_view key_expression, std::string_view file, bool unique = false);
  void reindex();
  void close_indexes();
  int index_count() const;
  const std::string& index_path(int i) const;
  const std::string& index_key(int i) const;
  // SEEK in the first index: the first visible record whose key equals `key` (a shorter
  // character value matches the key's leading characters), FOUND() true. Not found: the
  // end of the table, or with SET SOFTSEEK the first record with a greater key.
  bool seek(const Value& key);

  // For evaluating expression text over this table (the run-time's context).
  expr::FieldRef field_ref(int field) const;  // with source expr::kCurrentSource
  // The text of a memo field of `record` (bytes of this table's layout).
  std::string memo_text(const expr::FieldRef& field, const std::uint8_t* record) const;
  // RECNO(), RECCOUNT(), EOF(), BOF(), FOUND() of this table.
  Value fact(expr::TableFact fact) const;

  // Every inconsistency of the table, its memo file and its open indexes, one line each;
  // empty when all is sound.
  std::vector<std::string> check();

  // Inside the engine: a table is made from its state (table_impl.h).
  struct Impl;
  explicit Table(std::unique_ptr<Impl> impl);
  Impl& impl() { return *impl_; }

 private:
  Status put_text(int field, const Value& value);  // put() of bytes in the table's code page
  std::unique_ptr<Impl> impl_;
};

// The one line that says a table (file name `name`) has `n` records past its header's
// count of `count` that are kept (one of Table::warnings()).
std::string uncounted_note(const std::string& name, std::uint32_t count, std::uint32_t n);

}  // namespace vortel::table
