#include "platform/table/dbf_file.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vortel::table {

namespace {

constexpr std::size_t kWindowBytes = std::size_t{4} << 20;
constexpr std::size_t kReadWindowBytes = std::size_t{256} << 10;  // when mapping is not offered
constexpr std::size_t kAppendBatchBytes = std::size_t{1} << 20;

std::span<const std::uint8_t> bytes_of(const std::vector<std::uint8_t>& v) {
  return {v.data(), v.size()};
}

std::uintptr_t page_size() {
  static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

Result<std::unique_ptr<DbfFile>> DbfFile::open(std::unique_ptr<files::File> file, bool writable,
                                               std::string path) {
  std::unique_ptr<DbfFile> dbf(new DbfFile(std::move(file), writable));
  dbf->path_ = path.empty() ? dbf->file_->path() : std::move(path);
  auto size = dbf->file_->size();
  if (!size) return std::move(size).error();
  dbf->file_size_ = *size;
  std::vector<std::uint8_t> head(kDbfHeaderSize);
  auto got = dbf->file_->read_at(0, head);
  if (!got) return std::move(got).error();
  head.resize(*got);
  const std::size_t need = header_bytes_needed(head, dbf->file_size_);
  if (need > head.size()) {
    head.resize(need);
    auto more = dbf->file_->read_at(0, head);
    if (!more) return std::move(more).error();
    head.resize(*more);
  }
  auto parsed = parse_dbf_header(head, dbf->file_size_, dbf->path());
  if (!parsed) return std::move(parsed).error();
  dbf->header_ = std::move(parsed->header);
  dbf->warnings_ = std::move(parsed->warnings);
  dbf->writable_ = writable && parsed->writable;
  dbf->count_ = dbf->on_disk_ = parsed->records;
  dbf->header_count_ = dbf->header_.count;
  // Whole records past the count with no end mark between: an append that never reached
  // the header (ours or another program's; settle_interrupted_append() tells which).
  const std::uint32_t reclen = dbf->header_.record_length;
  const std::uint64_t end = dbf->header_.header_length + std::uint64_t{dbf->on_disk_} * reclen;
  if (reclen != 0 && dbf->header_.count == dbf->on_disk_ && dbf->file_size_ >= end + reclen) {
    std::uint8_t mark = 0;
    auto at_end = dbf->file_->read_at(end, std::span<std::uint8_t>(&mark, 1));
    if (!at_end) return std::move(at_end).error();
    if (*at_end == 1 && mark != kEofMark)
      dbf->uncounted_ = static_cast<std::uint32_t>(
          std::min<std::uint64_t>((dbf->file_size_ - end) / reclen, 0xFFFFFFFFu - dbf->on_disk_));
  }
  return dbf;
}

// Compares sizes only. With a header of 97 bytes and 3 records of 20, a size of 157 ends right at
// the last record, while 158 leaves room for the mark.
bool DbfFile::missing_eof_mark() const {
  return file_size_ == header_.header_length + std::uint64_t{on_disk_} * header_.record_length;
}

// Passes the status through and remembers a failure. Nothing here clears failed_, so the object
// stays closed to writes for the rest of its life.
Status DbfFile::fail(Status s) {
  if (!s) failed_ = true;
  return s;
}

void DbfFile::use_journal(std::unique_ptr<DbfJournal> journal,
                          std::function<Status()> before_journal) {
  journal_ = std::move(journal);
  before_journal_ = std::move(before_journal);
}

// The range only decides whether to apply, not what: one overlapping write sends everything that
// waits to the file.
Status DbfFile::apply_journal(std::uint64_t from, std::uint64_t to) {
  if (!journal_ || !journal_->waiting()) return {};
  if (to != 0 && !journal_->overlaps(from, to)) return {};
  if (failed_) return Error{ErrorCode::kIoError, 0, path(), "an earlier write failed"};
  if (before_journal_) VORTEL_TRY(fail(before_journal_()));
  VORTEL_TRY(fail(journal_->apply(*file_)));
  wrote_ = true;
  // The window may show the bytes from before.
  drop_window();
  return {};
}

void DbfFile::drop_window() {
  // A torn window is reported by the next read even when a write drops it first.
  if (mapping_ && mapping_->torn() && !window_torn_) {
    window_torn_ = true;
    torn_first_ = win_first_;
  }
  mapping_.reset();
  win_ = nullptr;
  win_first_ = win_count_ = 0;
}

Error DbfFile::cut_short(std::uint32_t recno) const {
  return Error::corrupt(path(), "record " + std::to_string(recno) + " cut short");
}

Error DbfFile::cut_short_from(std::uint32_t first) {
  // The first record the file holds no longer whole, at `first` or after it.
  std::uint64_t recno = first;
  auto size = file_->size();
  if (size && *size >= header_.header_length)
    recno =
        std::max<std::uint64_t>(recno, (*size - header_.header_length) / header_.record_length + 1);
  return cut_short(static_cast<std::uint32_t>(std::min<std::uint64_t>(recno, on_disk_)));
}

Status DbfFile::window_torn() {
  if (!window_torn_ && !(mapping_ && mapping_->torn())) return {};
  drop_window();
  window_torn_ = false;
  return cut_short_from(torn_first_);
}

Status DbfFile::check_window() {
  VORTEL_TRY(window_torn());
  if (!mapping_) return {};
  // Shortened inside the window's last page: no fault, but zeros past the new end.
  auto size = file_->size();
  if (!size) return std::move(size).error();
  if (*size >= offset_of(win_first_ + win_count_)) return {};
  const std::uint32_t first = win_first_;
  drop_window();
  window_torn_ = false;
  return cut_short_from(first);
}

Status DbfFile::check_view(const files::Mapping& view, std::uint32_t first, std::uint32_t n) {
  if (view.torn()) return cut_short_from(first);
  if (!view.live()) return {};
  auto size = file_->size();
  if (!size) return std::move(size).error();
  if (*size < offset_of(first + n)) return cut_short_from(first);
  return {};
}

Result<std::span<const std::uint8_t>> DbfFile::load_window(std::uint32_t first,
                                                           std::uint32_t records) {
  drop_window();
  const std::size_t reclen = header_.record_length;
  const std::uint64_t offset = offset_of(first);
  const std::uint64_t length = std::uint64_t{records} * reclen;
  auto mapped = file_->map(offset, length);
  if (mapped) {
    mapping_ = std::move(*mapped);
    if (mapping_->bytes().size() == length) {
      mapping_->read_in();
      win_ = mapping_->bytes().data();
      win_first_ = first;
      win_count_ = records;
      return std::span<const std::uint8_t>(win_, static_cast<std::size_t>(length));
    }
    mapping_.reset();
  }
  // Reading instead: a smaller window.
  records =
      static_cast<std::uint32_t>(std::clamp<std::uint64_t>(kReadWindowBytes / reclen, 1, records));
  buffer_.resize(records * reclen);
  auto got = file_->read_at(offset, buffer_);
  if (!got) return std::move(got).error();
  records = static_cast<std::uint32_t>(*got / reclen);
  if (records == 0) return cut_short(first);
  win_ = buffer_.data();
  win_first_ = first;
  win_count_ = records;
  return std::span<const std::uint8_t>(win_, std::size_t{records} * reclen);
}

Result<std::span<const std::uint8_t>> DbfFile::run(std::uint32_t first, std::uint32_t most) {
  const std::size_t reclen = header_.record_length;
  if (first == 0 || first > count_ || most == 0)
    return Error::invalid(path(), "record " + std::to_string(first) + " out of range");
  // The bytes handed out last were read by now: they were the file's, or this says so.
  VORTEL_TRY(window_torn());
  last_read_ = first;
  if (first > on_disk_) {
    const std::uint32_t n = std::min(most, count_ - first + 1);
    return std::span<const std::uint8_t>(tail_.data() + std::size_t{first - on_disk_ - 1} * reclen,
                                         std::size_t{n} * reclen);
  }
  const std::uint32_t wanted = std::min(most, on_disk_ - first + 1);
  if (journal_ && journal_->waiting())
    VORTEL_TRY(apply_journal(offset_of(first), offset_of(first + wanted)));
  if (win_ != nullptr && first >= win_first_ && first < win_first_ + win_count_) {
    const std::uint32_t n = std::min(wanted, win_first_ + win_count_ - first);
    return std::span<const std::uint8_t>(win_ + std::size_t{first - win_first_} * reclen,
                                         std::size_t{n} * reclen);
  }
  const std::uint32_t per_window =
      static_cast<std::uint32_t>(std::max<std::size_t>(kWindowBytes / reclen, 1));
  auto loaded = load_window(first, std::min(per_window, on_disk_ - first + 1));
  if (!loaded) return loaded;
  const std::uint32_t n = std::min(wanted, win_count_);
  return std::span<const std::uint8_t>(win_, std::size_t{n} * reclen);
}

Result<std::uint32_t> DbfFile::read_records(std::uint32_t first, std::span<std::uint8_t> out) {
  const std::size_t reclen = header_.record_length;
  const auto room = static_cast<std::uint32_t>(
      std::min<std::size_t>(out.size() / reclen, std::numeric_limits<std::uint32_t>::max()));
  if (first == 0 || first > count_ || room == 0)
    return Error::invalid(path(), "record " + std::to_string(first) + " out of range");
  if (first > on_disk_) {
    const std::uint32_t n = std::min(room, count_ - first + 1);
    std::memcpy(out.data(), tail_.data() + std::size_t{first - on_disk_ - 1} * reclen,
                std::size_t{n} * reclen);
    return n;
  }
  const std::uint32_t wanted = std::min(room, on_disk_ - first + 1);
  if (journal_ && journal_->waiting())
    VORTEL_TRY(apply_journal(offset_of(first), offset_of(first + wanted)));
  auto got = file_->read_at(offset_of(first), out.first(std::size_t{wanted} * reclen));
  if (!got) return std::move(got).error();
  const auto records = static_cast<std::uint32_t>(*got / reclen);
  if (records == 0) return cut_short(first);
  return records;
}

Result<std::unique_ptr<files::Mapping>> DbfFile::map_records(std::uint32_t first, std::uint32_t n) {
  // The sum is made in 64 bits: with `first` 2 and `n` 0xFFFFFFFF it would wrap to 0 in 32 bits
  // and pass.
  if (first == 0 || n == 0 || first - 1 + std::uint64_t{n} > on_disk_)
    return Error::invalid(path(), "records to map are not all on disk");
  // The mapping shows the file: nothing may wait in the journal.
  if (journal_ && journal_->waiting()) VORTEL_TRY(apply_journal());
  return file_->map(offset_of(first), std::uint64_t{n} * header_.record_length);
}

Result<const std::uint8_t*> DbfFile::record(std::uint32_t recno) {
  const std::size_t reclen = header_.record_length;
  if (recno == 0 || recno > count_)
    return Error::invalid(path(), "record " + std::to_string(recno) + " out of range");
  const bool sequential = recno == last_read_ + 1;
  if (recno > on_disk_ || sequential ||
      (win_ != nullptr && recno >= win_first_ && recno < win_first_ + win_count_)) {
    auto r = run(recno, 1);
    if (!r) return std::move(r).error();
    if (recno > on_disk_ || !mapping_) return r->data();
    // Through a mapping: copied, then known to be the file's bytes (not a torn page's).
    single_.assign(r->data(), r->data() + reclen);
    // A page the file no longer reaches tears the window, but the rest of the page that
    // the new end falls in reads as zeros with no fault: so the page after the record is
    // read too (it faults when the record's own page was cut), and where the window has
    // none, the file's size tells.
    const auto at = reinterpret_cast<std::uintptr_t>(r->data() + reclen - 1);
    const std::uintptr_t next_page = at - at % page_size() + page_size();
    const auto view = mapping_->bytes();
    if (next_page < reinterpret_cast<std::uintptr_t>(view.data() + view.size())) {
      std::atomic_signal_fence(std::memory_order_seq_cst);
      static_cast<void>(*reinterpret_cast<const volatile std::uint8_t*>(next_page));
      VORTEL_TRY(window_torn());
    } else {
      VORTEL_TRY(check_window());
    }
    return static_cast<const std::uint8_t*>(single_.data());
  }
  last_read_ = recno;
  if (journal_ && journal_->waiting())
    VORTEL_TRY(apply_journal(offset_of(recno), offset_of(recno) + reclen));
  single_.resize(reclen);
  auto got = file_->read_at(offset_of(recno), single_);
  if (!got) return std::move(got).error();
  if (*got != reclen) return cut_short(recno);
  return static_cast<const std::uint8_t*>(single_.data());
}

Status DbfFile::write_record(std::uint32_t recno, const std::uint8_t* bytes) {
  const std::size_t reclen = header_.record_length;
  if (!writable()) return Error{ErrorCode::kReadOnly, 5, path(), "the table is read only"};
  if (recno == 0 || recno > count_)
    return Error::invalid(path(), "record " + std::to_string(recno) + " out of range");
  if (recno > on_disk_) {
    std::memcpy(tail_.data() + std::size_t{recno - on_disk_ - 1} * reclen, bytes, reclen);
    return {};
  }
  if (journal_) {
    // The window may keep showing the old bytes: a read of bytes that wait in the journal
    // applies it first (run(), record()), so the window stays for the records around.
    journal_->add(offset_of(recno), std::span<const std::uint8_t>(bytes, reclen));
    wrote_ = true;
    if (journal_->waiting_bytes() >= kAppendBatchBytes) return apply_journal();
    return {};
  }
  VORTEL_TRY(fail(file_->write_at(offset_of(recno), std::span<const std::uint8_t>(bytes, reclen))));
  wrote_ = true;
  if (win_ != nullptr && recno >= win_first_ && recno < win_first_ + win_count_) {
    if (!mapping_)
      std::memcpy(buffer_.data() + std::size_t{recno - win_first_} * reclen, bytes, reclen);
    else if (!mapping_->live())
      drop_window();
  }
  return {};
}

Status DbfFile::append(const std::uint8_t* bytes) {
  if (!writable()) return Error{ErrorCode::kReadOnly, 5, path(), "the table is read only"};
  if (uncounted_ != 0)
    return Error{ErrorCode::kReadOnly, 5, path(),
                 std::to_string(uncounted_) +
                     " records past the header's count are kept: no record can be added "
                     "until they are taken in (vortel-db recover)"};
  if (count_ == 0xFFFFFFFFu) return Error::invalid(path(), "the table is full");
  tail_.insert(tail_.end(), bytes, bytes + header_.record_length);
  ++count_;
  header_dirty_ = true;
  if (tail_.size() >= kAppendBatchBytes) return write_out();
  return {};
}

void DbfFile::touch(int year, int month, int day) {
  // An unchanged date leaves the header clean, so repeated calls on one day cause no extra writes.
  if (header_.year == year && header_.month == month && header_.day == day) return;
  header_.year = year;
  header_.month = month;
  header_.day = day;
  header_dirty_ = true;
}

Status DbfFile::flush() {
  if (hold_)
    return failed_ ? Error{ErrorCode::kIoError, 0, path(), "an earlier write failed"} : Status();
  return write_out();
}

Status DbfFile::write_out() {
  if (failed_) return Error{ErrorCode::kIoError, 0, path(), "an earlier write failed"};
  const std::uint64_t end = header_.header_length + std::uint64_t{count_} * header_.record_length;
  if (!tail_.empty()) {
    // The journal's append mark is down before the first record past the count: after a
    // crash it says that those records are ours, never acknowledged, and may go.
    if (journal_) VORTEL_TRY(fail(journal_->mark_append(*file_, on_disk_)));
    // The records and the end mark first; the count only once they are down.
    tail_.push_back(kEofMark);
    Status s = file_->write_at(offset_of(on_disk_ + 1), bytes_of(tail_));
    tail_.pop_back();
    VORTEL_TRY(fail(std::move(s)));
    file_size_ = std::max(file_size_, end + 1);
    if (file_size_ > end + 1) {
      VORTEL_TRY(fail(file_->truncate(end + 1)));
      file_size_ = end + 1;
    }
    tail_.clear();
    on_disk_ = count_;
    wrote_ = true;
  } else if (wrote_ && file_size_ == end) {
    const std::uint8_t mark = kEofMark;
    VORTEL_TRY(fail(file_->write_at(end, std::span<const std::uint8_t>(&mark, 1))));
    file_size_ = end + 1;
  }
  if (header_dirty_ || (wrote_ && header_count_ != count_)) {
    std::uint8_t bytes[7];
    encode_date_and_count(bytes, header_.year, header_.month, header_.day, count_);
    if (journal_) {
      // The count may only become durable after the records it counts.
      if (header_count_ != count_) VORTEL_TRY(fail(file_->sync()));
      journal_->add(1, bytes);
    } else {
      VORTEL_TRY(fail(file_->write_at(1, bytes)));
    }
    header_count_ = header_.count = count_;
    header_dirty_ = false;
    wrote_ = true;
  }
  // Every move writes what changed: through the journal, now.
  return apply_journal();
}

Result<std::vector<std::uint8_t>> DbfFile::uncounted_record(std::uint32_t i) {
  if (i == 0 || i > uncounted_)
    return Error::invalid(path(), "no uncounted record " + std::to_string(i));
  std::vector<std::uint8_t> out(header_.record_length);
  auto got = file_->read_at(offset_of(on_disk_ + i), out);
  if (!got) return std::move(got).error();
  if (*got != out.size()) return Error::corrupt(path(), "uncounted record cut short");
  return out;
}

Status DbfFile::take_in_uncounted(std::uint32_t n) {
  if (!writable()) return Error{ErrorCode::kReadOnly, 5, path(), "the table is read only"};
  if (n == 0) return {};
  if (n > uncounted_ || !tail_.empty() || count_ != on_disk_)
    return Error::invalid(path(), "the uncounted records cannot be taken in now");
  // The records were written by another program: durable before the count covers them.
  VORTEL_TRY(fail(file_->sync()));
  count_ = on_disk_ = on_disk_ + n;
  uncounted_ -= n;
  header_dirty_ = true;
  wrote_ = true;  // the end mark goes after the last counted record if none follows it
  return write_out();
}

Status DbfFile::settle_interrupted_append(bool ours) {
  const std::size_t reclen = header_.record_length;
  if (!ours) return {};
  if (!writable() || reclen == 0 || header_.count != on_disk_ || !tail_.empty()) return {};
  const std::uint64_t end = header_.header_length + std::uint64_t{on_disk_} * reclen;
  if (file_size_ < end + reclen) return {};
  std::uint8_t mark = 0;
  auto got = file_->read_at(end, std::span<std::uint8_t>(&mark, 1));
  if (!got) return std::move(got).error();
  if (*got != 1 || mark == kEofMark) return {};
  mark = kEofMark;
  // The mark first: stopped before the truncation, the file already reads as whole.
  VORTEL_TRY(file_->write_at(end, std::span<const std::uint8_t>(&mark, 1)));
  VORTEL_TRY(file_->truncate(end + 1));
  file_size_ = end + 1;
  uncounted_ = 0;
  return {};
}

Status DbfFile::sync() {
  VORTEL_TRY(write_out());
  VORTEL_TRY(apply_journal());
  VORTEL_TRY(fail(file_->sync()));
  if (journal_) VORTEL_TRY(fail(journal_->close_out()));
  return {};
}

}  // namespace vortel::table
