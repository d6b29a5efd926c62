// Inside the table engine: the state of an open table and of the workspace, shared by the
// table, workspace, structure and consistency-check code. Not for callers of the engine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/expr/expr.h"
#include "platform/files/env.h"
#include "platform/files/replace.h"
#include "platform/table/dbf_file.h"
#include "platform/table/memo_file.h"
#include "platform/table/ntx_index.h"
#include "platform/table/table.h"
#include "platform/table/table_context.h"
#include "platform/table/workspace.h"

namespace vortel::table {

// Throws the TableError of a failed Result.
void raise(Error error, bool open_failure = false);
template <class T>
T take(Result<T> r, bool open_failure = false) {
  if (!r) raise(std::move(r).error(), open_failure);
  return std::move(r).value();
}
inline void ensure(Status s, bool open_failure = false) {
  if (!s) raise(std::move(s).error(), open_failure);
}

struct Workspace::Impl {
  Impl(files::Env& e, TableSettings& s, expr::EvalContext* o) : env(e), settings(s), outer(o) {}

  files::Env& env;
  TableSettings& settings;
  expr::EvalContext* outer;
  std::string dir;
  std::array<std::unique_ptr<Table>, kAreas + 1> areas;
  int selected = 1;
  bool neterr = false;
  Faults faults;

  Date today() const;
  // The area a source number stands for (kCurrentSource: the selected area).
  Table* source_table(int source) const;
  // A field of the table under `alias` with its area number as source (never
  // kCurrentSource), for expressions compiled against another table.
  std::optional<expr::FieldRef> aliased_field(std::string_view alias, std::string_view name) const;
  int area_for_alias(std::string_view alias) const;
  void release(int area);  // closes without throwing (used when replacing a table)
};

// One open index of a table.
struct OpenIndex {
  std::string path;
  std::unique_ptr<NtxIndex> ntx;
  std::unique_ptr<NtxCursor> cursor;
  expr::ProgramPtr key;
  ValueType type = ValueType::kCharacter;
  bool changed = false;     // entries added or removed since the index was last written
  bool marked = false;      // its change marker is down (index_change_marker)
  std::string out_of_step;  // why, when found so on a table that cannot rebuild it
};

struct Table::Impl {
  Impl(Workspace::Impl& w, int a) : ws(w), area(a) {}

  Workspace::Impl& ws;
  int area;
  std::string alias;
  std::string path;
  std::string memo_path;
  std::unique_ptr<DbfFile> dbf;
  std::unique_ptr<MemoFile> memo;
  std::unique_ptr<TableContext> context;
  std::vector<OpenIndex> indexes;
  std::uint64_t layout = 0;
  bool read_only = false;
  bool failed = false;    // a write failed: no further changes, nothing more is written
  bool unsynced = false;  // changed since the files were last made durable
  std::vector<std::string> warnings;
  // The code page of the table's text and where it was learnt ("mark 0x57", "x.cpg").
  const CodePage* code_page = nullptr;
  std::string code_page_origin;
  std::vector<std::uint8_t> shown;  // the record in 437 (Table::shown_record)

  std::vector<std::uint8_t> record;  // the current record
  std::vector<std::uint8_t> blank;
  std::uint32_t recno = 1;
  bool eof = true, bof = true, found = false;
  bool dirty = false;       // the buffer differs from the file
  bool appended = false;    // the current record is new: its keys are not in the indexes yet
  bool keys_saved = false;  // old_keys hold the record's keys as indexed
  std::vector<std::string> old_keys;
  std::vector<std::string> new_keys;  // reused while writing records
  std::string probe_key;              // reused while checking an index entry
  std::vector<std::uint8_t> scratch;  // reused by put()
  bool cursor_synced = false;         // the first index's cursor stands on the current record

  std::string filter_text;
  expr::ProgramPtr filter;
  expr::ProgramPtr locate;

  std::uint32_t locked_record = 0;
  bool file_locked = false;
  bool in_batch = false;  // a Table::Batch is open: writes wait, commits and unlocks join it
  Table::Batch* batch = nullptr;  // that batch (closing the table ends it)
  bool lockable = true;           // false on a file opened for reading only

  // Set while a scan tests records that are not current: RECNO() then names them.
  std::uint32_t scan_recno = 0;

  const std::vector<Field>& fields() const { return dbf->fields(); }
  std::uint32_t count() const { return dbf->count(); }

  // Files.
  void io(Status s);  // throws on failure; a failed write makes the table refuse changes
  template <class T>
  T io(Result<T> r) {
    if (!r) io(Status(std::move(r).error()));
    return std::move(r).value();
  }
  void ensure_writable();
  void touch();

  // The current record. flush_record() writes a changed record (a new one joins the batch
  // of appends); flush_all() also writes that batch, the header and the changed index
  // pages: every move but an append does it, so nothing waits in memory across moves.
  void flush_record();
  void flush_all();
  // Before the first change to an index since the last commit point: its change marker,
  // durable, so that an open after a crash in between rebuilds the index.
  void mark_index(OpenIndex& idx);
  // A commit point: the table, its memo file and the changed indexes made durable, then
  // the indexes' change markers removed.
  void settle();
  // Sends the table's writes over its own bytes through its journal (dbf_journal.h).
  void use_journal();
  void load(std::uint32_t n);
  void set_eof();
  void before_change();
  bool visible(const std::uint8_t* rec, std::uint32_t n, const expr::Program* also);

  // Navigation with an extra condition (LOCATE) besides the filter and SET DELETED.
  void top(const expr::Program* also);
  void bottom();
  void move(std::int64_t n, const expr::Program* also);
  std::uint32_t find_forward(std::uint32_t from, const expr::Program* also);
  // Scans with one plain condition (table_scan.cpp): the records it holds for, and the
  // first one from `from` on (0 when none), both honouring the hiding of deleted records.
  std::uint64_t count_plain(const expr::Program& condition);
  std::uint32_t find_plain(std::uint32_t from, const expr::Program& condition);
  // The last record at or before `from` (0 when none) with one plain condition
  // (table_scan_back.cpp).
  std::uint32_t find_plain_backward(std::uint32_t from, const expr::Program& condition);
  // The one condition a scan tests when it is plain: the filter or `also`, whichever is
  // set, when the other is not; nullptr otherwise.
  const expr::Program* plain_condition(const expr::Program* also) const;
  std::uint32_t find_backward(std::uint32_t from);
  // With `doubt`, an entry beyond the last record or a landing record whose key is not
  // its entry's stops the walk, with the reason there.
  bool index_walk(bool forward, const expr::Program* also, std::string* doubt = nullptr);
  // The first index's first (or last) visible entry, as index_walk().
  bool index_end(bool first, const expr::Program* also);
  // One step of the first index from the current record (from after the last when
  // stepping back at the end), as index_walk().
  bool index_step(bool forward, const expr::Program* also);
  void sync_cursor();

  // Indexes.
  // The key bytes of record `rec` (number n, for RECNO()) into `out`.
  void key_into(const expr::Program& key, ValueType type, int size, int decimals,
                const std::uint8_t* rec, std::uint32_t n, std::string& out);
  std::string key_of(const OpenIndex& idx, const std::uint8_t* rec, std::uint32_t n);
  void keys_of(const std::uint8_t* rec, std::uint32_t n, std::vector<std::string>& out);
  NtxKeyInfo key_info(std::string_view expression, bool unique, ValueType* type);
  // An index found on disk is checked against the table and rebuilt when it is out of
  // step (only noted when the table is read-only); one this engine has just built from
  // the table is opened as it is.
  enum class IndexSource { kFound, kJustBuilt };
  OpenIndex open_index(const std::string& path, IndexSource source);
  void build_index(const std::string& path, const NtxKeyInfo& info);
  // True when the cheap evidence shows the index in step with the table (the rule is in
  // docs/ARCHITECTURE.md); false when it is in doubt.
  bool stamp_holds(OpenIndex& idx);
  // The full walk, for when that evidence is in doubt: the tree's structure, one entry
  // per record and every entry under its record's present key. Why the index is out of
  // step; empty when it is in step.
  std::string walk_index(OpenIndex& idx);
  // Marks every open index as in step with the table as it now is on disk. Call it only
  // when both are written out and in step.
  void stamp_indexes();
  // Index i was found out of step while in use: it is rebuilt (the cursor loses its
  // place), or, on a table opened for reading only, refused with an error.
  void index_out_of_step(std::size_t i, const std::string& why);
  void close_indexes();

  std::string memo_text(const Field& f, const std::uint8_t* rec);
  Value fact(expr::TableFact fact) const;
  void close();
};

// Names of table files by the workspace's rules (workspace.h).
std::string table_path(files::Env& env, const std::string& dir, std::string_view name,
                       std::string_view extension);
// The file beside `path` with the same name and extension `extension`, found in any case
// or else made with the extension's case following the name's.
std::string sibling_path(files::Env& env, const std::string& path, std::string_view extension);
std::string intent_path(files::Env& env, const std::string& dbf_path);
std::string alias_of(const std::string& path);
std::uint64_t layout_id_of(const std::vector<Field>& fields);

// Opening (workspace.cpp). open_table() gives nullptr with *refused set when another
// station holds the file; use_path() opens an already resolved path in an area.
std::unique_ptr<Table> open_table(Workspace::Impl& ws, int area, const std::string& path,
                                  std::span<const std::string> indexes, bool* refused);
bool use_path(Workspace::Impl& ws, const std::string& path, std::span<const std::string> indexes,
              int area);
int area_of_path(const Workspace::Impl& ws, const std::string& path);
// Finishes the interrupted replacements of the tables in `dir` that nobody holds; a
// failure is raised only for the marker of `own_dbf`.
void recover_directory(Workspace::Impl& ws, const std::string& dir, const std::string& own_dbf);

// Writes a new empty table (and memo file) into the temporaries of `replacement`.
void write_empty_table(files::Replacement& replacement, const std::string& dbf_path,
                       const std::string& dbt_path, const std::vector<Field>& fields, Date today);

}  // namespace vortel::table
