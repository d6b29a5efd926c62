// The consistency check of an open table: its header, every record's bytes, its memo
// file and its open indexes, each inconsistency on one line.
#include <cstring>

#include "platform/files/dos_files.h"
#include "platform/table/field_codec.h"
#include "platform/table/table_error.h"
#include "platform/table/table_impl.h"

namespace vortel::table {

namespace {

constexpr std::size_t kRecordLines = 200;  // record problems listed before a summary line

}  // namespace

// Flushing and settling come first, so the checks below read files that already hold the buffered
// changes. Problems are collected as lines of text, while a read that fails inside t.io() throws
// and ends the check without a report.
std::vector<std::string> Table::check() {
  Impl& t = *impl_;
  t.flush_all();
  t.settle();
  std::vector<std::string> out;
  const std::string name = files::base_part(t.path);
  // The header as the file holds it now (writes since the open may have set it right).
  {
    files::File& f = t.dbf->file();
    const std::uint64_t size = t.io(f.size());
    std::vector<std::uint8_t> head(kDbfHeaderSize);
    // The header is read in two passes because its full length is known only from its first bytes.
    // Each resize to the count actually read keeps a file shorter than its header from being
    // parsed with padding.
    head.resize(t.io(f.read_at(0, head)));
    head.resize(header_bytes_needed(head, size));
    head.resize(t.io(f.read_at(0, head)));
    auto parsed = parse_dbf_header(head, size, t.path);
    if (!parsed)
      out.push_back(parsed.error().describe());
    else
      for (const std::string& w : parsed->warnings) out.push_back(name + ": " + w);
  }
  if (t.dbf->missing_eof_mark())
    out.push_back(name + ": no end-of-file mark (0x1A) after the last record");

  std::size_t record_problems = 0;
  // Counts each problem but lists only the first kRecordLines: 203 problems give 200 lines and
  // then "3 more record problems".
  auto note = [&](std::string line) {
    if (++record_problems <= kRecordLines) out.push_back(std::move(line));
  };
  const std::vector<Field>& fields = t.fields();
  const std::uint32_t n = t.count();
  // Records are copied here and not into t.record, so the loops leave the current record's buffer
  // alone.
  std::vector<std::uint8_t> rec(t.blank.size());
  for (std::uint32_t r = 1; r <= n; ++r) {
    std::memcpy(rec.data(), t.io(t.dbf->record(r)), rec.size());
    const std::string where = name + ": record " + std::to_string(r);
    // The byte is printed as a number, so a flag of 'A' shows as 65.
    if (rec[0] != ' ' && rec[0] != '*') note(where + ": deletion flag " + std::to_string(rec[0]));
    for (const Field& f : fields) {
      std::string problem = field_problem(f, rec.data());
      if (!problem.empty()) {
        note(where + ", field " + f.name + ": " + problem);
        // A field whose bytes are already faulty is not followed into the memo file, so it gives
        // one line at most.
        continue;
      }
      if (f.type != 'M' || !t.memo) continue;
      // A field without a block number is treated like block 0: there is no memo text to check.
      const std::uint32_t block = memo_block(f, rec.data()).value_or(0);
      if (block == 0) continue;
      auto got = t.memo->read(block);
      if (!got) {
        note(where + ", field " + f.name + ": " + got.error().message);
      } else if (got->past_end) {
        note(where + ", field " + f.name + ": memo block " + std::to_string(block) +
             " lies past the end of the memo file");
      } else if (got->too_long) {
        note(where + ", field " + f.name + ": memo at block " + std::to_string(block) +
             " longer than 16 MiB");
      } else if (got->unterminated) {
        note(where + ", field " + f.name + ": memo at block " + std::to_string(block) +
             " runs to the end of the memo file without its end mark");
      }
    }
  }
  if (record_problems > kRecordLines)
    out.push_back(name + ": " + std::to_string(record_problems - kRecordLines) +
                  " more record problems");
  if (t.memo)
    for (const std::string& p : t.memo->header_problems())
      out.push_back(files::base_part(t.memo_path) + ": " + p);

  for (OpenIndex& idx : t.indexes) {
    const std::string iname = files::base_part(idx.path);
    NtxCheckReport report = t.io(idx.ntx->check(n));
    for (const std::string& p : report.problems) out.push_back(iname + ": " + p);
    // A unique index may rightly hold fewer entries than there are records, so the counts are
    // compared for other indexes only.
    if (!idx.ntx->unique() && report.entries != n)
      out.push_back(iname + ": " + std::to_string(report.entries) + " entries for " +
                    std::to_string(n) + " records");
    // Every record's key must be there.
    NtxCursor probe(*idx.ntx);
    std::size_t missing = 0;
    for (std::uint32_t r = 1; r <= n; ++r) {
      std::memcpy(rec.data(), t.io(t.dbf->record(r)), rec.size());
      // The record number goes along with the bytes so that a key using RECNO() is computed for r
      // and not for the current record.
      const std::string key = t.key_of(idx, rec.data(), r);
      if (!t.io(probe.seek_entry(key, r))) {
        // In a unique index a record may lack an entry because another record holds the same key,
        // so this is not reported.
        if (idx.ntx->unique()) continue;
        // The limit applies to each index separately: 23 missing entries give 20 lines and a
        // summary of 3.
        if (++missing <= 20)
          out.push_back(iname + ": record " + std::to_string(r) + " has no entry for its key");
      }
    }
    if (missing > 20)
      out.push_back(iname + ": " + std::to_string(missing - 20) + " more records without an entry");
  }
  return out;
}

}  // namespace vortel::table
