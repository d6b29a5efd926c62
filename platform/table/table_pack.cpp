// PACK: the table without its deleted records, its memo file with only the texts they
// use, and its indexes rebuilt, written beside the old files and moved into place as one
// replacement (with an intent marker), so that a crash leaves the old table or the new one.
#include <cstring>

#include "platform/files/dos_files.h"
#include "platform/files/replace.h"
#include "platform/table/field_codec.h"
#include "platform/table/table_error.h"
#include "platform/table/table_impl.h"
#include "platform/table/uid_map.h"

namespace vortel::table {

void Table::pack() {
  Impl& t = *impl_;
  t.ensure_writable();
  // The new table would hold only the counted records: the others would be lost.
  if (t.dbf->uncounted() != 0)
    raise({ErrorCode::kReadOnly, 5, t.path,
           std::to_string(t.dbf->uncounted()) +
               " records past the header's count are kept: the table is not packed until "
               "they are taken in (vortel-db recover)"});
  t.flush_all();
  // Nothing of the old table may wait in its journal once the new one takes its place.
  t.settle();
  files::Env& env = t.ws.env;
  const Date today = t.ws.today();
  const std::vector<Field>& fields = t.fields();
  const std::size_t reclen = t.dbf->record_length();

  DbfHeader h = t.dbf->header();
  h.count = 0;
  if (!today.is_empty()) {
    h.year = today.year();
    h.month = today.month();
    h.day = today.day();
  }
  const std::vector<std::uint8_t> head = build_dbf_header(h);

  files::Replacement replacement(env);
  files::File* out = take(replacement.add(t.path));
  std::unique_ptr<MemoFile> new_memo;
  if (t.memo) {
    files::File* memo_out = take(replacement.add(t.memo_path));
    ensure(MemoFile::write_empty(*memo_out));
    new_memo = take(MemoFile::open(nullptr, memo_out, false, true, t.memo_path));
  }
  struct Build {
    std::string path;
    std::unique_ptr<NtxBuilder> builder;
  };
  std::vector<Build> builds;
  for (const OpenIndex& idx : t.indexes) {
    const std::string temp = files::Replacement::temporary_for(idx.path);
    NtxKeyInfo info{idx.ntx->expression(), idx.ntx->key_size(), idx.ntx->decimals(),
                    idx.ntx->unique()};
    builds.push_back(
        {idx.path, std::make_unique<NtxBuilder>(env, take(files::create_fresh(env, temp)), info)});
  }
  auto abandon_builds = [&] {
    for (Build& b : builds) {
      b.builder.reset();
      env.remove(files::Replacement::temporary_for(b.path)).ignore();
    }
  };

  // The records' identities follow them to their new numbers.
  PackedUids uids(env, t.path, fields);
  try {
    ensure(out->write_at(0, head));
    std::uint64_t at_byte = head.size();
    std::vector<std::uint8_t> chunk;
    chunk.reserve(1 << 20);
    std::vector<std::uint8_t> rec(reclen);
    std::uint32_t live = 0;
    const std::uint32_t n = t.count();
    for (std::uint32_t at = 1; at <= n;) {
      std::span<const std::uint8_t> run = t.io(t.dbf->run(at, 1u << 16));
      const std::uint32_t got = static_cast<std::uint32_t>(run.size() / reclen);
      // Copy the run: reading memos and evaluating keys may move the read window.
      std::vector<std::uint8_t> batch(run.begin(), run.end());
      t.io(t.dbf->check_window());
      for (std::uint32_t i = 0; i < got; ++i) {
        const std::uint8_t* src = batch.data() + std::size_t{i} * reclen;
        uids.see(src, src[0] != '*');
        if (src[0] == '*') continue;
        std::memcpy(rec.data(), src, reclen);
        ++live;
        if (new_memo) {
          for (const Field& f : fields) {
            if (f.type != 'M') continue;
            const std::string text = t.memo_text(f, src);
            write_memo_block(f, take(new_memo->append(text)), rec.data());
          }
        }
        for (std::size_t k = 0; k < builds.size(); ++k)
          ensure(builds[k].builder->add(t.key_of(t.indexes[k], rec.data(), live), live));
        chunk.insert(chunk.end(), rec.begin(), rec.end());
        if (chunk.size() >= (1 << 20)) {
          ensure(out->write_at(at_byte, chunk));
          at_byte += chunk.size();
          chunk.clear();
        }
      }
      at += got;
    }
    chunk.push_back(kEofMark);
    ensure(out->write_at(at_byte, chunk));
    std::uint8_t count_bytes[7];
    encode_date_and_count(count_bytes, h.year, h.month, h.day, live);
    ensure(out->write_at(1, count_bytes));
    for (Build& b : builds) {
      std::unique_ptr<NtxIndex> built = take(b.builder->finish());
      b.builder.reset();
      ensure(built->sync());
      ensure(built->close());
      replacement.add_written(b.path);
    }
    uids.add_to(replacement);
  } catch (...) {
    abandon_builds();
    throw;
  }

  // Hold the new table before it takes the old one's place, so nobody gets in between.
  std::unique_ptr<files::File> held =
      take(env.open(files::Replacement::temporary_for(t.path), files::OpenMode::kReadWrite));
  if (!take(held->try_lock(kOpenLockOffset, 1, files::LockKind::kExclusive)))
    raise({ErrorCode::kLocked, 33, t.path, "the packed table could not be held"});
  new_memo.reset();
  const std::string marker = intent_path(env, t.path);
  Status moved = replacement.commit(marker);
  if (!moved) {
    // Once the marker is down the old files may be partly replaced: take no more changes;
    // the next open finishes the replacement.
    if (env.exists(marker)) t.failed = true;
    raise(std::move(moved).error());
  }

  // The old files go; the new ones take their place in this table.
  for (OpenIndex& idx : t.indexes) idx.cursor.reset();
  std::vector<std::string> index_paths;
  for (OpenIndex& idx : t.indexes) index_paths.push_back(idx.path);
  t.indexes.clear();
  t.memo.reset();
  t.locked_record = 0;
  t.file_locked = false;
  t.dbf = take(DbfFile::open(std::move(held), true, t.path));
  if (!t.memo_path.empty()) {
    t.memo = take(MemoFile::open(take(env.open(t.memo_path, files::OpenMode::kReadWrite)), nullptr,
                                 false, true, t.memo_path));
  }
  t.use_journal();
  t.dirty = t.appended = t.keys_saved = false;
  for (const std::string& p : index_paths) {
    env.remove(index_change_marker(p)).ignore();
    t.indexes.push_back(t.open_index(p, Table::Impl::IndexSource::kJustBuilt));
  }
  t.top(nullptr);
}

}  // namespace vortel::table
