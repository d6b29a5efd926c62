// Records of an open table: the current record buffer, moving through the records in
// record or index order, changes and when they reach the files, locks, filters.
//
// Invariants of the write path:
// - The buffer is written when the record pointer moves, on commit and on close (dirty).
// - Before the first change to a record its index keys are noted; when it is written its
//   changed keys are removed and the new ones inserted. A new record's keys go in when it
//   is first written.
// - A memo's text is written to new blocks at the end of the .dbt before the record that
//   points at it.
// - Appended records reach the .dbf before the header's count (DbfFile).
// - After a failed write nothing more is written: the table refuses changes and closes
//   without writing its buffer.
#include "platform/table/table.h"

#include <algorithm>
#include <cstring>

#include "platform/core/code_page.h"
#include "platform/core/cp437.h"
#include "platform/core/text.h"
#include "platform/files/dos_files.h"
#include "platform/files/replace.h"
#include "platform/table/field_codec.h"
#include "platform/table/ntx_key.h"
#include "platform/table/table_error.h"
#include "platform/table/table_impl.h"

namespace vortel::table {

namespace {

// An upper bound, not a promise: run() may return fewer records, so the loops divide the bytes
// they got by the record length and go on from there.
constexpr std::uint32_t kScanRun = 1u << 20;  // records asked for per run while scanning

// Makes RECNO in an expression name the record under test instead of the one in the buffer. The
// former value comes back in the destructor, so scans can nest and an expression that throws
// leaves no stale number behind.
class ScanRecno {
 public:
  ScanRecno(Table::Impl& t, std::uint32_t n) : t_(t), saved_(t.scan_recno) { t_.scan_recno = n; }
  ~ScanRecno() { t_.scan_recno = saved_; }
  void set(std::uint32_t n) { t_.scan_recno = n; }

 private:
  Table::Impl& t_;
  std::uint32_t saved_;
};

}  // namespace

void raise(Error error, bool open_failure) {
  throw TableError(std::move(error), open_failure);
}

// ---------------------------------------------------------------------------------------
// Table::Impl

void Table::Impl::io(Status s) {
  // A Status is true on success, here and in the tests of close() and close_indexes().
  if (s) return;
  Error e = std::move(s).error();
  // Taken over before the throw, so that the handlers in index_end(), index_step() and seek()
  // already see the failure and pass the error on instead of rebuilding an index.
  if (dbf && dbf->failed()) failed = true;
  raise(std::move(e));
}

// Called ahead of a change, while the buffer and the files are still as they were; it throws when
// the table takes no changes.
void Table::Impl::ensure_writable() {
  if (failed)
    raise({ErrorCode::kIoError, 0, path,
           "an earlier write failed: the table takes no further changes"});
  if (read_only) raise({ErrorCode::kReadOnly, 5, path, "the table is read only"});
  // Set before the change itself, so that a change that breaks off halfway is still synced by the
  // next settle(), which returns at once while this is false.
  unsynced = true;
}

// With an empty date from the workspace the header keeps the date it has.
void Table::Impl::touch() {
  Date d = ws.today();
  if (!d.is_empty()) dbf->touch(d.year(), d.month(), d.day());
}

// Tests the bytes given, not the buffer, so scans can pass records straight from the file. The
// cheap deletion flag in byte 0 comes first, then the filter, then the caller's extra condition,
// which may be null.
bool Table::Impl::visible(const std::uint8_t* rec, std::uint32_t n, const expr::Program* also) {
  if (ws.settings.deleted && rec[0] == '*') return false;
  if (!filter && also == nullptr) return true;
  ScanRecno scan(*this, n);
  const expr::Frame frame{context.get(), rec};
  if (filter && !filter->test(frame)) return false;
  return also == nullptr || also->test(frame);
}

// Overwrites the buffer, so a pending change must be flushed first; the moving methods call
// flush_all() for that. It leaves cursor_synced alone: a caller that jumps outside the index order
// clears it, as go_to() does.
void Table::Impl::load(std::uint32_t n) {
  const std::uint8_t* bytes = io(dbf->record(n));
  std::memcpy(record.data(), bytes, record.size());
  recno = n;
  eof = bof = false;
}

// EOF is a blank record one past the last: with 10 records recno becomes 11. bof is left as it is,
// and top() and bottom() set it afterwards when no record is visible.
void Table::Impl::set_eof() {
  std::memcpy(record.data(), blank.data(), record.size());
  recno = count() + 1;
  eof = true;
  cursor_synced = false;
}

// Must run before the buffer is altered, because the old keys are computed from it. An appended
// record returns early: it has no index entries yet, so there are no old keys to remove.
void Table::Impl::before_change() {
  ensure_writable();
  // The header's date is set at the first change of a record (append_blank() sets it for
  // a new one), not again for each field: reading the clock is dearer than the change.
  if (dirty || appended) return;
  if (!keys_saved && !indexes.empty()) {
    keys_of(record.data(), recno, old_keys);
    keys_saved = true;
  }
  touch();
}

// Writes the buffer and brings the indexes in line with it. For a key changed from ABLE to BAKER
// the entry ABLE is removed and BAKER inserted under the same record number; an unchanged key
// leaves its index untouched.
void Table::Impl::flush_record() {
  if (!dirty && !appended) return;
  // Returns quietly instead of throwing, so that moving and closing still work after a failed
  // write.
  if (failed) return;
  std::vector<std::string>& keys = new_keys;
  if (!indexes.empty()) {
    keys_of(record.data(), recno, keys);
    // The markers before the record: a crash between the record and its index entries
    // then always leaves a marker behind.
    for (std::size_t i = 0; i < indexes.size(); ++i)
      if (appended || (keys_saved && old_keys[i] != keys[i])) mark_index(indexes[i]);
  }
  // An appended record that was not changed since is already in the file as a blank; it needs its
  // index entries but no second write.
  if (dirty) io(dbf->write_record(recno, record.data()));
  if (!indexes.empty()) {
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      NtxIndex& ntx = *indexes[i].ntx;
      if (appended) {
        io(ntx.insert(keys[i], recno));
        indexes[i].changed = true;
      } else if (keys_saved && old_keys[i] != keys[i]) {
        io(ntx.remove(old_keys[i], recno));
        io(ntx.insert(keys[i], recno));
        indexes[i].changed = true;
        // The entry of the current record has moved within the controlling index, so the cursor no
        // longer stands on it. sync_cursor() looks it up again before the next step.
        if (i == 0) cursor_synced = false;
      }
    }
  }
  dirty = appended = keys_saved = false;
}

// Leaves a marker file beside an index that is about to change. One marker serves until settle()
// removes it, so a run of changes pays for the file and the directory sync once.
void Table::Impl::mark_index(OpenIndex& idx) {
  if (idx.marked) return;
  const std::string marker = index_change_marker(idx.path);
  {
    auto made = files::create_fresh(ws.env, marker);
    if (!made) io(Status(std::move(made).error()));
  }
  // Without syncing the directory the marker's name could be lost in a crash that the record
  // itself survives.
  io(ws.env.sync_dir(files::dir_part(marker)));
  // Set last: if creating or syncing the marker throws, the next change tries again.
  idx.marked = true;
}

// Makes what was written durable. It does not look at the record buffer, so flush_all() has to
// come first, as in commit() and close(). The table and memo are synced before the marked indexes,
// and the markers go last.
void Table::Impl::settle() {
  if (failed || !unsynced) return;
  io(dbf->sync());
  if (memo) io(memo->sync());
  for (OpenIndex& idx : indexes) {
    if (!idx.marked) continue;
    io(idx.ntx->flush());
    io(idx.ntx->sync());
    idx.changed = false;
  }
  // Everything is down: the markers go (one that stays only costs a rebuild).
  for (OpenIndex& idx : indexes) {
    if (!idx.marked) continue;
    ws.env.remove(index_change_marker(idx.path)).ignore();
    idx.marked = false;
  }
  unsynced = false;
}

void Table::Impl::use_journal() {
  // The callback looks at memo when it is called, not now: a table without a memo, or one whose
  // memo close() has already reset, simply reports success. It captures this, so the journal must
  // not outlive the Impl.
  dbf->use_journal(std::make_unique<DbfJournal>(ws.env, DbfJournal::path_for(path)),
                   [this] { return memo ? memo->sync() : Status(); });
}

void Table::Impl::flush_all() {
  flush_record();
  if (failed) return;
  io(dbf->flush());
  if (in_batch) return;  // the changed index pages wait in the page cache
  for (OpenIndex& idx : indexes) {
    if (!idx.changed) continue;
    io(idx.ntx->flush());
    idx.changed = false;
  }
}

// Picks the one condition that decides alone, if it is plain: the filter without an extra
// condition, or the extra condition without a filter. With both or neither the result is null and
// the caller takes the general loop.
const expr::Program* Table::Impl::plain_condition(const expr::Program* also) const {
  const expr::Program* only = filter ? (also ? nullptr : filter.get()) : also;
  return only != nullptr && only->plain() ? only : nullptr;
}

std::uint32_t Table::Impl::find_forward(std::uint32_t from, const expr::Program* also) {
  if (const expr::Program* only = plain_condition(also)) {
    if (in_batch) io(dbf->write_pending());  // a plain scan reads the file itself
    return find_plain(from, *only);
  }
  const std::uint32_t n = count();
  if (from == 0 || from > n) return 0;
  // The first candidate alone first: a plain skip reads one record.
  if (visible(io(dbf->record(from)), from, also)) return from;
  const std::size_t reclen = dbf->record_length();
  for (std::uint32_t at = from + 1; at <= n;) {
    std::span<const std::uint8_t> run = io(dbf->run(at, kScanRun));
    const std::uint32_t got = static_cast<std::uint32_t>(run.size() / reclen);
    const std::uint8_t* p = run.data();
    for (std::uint32_t i = 0; i < got; ++i, p += reclen)
      if (visible(p, at + i, also)) {
        io(dbf->check_window());
        return at + i;
      }
    at += got;
  }
  io(dbf->check_window());
  return 0;
}

std::uint32_t Table::Impl::find_backward(std::uint32_t from) {
  if (from == 0) return 0;
  if (const expr::Program* only = plain_condition(nullptr)) return find_plain_backward(from, *only);
  from = std::min(from, count());
  const std::size_t reclen = dbf->record_length();
  std::uint32_t hi = from;  // records hi and below are still to test
  if (hi >= 1 && visible(io(dbf->record(hi)), hi, nullptr)) return hi;
  --hi;
  while (hi >= 1) {
    const std::uint32_t lo = hi > 4096 ? hi - 4095 : 1;
    std::uint32_t at = lo;
    std::uint32_t last = 0;
    while (at <= hi) {
      std::span<const std::uint8_t> run = io(dbf->run(at, hi - at + 1));
      const std::uint32_t got = static_cast<std::uint32_t>(run.size() / reclen);
      const std::uint8_t* p = run.data();
      for (std::uint32_t i = 0; i < got; ++i, p += reclen)
        if (visible(p, at + i, nullptr)) last = at + i;
      at += got;
    }
    io(dbf->check_window());
    if (last != 0) return last;
    hi = lo - 1;
  }
  return 0;
}

// Puts the first index's cursor back on the current record. Jumps and key changes just clear
// cursor_synced, so the lookup is paid for when a step in index order needs it.
void Table::Impl::sync_cursor() {
  if (indexes.empty() || cursor_synced || eof) return;
  OpenIndex& idx = indexes.front();
  // Sought by key and record number together, since several records can share a key. The key comes
  // from the buffer, so the buffer must be flushed by now or the index would not hold it yet.
  io(idx.cursor->seek_entry(key_of(idx, record.data(), recno), recno));
  cursor_synced = true;
}

// Moves the first index's cursor (already placed) in a direction until a visible record;
// loads it and returns true, or returns false at the end of the index.
bool Table::Impl::index_walk(bool forward, const expr::Program* also, std::string* doubt) {
  OpenIndex& idx = indexes.front();
  NtxCursor& c = *idx.cursor;
  for (;;) {
    // The cursor has run off the index in the direction of the walk; the buffer still holds the
    // former record, and the caller decides what that means.
    if (!c.on_entry()) return false;
    const std::uint32_t n = c.record();
    // Without doubt, an entry that names a record outside the table is stepped over like a hidden
    // one; with it, the walk stops and reports the entry.
    if (n >= 1 && n <= count()) {
      const std::uint8_t* rec = io(dbf->record(n));
      if (visible(rec, n, also)) {
        // Checked for the record the walk would land on, not for hidden ones passed on the way.
        // The key is computed afresh from the record's bytes and compared with the one in the
        // entry.
        if (doubt != nullptr) {
          key_into(*idx.key, idx.type, idx.ntx->key_size(), idx.ntx->decimals(), rec, n, probe_key);
          if (probe_key != c.key()) {
            *doubt = "record " + std::to_string(n) + " is not under the key of its entry";
            return false;
          }
        }
        // Copied from the bytes at hand instead of through load(), which would fetch the record
        // again.
        std::memcpy(record.data(), rec, record.size());
        recno = n;
        eof = bof = false;
        cursor_synced = true;
        return true;
      }
    } else if (doubt != nullptr) {
      *doubt = "an entry names record " + std::to_string(n) + ", and the table has " +
               std::to_string(count());
      return false;
    }
    if (forward)
      io(c.next());
    else
      io(c.prev());
  }
}

// Lands on the first or last visible record in index order. A corrupt page gets one repair and a
// second try; any other error, a failed table or a second corruption is thrown on.
bool Table::Impl::index_end(bool first, const expr::Program* also) {
  for (bool first_try = true;; first_try = false) {
    try {
      // Fetched anew on each pass, as the repair may have replaced the cursor.
      NtxCursor& c = *indexes.front().cursor;
      io(first ? c.first() : c.last());
      // The flag also gives the direction: from the first entry the walk goes forward over hidden
      // records, from the last one backward.
      return index_walk(first, also);
    } catch (const TableError& e) {
      // A damaged page on the way down: the index is rebuilt (or refused) and read again.
      if (!first_try || e.code() != ErrorCode::kCorrupt || failed) throw;
      index_out_of_step(0, e.error().message);
    }
  }
}

bool Table::Impl::index_step(bool forward, const expr::Program* also) {
  for (bool first_try = true;; first_try = false) {
    try {
      NtxCursor& c = *indexes.front().cursor;
      // EOF lies behind the last entry, so one step back from it is the last entry itself: the
      // cursor is placed there and not moved further. Going forward from EOF does not come here,
      // as move() returns first.
      if (!forward && eof) {
        io(c.last());
      } else {
        sync_cursor();
        io(forward ? c.next() : c.prev());
      }
      return index_walk(forward, also);
    } catch (const TableError& e) {
      // As in index_end(); the rebuilt index is found at the current record again.
      if (!first_try || e.code() != ErrorCode::kCorrupt || failed) throw;
      index_out_of_step(0, e.error().message);
    }
  }
}

// Goes to the first visible record in index order, or in record order without an index. If none
// qualifies, both eof and bof are set, as for an empty table.
void Table::Impl::top(const expr::Program* also) {
  // Must come first: a pending change would be lost when the buffer is loaded, and the search
  // would test the old bytes in the file.
  flush_all();
  found = false;
  if (!indexes.empty()) {
    if (index_end(true, also)) return;
  } else if (std::uint32_t n = find_forward(1, also)) {
    load(n);
    return;
  }
  set_eof();
  bof = true;
}

// The mirror of top(), without an extra condition. An empty table passes 0 to find_backward(),
// gets 0 back and ends with eof and bof set.
void Table::Impl::bottom() {
  flush_all();
  found = false;
  if (!indexes.empty()) {
    if (index_end(false, nullptr)) return;
  } else if (std::uint32_t n = find_backward(count())) {
    load(n);
    return;
  }
  set_eof();
  bof = true;
}

void Table::Impl::move(std::int64_t n, const expr::Program* also) {
  flush_all();
  found = false;
  // A move by 0 flushes and reads the current record again from the file; at EOF the blank buffer
  // stays.
  if (n == 0) {
    if (!eof) load(recno);
    return;
  }
  if (n > 0) {
    // EOF is the furthest position forward, so a further skip changes neither recno nor the flags,
    // apart from found.
    if (eof) return;
    bof = false;
    // Steps count visible records, not record numbers: if 4 and 5 are hidden, a skip of 2 from
    // record 3 ends on 7. Running out on the way leaves the table at EOF.
    for (std::int64_t i = 0; i < n; ++i) {
      if (!indexes.empty()) {
        if (!index_step(true, also)) {
          set_eof();
          return;
        }
      } else if (std::uint32_t next = find_forward(recno + 1, also)) {
        load(next);
      } else {
        set_eof();
        return;
      }
    }
    return;
  }
  for (std::int64_t i = 0; i < -n; ++i) {
    bool moved;
    if (!indexes.empty()) {
      moved = index_step(false, nullptr);
    } else {
      // From EOF the last record is itself a candidate; from a real record the search starts one
      // below. At record 1 that is 0, which find_backward() answers with 0, no record.
      std::uint32_t prev = find_backward(eof ? count() : recno - 1);
      moved = prev != 0;
      if (moved) load(prev);
    }
    if (!moved) {  // past the beginning: BOF, on the first visible record
      // A skip of -5 from the third visible record ends on the first with bof set. bof is set
      // after top(), which clears it when it loads a record.
      top(nullptr);
      bof = true;
      return;
    }
  }
}

// The one place where keys are made, so keys noted, inserted, sought and checked are built alike.
// It writes into the caller's string, which lets the key buffers be used again from record to
// record.
void Table::Impl::key_into(const expr::Program& key, ValueType type, int size, int decimals,
                           const std::uint8_t* rec, std::uint32_t n, std::string& out) {
  // A key expression that uses the record number must see n, which may differ from recno while
  // records are checked or scanned.
  ScanRecno scan(*this, n);
  const expr::Frame frame{context.get(), rec};
  out.clear();
  if (type == ValueType::kCharacter) {
    key.append_text(frame, out);
    out.resize(static_cast<std::size_t>(size), ' ');  // blank-padded or cut to the key size
    return;
  }
  Value v = key.evaluate(frame);
  if (auto k = value_key(v, size, decimals)) {
    out = std::move(*k);
    return;
  }
  // A value that cannot be keyed (a number wider than the key): it still gets an entry,
  // sorted first, so that the index keeps one entry per record.
  out.assign(static_cast<std::size_t>(size), ' ');
}

std::string Table::Impl::key_of(const OpenIndex& idx, const std::uint8_t* rec, std::uint32_t n) {
  std::string out;
  key_into(*idx.key, idx.type, idx.ntx->key_size(), idx.ntx->decimals(), rec, n, out);
  return out;
}

// Key i belongs to indexes[i]. flush_record() pairs old and new keys by position, so the list of
// indexes must keep its order between before_change() and the write.
void Table::Impl::keys_of(const std::uint8_t* rec, std::uint32_t n, std::vector<std::string>& out) {
  out.resize(indexes.size());
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const OpenIndex& idx = indexes[i];
    key_into(*idx.key, idx.type, idx.ntx->key_size(), idx.ntx->decimals(), rec, n, out[i]);
  }
}

std::string Table::Impl::memo_text(const Field& f, const std::uint8_t* rec) {
  if (f.type != 'M' || !memo) return {};
  auto block = memo_block(f, rec);
  // No readable block number and block 0 both mean that the record has no memo text; nothing is
  // read from the memo file then.
  if (!block || *block == 0) return {};
  MemoRead got = io(memo->read(*block));
  return std::move(got.text);
}

// Answers the table functions of expressions. With the buffer on record 5 and a filter being
// tested on record 900, RECNO gives 900 and EOF and BOF give false, since the record under test
// exists; FOUND does not depend on the scan.
Value Table::Impl::fact(expr::TableFact f) const {
  switch (f) {
    case expr::TableFact::kRecno:
      return Value::number(static_cast<double>(scan_recno != 0 ? scan_recno : recno));
    case expr::TableFact::kReccount:
      return Value::number(static_cast<double>(count()));
    case expr::TableFact::kEof:
      return Value::logical(scan_recno == 0 && eof);
    case expr::TableFact::kBof:
      return Value::logical(scan_recno == 0 && bof);
    case expr::TableFact::kFound:
      return Value::logical(found);
  }
  return Value::nil();
}

// Closes the indexes and keeps the table open. An error from one index does not stop the others
// from being closed; the first one is kept and raised at the end.
void Table::Impl::close_indexes() {
  if (!failed &&
      std::any_of(indexes.begin(), indexes.end(), [](const OpenIndex& idx) { return idx.marked; }))
    settle();
  if (!failed && !read_only && !indexes.empty()) io(dbf->flush());
  Status first;
  for (OpenIndex& idx : indexes) {
    // The cursor goes before the index it walks is closed.
    idx.cursor.reset();
    Status s = failed ? Status() : idx.ntx->close();
    if (!s && first) first = std::move(s);
  }
  if (first) stamp_indexes();
  // The list is emptied before the error is raised, so the table has no indexes open afterwards
  // even when closing one failed.
  std::vector<OpenIndex> old = std::move(indexes);
  indexes.clear();
  cursor_synced = false;
  io(std::move(first));
}

void Table::Impl::close() {
  if (batch != nullptr) {
    // A batch still open ends here: what it changed is written and synced below.
    batch->detach();
    batch = nullptr;
    in_batch = false;
    if (dbf) dbf->hold_writes(false);
  }
  Status first;
  auto keep = [&first](Status s) {
    if (!s && first) first = std::move(s);
  };
  if (!failed) {
    try {
      flush_all();
      settle();
    } catch (const TableError& e) {
      keep(Status(e.error()));
    }
  }
  for (OpenIndex& idx : indexes) {
    idx.cursor.reset();
    if (!failed) keep(idx.ntx->close());
  }
  if (first) stamp_indexes();
  indexes.clear();
  if (lockable && dbf) {
    if (file_locked) dbf->file().unlock(kLockBase, kFileLockLength).ignore();
    if (locked_record != 0) dbf->file().unlock(kLockBase + locked_record, 1).ignore();
  }
  memo.reset();
  dbf.reset();  // closing the file drops the exclusive-open lock
  if (!first) raise(std::move(first).error());
}

// ---------------------------------------------------------------------------------------
// Table

Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Table::~Table() = default;

const std::string& Table::alias() const {
  return impl_->alias;
}
const std::string& Table::path() const {
  return impl_->path;
}
int Table::area() const {
  return impl_->area;
}
std::uint64_t Table::layout_id() const {
  return impl_->layout;
}
bool Table::read_only() const {
  return impl_->read_only;
}
const std::vector<std::string>& Table::warnings() const {
  return impl_->warnings;
}
const std::vector<Field>& Table::fields() const {
  return impl_->fields();
}
int Table::field_count() const {
  return static_cast<int>(impl_->fields().size());
}

// Names match without regard to case or surrounding blanks. The index counts from 0, while error
// messages count fields from 1; -1 means no such field.
int Table::field_index(std::string_view name) const {
  const auto& fields = impl_->fields();
  std::string_view want = trim(name);
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (iequals(fields[i].name, want)) return static_cast<int>(i);
  return -1;
}

std::size_t Table::record_length() const {
  return impl_->record.size();
}
bool Table::has_memo() const {
  return impl_->memo != nullptr;
}
std::uint32_t Table::recno() const {
  return impl_->recno;
}
std::uint32_t Table::reccount() const {
  return impl_->count();
}
bool Table::eof() const {
  return impl_->eof;
}
bool Table::bof() const {
  return impl_->bof;
}
bool Table::found() const {
  return impl_->found;
}
bool Table::deleted() const {
  return !impl_->eof && impl_->record[0] == '*';
}
const std::uint8_t* Table::record_bytes() const {
  return impl_->record.data();
}

// The value as the desk shows it: memo and character fields are converted to 437, other types are
// read from their bytes as stored. A bad number raises, whereas put() returns its errors.
Value Table::get(int i) const {
  const auto& fields = impl_->fields();
  if (i < 0 || static_cast<std::size_t>(i) >= fields.size())
    raise(Error::invalid(impl_->path, "no field number " + std::to_string(i + 1)));
  const Field& f = fields[i];
  const CodePage& cp = *impl_->code_page;
  if (f.type == 'M')
    return Value::character(cp.to_437(impl_->memo_text(f, impl_->record.data())), Origin::kData);
  if (f.type == 'C' && !cp.is_437()) {
    // Shown in the nearest glyphs, blank-padded to the width again when UTF-8 text takes
    // fewer characters than bytes.
    std::string text = cp.to_437(stored_text(i));
    // In a UTF-8 table, a 10-byte field holding one two-byte letter and eight blanks converts to 9
    // characters; one blank is added to make 10.
    if (text.size() < static_cast<std::size_t>(f.length)) text.resize(f.length, ' ');
    return Value::character(std::move(text), Origin::kData);
  }
  return read_field(f, impl_->record.data());
}

// The bytes as they lie in the record, in the table's own code page and with the field's padding;
// for a memo field the text it points at, also unconverted.
std::string Table::stored_text(int i) const {
  const auto& fields = impl_->fields();
  if (i < 0 || static_cast<std::size_t>(i) >= fields.size())
    raise(Error::invalid(impl_->path, "no field number " + std::to_string(i + 1)));
  const Field& f = fields[i];
  if (f.type == 'M') return impl_->memo_text(f, impl_->record.data());
  return std::string(reinterpret_cast<const char*>(impl_->record.data()) + f.offset,
                     static_cast<std::size_t>(f.length));
}

// A copy of the record with its character fields in 437, for readers that go by field offsets. A
// table already in 437 returns the buffer itself. The copy is built anew on a call, so an earlier
// result changes with it.
const std::uint8_t* Table::shown_record() const {
  Impl& t = *impl_;
  if (t.code_page->is_437()) return t.record.data();
  t.shown = t.record;
  for (const Field& f : t.fields()) {
    if (f.type != 'C') continue;
    std::string text = t.code_page->to_437(
        std::string_view(reinterpret_cast<const char*>(t.record.data()) + f.offset,
                         static_cast<std::size_t>(f.length)));
    // Padded or cut to the stored width, so that the copy cannot spill into the next field and
    // offsets stay valid.
    text.resize(static_cast<std::size_t>(f.length), ' ');
    std::memcpy(t.shown.data() + f.offset, text.data(), text.size());
  }
  return t.shown.data();
}

const CodePage& Table::code_page() const {
  return *impl_->code_page;
}

const std::string& Table::code_page_origin() const {
  return impl_->code_page_origin;
}

// The counterpart of stored_text(): takes bytes already in the table's code page, without
// conversion. Text too long for a character field is refused here, while put() cuts it.
Status Table::put_stored(int i, std::string_view bytes) {
  Impl& t = *impl_;
  const auto& fields = t.fields();
  if (i < 0 || static_cast<std::size_t>(i) >= fields.size())
    return Error::invalid(t.path, "no field number " + std::to_string(i + 1));
  const Field& f = fields[i];
  if (f.type == 'C' && bytes.size() > static_cast<std::size_t>(f.length))
    return Error::invalid(t.path, f.name + " holds " + std::to_string(f.length) +
                                      " bytes, the text has " + std::to_string(bytes.size()));
  if (f.type != 'C' && f.type != 'M')
    return Error::invalid(t.path, "Data type mismatch: " + f.name + " holds no text");
  return put_text(i, Value::character(std::string(bytes), Origin::kData));
}

Value Table::get(std::string_view name) const {
  int i = field_index(name);
  if (i < 0) raise(Error::invalid(impl_->path, "Variable does not exist: " + upper(name)));
  return get(i);
}

// Converts text from 437 where the table uses another code page, then leaves the change to
// put_text(). Values that are not text, and fields other than character and memo, go straight
// through.
Status Table::put(int i, const Value& value) {
  Impl& t = *impl_;
  const auto& fields = t.fields();
  if (i < 0 || static_cast<std::size_t>(i) >= fields.size())
    return Error::invalid(t.path, "no field number " + std::to_string(i + 1));
  const Field& f = fields[i];
  const CodePage& cp = *t.code_page;
  if (cp.is_437() || !value.is_character() || (f.type != 'C' && f.type != 'M'))
    return put_text(i, value);
  // Text of the desk (437) into a table of another code page. A value the desk shows
  // unchanged keeps the bytes stored, so that characters shown through a nearest glyph
  // are never replaced by it.
  std::string current = stored_text(i);
  std::string shown = cp.to_437(current);
  std::string_view wanted = value.text();
  // A character field is padded with blanks, so trailing ones say nothing about a change; in a
  // memo they are part of the text and are compared.
  if (f.type == 'C') {
    shown = std::string(trim_right(shown));
    wanted = trim_right(wanted);
  }
  // At EOF an equal text must not count as success: blank text would match the blank record,
  // although there is no record to change.
  if (!t.eof && shown == wanted) return {};
  char32_t missing = 0;
  auto bytes = cp.from_437(wanted, &missing);
  if (!bytes) {
    // Short enough for the desk's error line: "FNAME: ╔ is not in code page 1252 (U+2554)",
    // the character as the desk shows it.
    std::string shown;
    if (auto glyph = cp437::from_unicode(missing))
      shown = std::string(1, static_cast<char>(*glyph));
    return Error::invalid(t.path, f.name + ": " + (shown.empty() ? "" : shown + " ") +
                                      "is not in code page " + std::string(cp.name()) + " (" +
                                      code_point_name(missing) + ")");
  }
  // Cut after the conversion, because the field's width is in bytes and a converted character may
  // take more than one.
  if (f.type == 'C') bytes->resize(cp.cut_point(*bytes, static_cast<std::size_t>(f.length)));
  return put_text(i, Value::character(std::move(*bytes), value.origin()));
}

Status Table::put_text(int i, const Value& value) {
  Impl& t = *impl_;
  const auto& fields = t.fields();
  const Field& f = fields[static_cast<std::size_t>(i)];
  if (t.eof) return Error::invalid(t.path, "End of file encountered: no record to change");
  if (t.read_only) return Error{ErrorCode::kReadOnly, 5, t.path, "the table is read only"};
  if (f.type == 'M') {
    if (!value.is_character())
      return Error::invalid(t.path, "Data type mismatch: " + f.name + " is a memo field");
    if (value.text().size() > kMemoLimit)
      return Error::invalid(t.path, "memo text for " + f.name + " longer than 16 MiB");
    // A memo already holding this text keeps its blocks, as an unchanged field keeps its
    // bytes: text written again would leave the blocks it had unused in the memo file
    // (an import of the same cards again would double it).
    if (const std::optional<std::uint32_t> old = memo_block(f, t.record.data()); old) {
      if (*old == 0 && value.text().empty()) return {};
      if (*old != 0) {
        auto was = t.memo->read(*old);
        if (was && !was->past_end && !was->unterminated && !was->too_long &&
            was->text == value.text())
          return {};
      }
    }
    t.before_change();
    const std::uint32_t block = t.io(t.memo->append(value.text()));
    write_memo_block(f, block, t.record.data());
    t.dirty = true;
    return {};
  }
  // Check the value against a copy first, so that a refused value changes nothing.
  std::vector<std::uint8_t>& probe = t.scratch;
  probe.assign(t.record.begin(), t.record.end());
  Status s = write_field(f, value, probe.data(), t.path);
  if (!s) return s;
  if (std::memcmp(probe.data() + f.offset, t.record.data() + f.offset, f.length) == 0 && !t.dirty) {
    return {};
  }
  t.before_change();
  std::memcpy(t.record.data() + f.offset, probe.data() + f.offset, f.length);
  t.dirty = true;
  return {};
}

Status Table::put(std::string_view name, const Value& value) {
  int i = field_index(name);
  if (i < 0) return Error::invalid(impl_->path, "Variable does not exist: " + upper(name));
  return put(i, value);
}

void Table::go_top() {
  impl_->top(nullptr);
}
void Table::go_bottom() {
  impl_->bottom();
}

// Goes by record number alone: a deleted or filtered-out record can be reached this way. With 10
// records, 0 and 50 both lead to EOF at recno 11.
void Table::go_to(std::uint32_t n) {
  Impl& t = *impl_;
  t.flush_all();
  t.found = false;
  // The jump leaves the index cursor where it was; the next step in index order looks the record
  // up first.
  t.cursor_synced = false;
  if (n >= 1 && n <= t.count())
    t.load(n);
  else
    t.set_eof();
}

void Table::skip(std::int64_t n) {
  impl_->move(n, nullptr);
}

bool Table::append_blank() {
  Impl& t = *impl_;
  if (t.ws.faults.refuse_appends > 0) {
    --t.ws.faults.refuse_appends;
    t.ws.neterr = true;
    return false;
  }
  t.ensure_writable();
  if (t.dbf->uncounted() != 0) {
    // A new record would overwrite records another program left past the count (the
    // open said so): the append is refused as one another station stands in the way of.
    t.ws.neterr = true;
    return false;
  }
  t.flush_record();
  t.io(t.dbf->append(t.blank.data()));
  std::memcpy(t.record.data(), t.blank.data(), t.record.size());
  t.recno = t.count();
  t.eof = t.bof = t.found = false;
  t.appended = true;
  t.keys_saved = false;
  t.cursor_synced = false;
  t.touch();
  t.ws.neterr = false;
  return true;
}

// Sets the flag in byte 0 and leaves the record in its place. A record already marked is not
// touched, so it is not written again.
void Table::delete_record() {
  Impl& t = *impl_;
  if (t.eof || t.record[0] == '*') return;
  t.before_change();
  t.record[0] = '*';
  t.dirty = true;
}

void Table::recall() {
  Impl& t = *impl_;
  if (t.eof || t.record[0] != '*') return;
  t.before_change();
  t.record[0] = ' ';
  t.dirty = true;
}

void Table::commit() {
  impl_->flush_all();
  if (!impl_->in_batch) impl_->settle();
}

Table::Batch::Batch(Table& table) : table_(&table) {
  Impl& t = *table.impl_;
  if (t.in_batch) {
    locked_ = t.file_locked;
    return;
  }
  outer_ = true;
  // The file lock straight from the system: a lock the batch cannot take only costs it
  // the saving (each record is then locked as the caller asks), so it is no request of
  // the caller's that a refusal (NETERR, a test's refused lock) would answer.
  if (t.file_locked) {
    locked_ = true;
  } else if (!t.lockable) {
    locked_ = took_lock_ = t.file_locked = true;
  } else if (t.io(
                 t.dbf->file().try_lock(kLockBase, kFileLockLength, files::LockKind::kExclusive))) {
    locked_ = took_lock_ = t.file_locked = true;
  }
  t.flush_all();
  t.in_batch = true;
  t.batch = this;
  t.dbf->hold_writes(true);
}

Table::Batch::~Batch() {
  if (table_ == nullptr) return;
  try {
    commit();
  } catch (const std::exception&) {
    // The table keeps the failure: it takes no further changes, and says why.
  }
}

void Table::Batch::commit() {
  if (table_ == nullptr) return;
  Table& table = *table_;
  table_ = nullptr;
  if (!outer_) return;
  Impl& t = *table.impl_;
  t.in_batch = false;
  t.batch = nullptr;
  t.dbf->hold_writes(false);
  // The lock the batch took goes however the commit ends.
  struct Release {
    Impl& t;
    bool took;
    ~Release() {
      if (!took || !t.file_locked) return;
      if (t.lockable && t.dbf) t.dbf->file().unlock(kLockBase, kFileLockLength).ignore();
      t.file_locked = false;
      t.locked_record = 0;
    }
  } release{t, took_lock_};
  t.flush_all();
  t.settle();
}

std::uint32_t Table::uncounted() const {
  return impl_->dbf->uncounted();
}

std::uint32_t Table::take_in_uncounted(std::string* problem) {
  Impl& t = *impl_;
  if (problem != nullptr) problem->clear();
  const std::uint32_t n = t.dbf->uncounted();
  if (n == 0) return 0;
  t.ensure_writable();
  t.flush_all();
  t.settle();
  const std::uint32_t first = t.count() + 1;
  std::uint32_t sound = 0;
  for (; sound < n; ++sound) {
    const std::vector<std::uint8_t> rec = t.io(t.dbf->uncounted_record(sound + 1));
    std::string why;
    if (rec[0] != ' ' && rec[0] != '*') why = "deletion flag " + std::to_string(rec[0]);
    for (const Field& f : t.fields()) {
      if (!why.empty()) break;
      const std::string p = field_problem(f, rec.data());
      if (!p.empty()) why = "field " + f.name + ": " + p;
    }
    if (!why.empty()) {
      if (problem != nullptr)
        *problem = "record " + std::to_string(first + sound) + ": " + why + "; it and the " +
                   std::to_string(n - sound - 1) + " after it stay past the count";
      break;
    }
  }
  if (sound == 0) return 0;
  t.unsynced = true;
  t.io(t.dbf->take_in_uncounted(sound));
  t.settle();
  // The indexes do not hold the new records: they are made again from the table.
  if (!t.indexes.empty()) reindex();
  t.top(nullptr);
  return sound;
}

// Holds one record lock at a time: locking another record gives up the former one. False means
// refused or no record to lock; errors of the system are thrown.
bool Table::rlock() {
  Impl& t = *impl_;
  if (t.ws.faults.refuse_locks > 0) {
    --t.ws.faults.refuse_locks;
    return false;
  }
  if (t.eof) return false;
  // The file lock already covers the record, and a table that is not lockable asks the system for
  // nothing; the lock is just noted for record_locked().
  if (t.file_locked || !t.lockable) {
    t.locked_record = t.recno;
    return true;
  }
  if (t.locked_record == t.recno) return true;
  if (t.locked_record != 0) {
    // Released before the new lock is tried, so if that one is refused, no record is locked any
    // more. Record 7 is the single byte at kLockBase + 7.
    t.io(t.dbf->file().unlock(kLockBase + t.locked_record, 1));
    t.locked_record = 0;
  }
  if (!t.io(t.dbf->file().try_lock(kLockBase + t.recno, 1, files::LockKind::kExclusive)))
    return false;
  t.locked_record = t.recno;
  return true;
}

// Locks the whole range from kLockBase on, which contains the bytes used for single records.
// Asking again while it is held succeeds without a second request.
bool Table::flock() {
  Impl& t = *impl_;
  if (t.ws.faults.refuse_locks > 0) {
    --t.ws.faults.refuse_locks;
    return false;
  }
  if (t.file_locked) return true;
  if (t.lockable &&
      !t.io(t.dbf->file().try_lock(kLockBase, kFileLockLength, files::LockKind::kExclusive)))
    return false;
  t.file_locked = true;
  return true;
}

void Table::unlock() {
  Impl& t = *impl_;
  if (t.in_batch && t.file_locked) {
    // The batch holds the file: its records stay covered until it ends.
    t.locked_record = 0;
    return;
  }
  if (t.lockable) {
    // Releasing the file lock releases the record bytes inside it too (one holder), and a
    // record lock under a file lock was never taken from the system: no holes are punched.
    if (t.file_locked)
      t.io(t.dbf->file().unlock(kLockBase, kFileLockLength));
    else if (t.locked_record != 0)
      t.io(t.dbf->file().unlock(kLockBase + t.locked_record, 1));
  }
  t.file_locked = false;
  t.locked_record = 0;
}

bool Table::record_locked() const {
  return !impl_->eof && (impl_->file_locked || impl_->locked_record == impl_->recno);
}
bool Table::file_locked() const {
  return impl_->file_locked;
}

namespace {

// Expression text of the desk (437) in the table's code page, so that its literals meet
// the table's bytes ("NAME = 'M\x81ller'" finds M\xFCller in a table of 1252). Text with
// a character the table cannot hold is left as it is: such a literal matches nothing.
std::string in_table_page(const Table::Impl& t, std::string_view text) {
  if (t.code_page->is_437()) return std::string(text);
  return t.code_page->from_437(text).value_or(std::string(text));
}

}  // namespace

// Blank text removes the filter. A new one is compiled and checked before it replaces the old, so
// a faulty text throws and the former filter stays. The record pointer does not move; the filter
// counts from the next move or scan.
void Table::set_filter(std::string_view text) {
  Impl& t = *impl_;
  std::string_view body = trim(text);
  if (body.empty()) {
    t.filter.reset();
    t.filter_text.clear();
    return;
  }
  expr::ProgramPtr program =
      expr::compile(in_table_page(t, body), *t.context, expr::TextFrom::kFile);
  // kNil passes as well as kLogical: just a type already known to be something else is refused
  // here.
  ValueType type = program->static_type();
  if (type != ValueType::kNil && type != ValueType::kLogical)
    throw expr::EvalError("Type mismatch: the filter is not a condition");
  t.filter = std::move(program);
  // Kept as the caller wrote it, trimmed and in 437, not in the converted form that was compiled.
  t.filter_text = std::string(body);
}

const std::string& Table::filter() const {
  return impl_->filter_text;
}

// Searches from the top, in index order if there is one, among records the filter lets through.
// The compiled condition is kept for continue_locate().
bool Table::locate(std::string_view condition) {
  Impl& t = *impl_;
  t.locate = expr::compile(in_table_page(t, trim(condition)), *t.context);
  t.top(t.locate.get());
  // Set after the move, because top() clears it.
  t.found = !t.eof;
  return t.found;
}

// Goes on from the record after the current one. Without an earlier locate() there is nothing to
// continue; at EOF the move does nothing and the result is false.
bool Table::continue_locate() {
  Impl& t = *impl_;
  if (!t.locate) return false;
  t.move(1, t.locate.get());
  t.found = !t.eof;
  return t.found;
}

std::uint64_t Table::count(std::string_view condition) {
  Impl& t = *impl_;
  t.flush_all();
  expr::ProgramPtr cond;
  if (!trim(condition).empty()) cond = expr::compile(in_table_page(t, trim(condition)), *t.context);
  const std::uint32_t n = t.count();
  const std::size_t reclen = t.dbf->record_length();
  const bool hide = t.ws.settings.deleted;
  const expr::Program* filter = t.filter.get();
  const expr::Program* also = cond.get();
  if (const expr::Program* only = t.plain_condition(also)) {
    if (t.in_batch) t.io(t.dbf->write_pending());  // a plain scan reads the file itself
    return t.count_plain(*only);
  }
  ScanRecno scan(t, 0);
  std::uint64_t total = 0;
  for (std::uint32_t at = 1; at <= n;) {
    std::span<const std::uint8_t> run = t.io(t.dbf->run(at, kScanRun));
    const std::uint32_t got = static_cast<std::uint32_t>(run.size() / reclen);
    const std::uint8_t* p = run.data();
    for (std::uint32_t i = 0; i < got; ++i, p += reclen) {
      if (hide && *p == '*') continue;
      if (filter == nullptr && also == nullptr) {
        ++total;
        continue;
      }
      scan.set(at + i);
      const expr::Frame frame{t.context.get(), p};
      if (filter != nullptr && !filter->test(frame)) continue;
      if (also != nullptr && !also->test(frame)) continue;
      ++total;
    }
    at += got;
  }
  t.io(t.dbf->check_window());
  return total;
}

// Places the table on the first visible entry at or after the key. Without an exact hit the result
// is false, and the table is at EOF unless softseek keeps it on the next entry.
bool Table::seek(const Value& key) {
  Impl& t = *impl_;
  if (t.indexes.empty()) raise(Error::invalid(t.path, "No index is open for the seek"));
  t.flush_all();
  OpenIndex& idx = t.indexes.front();
  // A doubt already noted about this index is dealt with before it is asked for anything.
  if (!idx.out_of_step.empty()) t.index_out_of_step(0, idx.out_of_step);
  if (key.type() != idx.type)
    throw expr::EvalError("Data type mismatch: the value does not match the index key");
  auto wanted = key.is_character() && !t.code_page->is_437()
                    ? search_key(Value::character(in_table_page(t, key.text()), key.origin()),
                                 idx.ntx->key_size(), idx.ntx->decimals())
                    : search_key(key, idx.ntx->key_size(), idx.ntx->decimals());
  t.found = false;
  // The value cannot be made into a key of this index, so no entry can match; this ends at EOF
  // even with softseek.
  if (!wanted) {
    t.set_eof();
    return false;
  }
  // The entry a seek lands on is checked against its record: an index that another
  // program left out of step is rebuilt (or refused) before it gives a wrong answer.
  // So is one with a damaged page, which the evidence of the open cannot see.
  for (bool first_try = true;; first_try = false) {
    NtxCursor& c = *t.indexes.front().cursor;
    std::string doubt;
    bool landed = false;
    try {
      t.io(c.seek(*wanted));
      // The check against the record runs on the first pass only. After a repair the entry is
      // accepted as it stands, so the loop ends with the second pass.
      landed = t.index_walk(true, nullptr, first_try ? &doubt : nullptr);
    } catch (const TableError& e) {
      if (!first_try || e.code() != ErrorCode::kCorrupt || t.failed) throw;
      t.index_out_of_step(0, e.error().message);
      continue;
    }
    if (landed) {
      const std::string_view at = c.key();
      // Compared over the length of the wanted key, so a shorter one matches as a prefix: SMI
      // finds SMITH.
      t.found = at.size() >= wanted->size() &&
                std::memcmp(at.data(), wanted->data(), wanted->size()) == 0;
      if (t.found || t.ws.settings.softseek) return t.found;
    } else if (!doubt.empty()) {
      t.index_out_of_step(0, doubt);
      continue;
    }
    // Reached when the walk ran off the index, or when it loaded a record that does not match and
    // softseek is off; that record is replaced by the blank one.
    t.set_eof();
    return false;
  }
}

int Table::index_count() const {
  return static_cast<int>(impl_->indexes.size());
}
const std::string& Table::index_path(int i) const {
  return impl_->indexes.at(i).path;
}
const std::string& Table::index_key(int i) const {
  return impl_->indexes.at(i).ntx->expression();
}

// Describes where the field lies in a record's bytes, so that an expression can read it from any
// record of this table, not just from the buffer.
expr::FieldRef Table::field_ref(int i) const {
  const Field& f = impl_->fields().at(i);
  return expr::FieldRef{expr::kCurrentSource,
                        i,
                        f.offset,
                        static_cast<std::uint32_t>(f.length),
                        f.type,
                        static_cast<std::uint8_t>(f.decimals)};
}

// Reads the memo of the record passed in, which during a scan is not the one in the buffer. An
// index outside the fields gives empty text instead of an error.
std::string Table::memo_text(const expr::FieldRef& field, const std::uint8_t* record) const {
  const auto& fields = impl_->fields();
  if (field.index < 0 || static_cast<std::size_t>(field.index) >= fields.size()) return {};
  return impl_->memo_text(fields[field.index], record);
}

Value Table::fact(expr::TableFact f) const {
  return impl_->fact(f);
}

}  // namespace vortel::table
