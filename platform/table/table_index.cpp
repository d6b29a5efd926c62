// The indexes of a table: what a key expression gives for a record, building an index
// file, opening one and noticing when it is out of step with the table.
#include <algorithm>
#include <cstring>
#include <functional>
#include <span>

#include "platform/core/text.h"
#include "platform/files/dos_files.h"
#include "platform/files/replace.h"
#include "platform/table/ntx_key.h"
#include "platform/table/table_error.h"
#include "platform/table/table_impl.h"

namespace vortel::table {

NtxKeyInfo Table::Impl::key_info(std::string_view expression, bool unique, ValueType* type) {
  expression = trim(expression);
  if (expression.empty()) raise(Error::invalid(path, "the index key is empty"));
  if (expression.size() > kNtxMaxExpression)
    raise(Error::invalid(path, "the index key is longer than 255 characters"));
  expr::ProgramPtr key = expr::compile(expression, *context, expr::TextFrom::kFile);
  // The key's type and width come from the first record (a blank one when there is none).
  const std::uint8_t* sample = blank.data();
  if (count() > 0) sample = io(dbf->record(1));
  std::vector<std::uint8_t> copy(sample, sample + blank.size());
  const std::uint32_t saved = scan_recno;
  scan_recno = count() > 0 ? 1 : 0;
  Value v;
  try {
    v = key->evaluate(expr::Frame{context.get(), copy.data()});
  } catch (...) {
    scan_recno = saved;
    throw;
  }
  scan_recno = saved;
  NtxKeyInfo info{std::string(expression), 0, 0, unique};
  switch (v.type()) {
    case ValueType::kCharacter:
      if (v.text().empty())
        raise(Error::invalid(path, "the index key " + info.expression + " is empty"));
      if (v.text().size() > static_cast<std::size_t>(kNtxMaxKeySize))
        raise(Error::invalid(path, "the index key is longer than 256 characters"));
      info.key_size = static_cast<int>(v.text().size());
      break;
    case ValueType::kNumeric: {
      const Number& n = v.num();
      info.decimals = std::clamp(n.decimals, 0, 15);
      info.key_size = n.width > 0 ? n.width : 10 + (info.decimals > 0 ? info.decimals + 1 : 0);
      break;
    }
    case ValueType::kDate:
      info.key_size = 8;
      break;
    case ValueType::kLogical:
      info.key_size = 1;
      break;
    case ValueType::kNil:
      raise(Error::invalid(path, "the index key " + info.expression + " has no value"));
  }
  *type = v.type();
  return info;
}

void Table::Impl::build_index(const std::string& ntx_path, const NtxKeyInfo& info) {
  files::Env& env = ws.env;
  ValueType type;
  key_info(info.expression, info.unique, &type);
  expr::ProgramPtr key = expr::compile(info.expression, *context, expr::TextFrom::kFile);
  const std::string temp = files::Replacement::temporary_for(ntx_path);
  std::unique_ptr<files::File> file = take(files::create_fresh(env, temp));
  {
    NtxBuilder builder(env, std::move(file), info);
    std::string key_bytes;
    const std::uint32_t n = count();
    const std::size_t reclen = dbf->record_length();
    for (std::uint32_t at = 1; at <= n;) {
      std::span<const std::uint8_t> run = io(dbf->run(at, 1u << 20));
      const std::uint32_t got = static_cast<std::uint32_t>(run.size() / reclen);
      const std::uint8_t* p = run.data();
      for (std::uint32_t i = 0; i < got; ++i, p += reclen) {
        key_into(*key, type, info.key_size, info.decimals, p, at + i, key_bytes);
        Status added = builder.add(key_bytes, at + i);
        if (!added) {
          env.remove(temp).ignore();
          raise(std::move(added).error());
        }
      }
      at += got;
    }
    Status read = dbf->check_window();
    if (!read) {
      env.remove(temp).ignore();
      raise(std::move(read).error());
    }
    auto built = builder.finish();
    if (!built) {
      env.remove(temp).ignore();
      raise(std::move(built).error());
    }
    Status synced = (*built)->sync();
    if (synced) synced = (*built)->close();
    if (!synced) {
      built->reset();
      env.remove(temp).ignore();
      raise(std::move(synced).error());
    }
  }
  files::Replacement replacement(env);
  replacement.add_written(ntx_path);
  ensure(replacement.commit({}));
  // The new index matches the table: a marker of an interrupted change is void.
  env.remove(index_change_marker(ntx_path)).ignore();
}

namespace {

constexpr std::int64_t kSecond = 1000000000;

// The key of the index at `path` from its header alone (expression, key size, decimals,
// unique flag), for rebuilding an index whose tree cannot be read.
Result<NtxKeyInfo> read_ntx_key_info(files::Env& env, const std::string& path) {
  auto file = env.open(path, files::OpenMode::kRead);
  if (!file) return std::move(file).error();
  std::uint8_t head[279] = {};
  auto got = (*file)->read_at(0, head);
  if (!got) return std::move(got).error();
  if (*got < sizeof head) return Error::corrupt(path, "index header cut short");
  NtxKeyInfo info;
  for (std::size_t i = 22; i < 278 && head[i] != 0; ++i) {
    if (head[i] < 0x20 || head[i] > 0x7E) return Error::corrupt(path, "damaged index key");
    info.expression.push_back(static_cast<char>(head[i]));
  }
  if (trim(info.expression).empty()) return Error::corrupt(path, "damaged index key");
  info.key_size = head[14] | (head[15] << 8);
  info.decimals = head[16] | (head[17] << 8);
  info.unique = head[278] == 1;
  return info;
}

}  // namespace

bool Table::Impl::stamp_holds(OpenIndex& idx) {
  auto table_time = dbf->file().modified();
  auto index_time = idx.ntx->file().modified();
  // A file system that keeps whole seconds (or none) cannot tell apart two changes made
  // within one second.
  if (!table_time || !index_time || *table_time % kSecond == 0 || *index_time != *table_time)
    return false;
  // The last record under its present key: what a program that appended without the
  // index within one tick of the clock leaves is caught here.
  const std::uint32_t n = count();
  NtxCursor probe(*idx.ntx);
  Result<bool> there = false;
  if (n == 0) {
    there = probe.first();
    return there.ok() && !*there;
  }
  auto rec = dbf->record(n);
  if (!rec) return false;
  key_into(*idx.key, idx.type, idx.ntx->key_size(), idx.ntx->decimals(), *rec, n, probe_key);
  there = idx.ntx->unique() ? probe.seek(probe_key) : probe.seek_entry(probe_key, n);
  return there.ok() && *there;
}

std::string Table::Impl::walk_index(OpenIndex& idx) {
  const std::uint32_t n = count();
  const bool unique = idx.ntx->unique();
  // A fingerprint of the key each record's entry holds, by record number (0: no entry);
  // for a unique index also every entry's, sorted, since it leaves out repeated keys.
  auto fingerprint = [](std::string_view key) { return std::hash<std::string_view>{}(key) | 1; };
  std::vector<std::uint64_t> entry(std::size_t{n} + 1, 0);
  std::vector<std::uint64_t> held;
  NtxCheckReport report = take(idx.ntx->check(n, [&](std::string_view key, std::uint32_t record) {
    if (record >= 1 && record <= n) entry[record] = fingerprint(key);
    if (unique) held.push_back(fingerprint(key));
  }));
  if (!report.ok()) return report.problems.front();
  if (!unique && report.entries != n)
    return std::to_string(report.entries) + " entries for " + std::to_string(n) + " records";
  std::sort(held.begin(), held.end());
  const std::size_t reclen = dbf->record_length();
  for (std::uint32_t at = 1; at <= n;) {
    std::span<const std::uint8_t> run = io(dbf->run(at, 1u << 20));
    const std::uint32_t got = static_cast<std::uint32_t>(run.size() / reclen);
    const std::uint8_t* p = run.data();
    for (std::uint32_t i = 0; i < got; ++i, p += reclen) {
      const std::uint32_t r = at + i;
      key_into(*idx.key, idx.type, idx.ntx->key_size(), idx.ntx->decimals(), p, r, probe_key);
      const std::uint64_t f = fingerprint(probe_key);
      if (entry[r] == f) continue;
      if (entry[r] == 0 && unique && std::binary_search(held.begin(), held.end(), f)) continue;
      io(dbf->check_window());
      return "record " + std::to_string(r) +
             (entry[r] == 0 ? " has no entry" : " is not under the key of its entry");
    }
    at += got;
  }
  io(dbf->check_window());
  return {};
}

void Table::Impl::stamp_indexes() {
  if (read_only || failed || indexes.empty()) return;
  auto table_time = dbf->file().modified();
  if (!table_time || *table_time == 0) return;
  for (OpenIndex& idx : indexes) {
    files::File& f = idx.ntx->file();
    auto index_time = f.modified();
    if (!index_time || *index_time != *table_time) f.set_modified(*table_time).ignore();
  }
}

OpenIndex Table::Impl::open_index(const std::string& ntx_path, IndexSource source) {
  files::Env& env = ws.env;
  // A build of this index that stopped before its move (the table is ours alone now).
  if (!read_only && source == IndexSource::kFound) files::remove_leftover(env, ntx_path).ignore();
  // The table's time of change is taken with nothing of it waiting in memory.
  if (source == IndexSource::kFound && !read_only && !failed) io(dbf->flush());
  auto file = env.open(ntx_path, read_only ? files::OpenMode::kRead : files::OpenMode::kReadWrite);
  if (!file) raise(std::move(file).error(), true);
  OpenIndex idx;
  idx.path = ntx_path;
  const bool interrupted =
      source == IndexSource::kFound && env.exists(index_change_marker(ntx_path));
  if (interrupted && !read_only) {
    // A change stopped half way may have left pages the tree cannot be read through; the
    // key is in the header, and the index is built again from the table.
    auto opened = NtxIndex::open(std::move(*file));
    if (!opened) {
      NtxKeyInfo info = take(read_ntx_key_info(env, ntx_path), true);
      ValueType type;
      const NtxKeyInfo fits = key_info(info.expression, info.unique, &type);
      if (type == ValueType::kCharacter) info.key_size = fits.key_size;
      if (type != ValueType::kNumeric) info.decimals = 0;
      build_index(ntx_path, info);
      warnings.push_back(files::base_part(ntx_path) +
                         " was out of step with the table and was rebuilt (a change to it was "
                         "interrupted)");
      return open_index(ntx_path, IndexSource::kJustBuilt);
    }
    idx.ntx = std::move(*opened);
  } else {
    idx.ntx = take(NtxIndex::open(std::move(*file)), true);
  }
  const std::string expression = idx.ntx->expression();
  NtxKeyInfo expected;
  try {
    idx.key = expr::compile(expression, *context, expr::TextFrom::kFile);
    expected = key_info(expression, idx.ntx->unique(), &idx.type);
  } catch (const expr::EvalError& e) {
    raise(Error::corrupt(ntx_path,
                         "the index key " + expression + " does not fit the table: " + e.what()),
          true);
  }
  // Out of step: a character key of another width than the expression now gives, or
  // entries that do not match the records (a crash between the table and its index,
  // another program that changed the table alone). The whole tree is walked only when
  // the cheap evidence is in doubt.
  std::string why;
  if (interrupted) {
    why = "a change to it was interrupted";
  } else if (source == IndexSource::kJustBuilt) {
    // Nothing to compare: walking the whole new tree would cost a third of the build.
  } else if (idx.type == ValueType::kCharacter && expected.key_size != idx.ntx->key_size()) {
    why = "key width " + std::to_string(idx.ntx->key_size()) + ", the expression gives " +
          std::to_string(expected.key_size);
  } else if (!stamp_holds(idx)) {
    auto table_time = dbf->file().modified();
    why = walk_index(idx);
    if (why.empty() && !read_only && table_time && *table_time != 0)
      idx.ntx->file().set_modified(*table_time).ignore();
  }
  if (!why.empty()) {
    if (read_only) {
      // It still opens, for the consistency check to report on, but answers no seek.
      warnings.push_back(files::base_part(ntx_path) + " is out of step with the table (" + why +
                         ")");
      idx.out_of_step = why;
    } else {
      NtxKeyInfo info{expression,
                      idx.type == ValueType::kCharacter ? expected.key_size : idx.ntx->key_size(),
                      idx.type == ValueType::kNumeric ? idx.ntx->decimals() : 0, idx.ntx->unique()};
      idx.ntx.reset();
      build_index(ntx_path, info);
      warnings.push_back(files::base_part(ntx_path) +
                         " was out of step with the table and was rebuilt (" + why + ")");
      return open_index(ntx_path, IndexSource::kJustBuilt);
    }
  }
  idx.cursor = std::make_unique<NtxCursor>(*idx.ntx);
  return idx;
}

void Table::Impl::index_out_of_step(std::size_t i, const std::string& why) {
  const std::string ntx_path = indexes[i].path;
  const std::string name = files::base_part(ntx_path);
  if (read_only)
    raise(Error::corrupt(ntx_path, name + " is out of step with the table (" + why +
                                       "), and the table is open for reading only"));
  const NtxIndex& ntx = *indexes[i].ntx;
  const NtxKeyInfo info{ntx.expression(), ntx.key_size(),
                        indexes[i].type == ValueType::kNumeric ? ntx.decimals() : 0, ntx.unique()};
  indexes[i].cursor.reset();
  indexes[i].ntx.reset();
  if (i == 0) cursor_synced = false;
  build_index(ntx_path, info);
  indexes[i] = open_index(ntx_path, IndexSource::kJustBuilt);
  warnings.push_back(name + " was out of step with the table and was rebuilt (" + why + ")");
}

void Table::set_indexes(std::span<const std::string> files) {
  Impl& t = *impl_;
  t.flush_record();
  t.close_indexes();
  for (const std::string& name : files) {
    if (trim(name).empty()) continue;
    t.indexes.push_back(
        t.open_index(table_path(t.ws.env, t.ws.dir, name, ".ntx"), Impl::IndexSource::kFound));
  }
  go_top();
}

namespace {

bool ends_with_ntx(std::string_view path) {
  return path.size() >= 4 && iequals(path.substr(path.size() - 4), ".ntx");
}

// An index is built into a new file or over an index file; never over the table's own
// files or any other file that an index name was mistyped for.
void refuse_to_replace_other_file(files::Env& env, const std::string& path,
                                  const std::string& table_path, const std::string& memo_path) {
  if (path == table_path || (!memo_path.empty() && path == memo_path))
    throw TableError(Error::invalid(path, "the table's own file cannot hold an index"));
  if (!env.exists(path) || ends_with_ntx(path)) return;
  auto file = env.open(path, files::OpenMode::kRead);
  if (file && NtxIndex::open(std::move(*file), NtxOptions{.read_only = true}).ok()) return;
  throw TableError(Error::invalid(path, "not an index file; it is not replaced"));
}

}  // namespace

void Table::index_on(std::string_view key_expression, std::string_view file, bool unique) {
  Impl& t = *impl_;
  t.flush_record();
  ValueType type;
  NtxKeyInfo info = t.key_info(key_expression, unique, &type);
  const std::string path = table_path(t.ws.env, t.ws.dir, file, ".ntx");
  refuse_to_replace_other_file(t.ws.env, path, t.path, t.memo_path);
  t.io(t.dbf->flush());
  t.close_indexes();
  t.build_index(path, info);
  t.indexes.push_back(t.open_index(path, Impl::IndexSource::kJustBuilt));
  go_top();
}

void Table::reindex() {
  Impl& t = *impl_;
  t.flush_record();
  t.io(t.dbf->flush());
  struct Again {
    std::string path;
    NtxKeyInfo info;
  };
  std::vector<Again> again;
  for (const OpenIndex& idx : t.indexes) {
    ValueType type;
    again.push_back({idx.path, t.key_info(idx.ntx->expression(), idx.ntx->unique(), &type)});
  }
  t.close_indexes();
  for (const Again& a : again) t.build_index(a.path, a.info);
  for (const Again& a : again)
    t.indexes.push_back(t.open_index(a.path, Impl::IndexSource::kJustBuilt));
  go_top();
}

void Table::close_indexes() {
  impl_->flush_record();
  impl_->close_indexes();
}

}  // namespace vortel::table
