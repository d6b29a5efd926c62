// Structures: field-definition tables, creating tables from definitions, copying a
// table's structure, appending the records of another table, and moving one table into
// the place of another. Every file is made through a Replacement, so a crash leaves the
// old files or the new ones.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/number.h"
#include "platform/core/text.h"
#include "platform/files/dos_files.h"
#include "platform/files/replace.h"
#include "platform/table/field_codec.h"
#include "platform/table/table_error.h"
#include "platform/table/table_impl.h"
#include "platform/table/uid_map.h"

namespace vortel::table {

namespace {

const std::vector<FieldSpec>& definition_fields() {
  static const std::vector<FieldSpec> kFields = {{"FIELD_NAME", 'C', 10, 0},
                                                 {"FIELD_TYPE", 'C', 1, 0},
                                                 {"FIELD_LEN", 'N', 3, 0},
                                                 {"FIELD_DEC", 'N', 3, 0}};
  return kFields;
}

Status write_bytes(files::File& f, std::uint64_t at, const std::vector<std::uint8_t>& bytes) {
  return f.write_at(at, bytes);
}

// Writes a table with the given records (record bytes of `fields`' layout) into the
// temporaries of `r`.
void write_table(files::Replacement& r, const std::string& dbf_path, const std::string& dbt_path,
                 const std::vector<Field>& fields, Date today,
                 const std::vector<std::vector<std::uint8_t>>& records, std::uint8_t mark = 0x01) {
  DbfHeader h;
  h.language = mark;
  const bool memo =
      std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.type == 'M'; });
  h.version = memo ? 0x83 : 0x03;
  if (!today.is_empty()) {
    h.year = today.year();
    h.month = today.month();
    h.day = today.day();
  } else {
    h.year = 1980;
    h.month = h.day = 1;
  }
  h.count = static_cast<std::uint32_t>(records.size());
  h.fields = fields;
  std::vector<std::uint8_t> bytes = build_dbf_header(h);
  for (const auto& rec : records) bytes.insert(bytes.end(), rec.begin(), rec.end());
  bytes.push_back(kEofMark);
  files::File* f = take(r.add(dbf_path));
  ensure(write_bytes(*f, 0, bytes));
  if (memo) {
    files::File* m = take(r.add(dbt_path));
    ensure(MemoFile::write_empty(*m));
  }
}

// Holds `path` with the exclusive-open lock while it is replaced; false when another
// station holds it.
bool hold(Workspace::Impl& ws, const std::string& path, std::unique_ptr<files::File>* held) {
  // A symbolic link is replaced, never opened: whatever it points at stays untouched.
  if (ws.env.is_symlink(path) || !ws.env.exists(path)) return true;
  auto f = ws.env.open(path, files::OpenMode::kReadWrite);
  if (!f) return true;  // not ours to lock (read only): the rename decides
  auto locked = (*f)->try_lock(kOpenLockOffset, 1, files::LockKind::kExclusive);
  if (locked && !*locked) return false;
  *held = std::move(*f);
  return true;
}

// Makes a new table at the resolved `path`; false when another station holds it. With
// `existed` given, an existing table is never replaced: *existed tells whether one was
// there (made meanwhile by another station, perhaps already filled), and nothing changes.
bool make_table(Workspace::Impl& ws, const std::string& path, const std::vector<Field>& fields,
                const std::vector<std::vector<std::uint8_t>>& records = {},
                bool* existed = nullptr) {
  recover_directory(ws, files::dir_part(path), path);
  if (ws.faults.refuse_opens > 0) {
    --ws.faults.refuse_opens;
    ws.neterr = true;
    return false;
  }
  const bool keep_existing = existed != nullptr;
  auto there = [&ws, &path] { return ws.env.exists(path) || ws.env.is_symlink(path); };
  if (keep_existing) {
    *existed = there();
    if (*existed) {
      ws.neterr = false;
      return true;
    }
  }
  if (int a = area_of_path(ws, path)) ws.release(a);
  std::unique_ptr<files::File> held;
  if (!keep_existing && !hold(ws, path, &held)) {
    ws.neterr = true;
    return false;
  }
  const std::string dbt = sibling_path(ws.env, path, ".dbt");
  // With the code page set for every table, a new one is marked with it (UTF-8 has no
  // mark of its own and gets 0), so that it reads the same without the setting.
  const CodePage* page = ws.settings.encoding;
  // A station making a missing table is waited for a little: it is done in a moment, and
  // then its table is the one wanted.
  const int attempts = keep_existing ? 100 : 1;
  for (int attempt = 1;; ++attempt) {
    files::Replacement r(ws.env);
    try {
      write_table(r, path, dbt, fields, ws.today(), records,
                  page == nullptr ? std::uint8_t{0x01} : page->mark());
    } catch (const TableError& e) {
      // Another station is making the same table (it was missing, so there was nothing to
      // hold): refused at once, as an open would be.
      if (e.code() != ErrorCode::kLocked) throw;
      if (attempt < attempts) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!there()) continue;
      }
      if (keep_existing && there()) {
        *existed = true;
        ws.neterr = false;
        return true;
      }
      ws.neterr = true;
      return false;
    }
    // The temporary of the table is ours now, and every station making this table takes
    // it first: whether the table is there can no longer change before the moves.
    if (keep_existing && there()) {
      *existed = true;
      ws.neterr = false;
      return true;  // the replacement is abandoned, its temporaries removed
    }
    // Writes still journaled for the table being replaced must not reach the new one.
    if (ws.env.exists(DbfJournal::path_for(path))) r.add_remove(DbfJournal::path_for(path));
    ensure(r.commit(intent_path(ws.env, path)));
    ws.neterr = false;
    return true;
  }
}

Table& current_table(const Workspace& ws) {
  Table* t = ws.current();
  if (t == nullptr) raise(Error::invalid({}, "No table is in use in the selected work area"));
  return *t;
}

int int_of(const Value& v) {
  if (v.is_number()) return static_cast<int>(v.as_double());
  if (v.is_character()) return static_cast<int>(val(v.text()).value);
  return 0;
}

// The value of field `sf` of a source record for a target field of type `to`, or NIL to
// leave the target blank.
Value convert(Table::Impl& src, const Field& sf, const std::uint8_t* rec, char to) {
  const std::uint8_t* p = rec + sf.offset;
  const bool blank =
      std::all_of(p, p + sf.length, [](std::uint8_t c) { return c == ' ' || c == 0; });
  std::string text;
  if (sf.type == 'M')
    text = src.memo_text(sf, rec);
  else
    text.assign(reinterpret_cast<const char*>(p), sf.length);
  switch (to) {
    case 'C':
    case 'M':
      switch (sf.type) {
        case 'N':
          return Value::character(std::string(trim(text)), Origin::kData);
        case 'L':
          if (blank) return Value();
          return Value::character(read_field(sf, rec).as_bool() ? "T" : "F", Origin::kData);
        case 'C':
          return Value::character(to == 'M' ? std::string(trim_right(text)) : text, Origin::kData);
        default:  // D (YYYYMMDD as stored) and M
          return Value::character(text, Origin::kData);
      }
    case 'N':
      if (blank) return Value();
      if (sf.type == 'N') return read_field(sf, rec);
      if (sf.type == 'C') return Value::number(val(text));
      return Value();
    case 'D':
      if (sf.type == 'D' || sf.type == 'C') return Value::date(stod(trim(text)));
      return Value();
    case 'L':
      if (blank) return Value();
      if (sf.type == 'L' || sf.type == 'C') {
        const char c = text.empty() ? ' ' : text[0];
        return Value::logical(c == 'T' || c == 't' || c == 'Y' || c == 'y');
      }
      return Value();
    default:
      return Value();
  }
}

}  // namespace

void write_empty_table(files::Replacement& replacement, const std::string& dbf_path,
                       const std::string& dbt_path, const std::vector<Field>& fields, Date today) {
  write_table(replacement, dbf_path, dbt_path, fields, today, {});
}

bool Workspace::create_definition_table(std::string_view name) {
  const std::vector<Field> fields = take(lay_out_fields(definition_fields(), std::string(name)));
  return make_table(*impl_, file_path(name, ".dbf"), fields);
}

bool Workspace::create(std::string_view name, std::span<const FieldSpec> specs) {
  const std::string path = file_path(name, ".dbf");
  const std::vector<Field> fields = take(lay_out_fields(specs, path));
  if (!make_table(*impl_, path, fields)) return false;
  return use_path(*impl_, path, {}, 0);
}

bool Workspace::create_if_missing(std::string_view name, std::span<const FieldSpec> specs) {
  const std::string path = file_path(name, ".dbf");
  const std::vector<Field> fields = take(lay_out_fields(specs, path));
  bool existed = false;
  if (!make_table(*impl_, path, fields, {}, &existed)) return false;
  if (int a = area_of_path(*impl_, path)) {
    select(a);
    return true;
  }
  return use_path(*impl_, path, {}, 0);
}

bool Workspace::create_from_if_missing(std::string_view name, std::string_view definitions) {
  return create_from_impl(name, definitions, true);
}

bool Workspace::create_from(std::string_view name, std::string_view definitions) {
  return create_from_impl(name, definitions, false);
}

bool Workspace::create_from_impl(std::string_view name, std::string_view definitions,
                                 bool if_missing) {
  const std::string defs_path = file_path(definitions, ".dbf");
  std::vector<FieldSpec> specs;
  auto read_specs = [&specs, &defs_path](Table& defs) {
    const int fn = defs.field_index("FIELD_NAME"), ft = defs.field_index("FIELD_TYPE"),
              fl = defs.field_index("FIELD_LEN"), fd = defs.field_index("FIELD_DEC");
    if (fn < 0 || ft < 0 || fl < 0)
      raise(Error::invalid(defs_path,
                           "not a field-definition table (FIELD_NAME, FIELD_TYPE, FIELD_LEN)"));
    defs.commit();
    for (std::uint32_t n = 1; n <= defs.reccount(); ++n) {
      defs.go_to(n);
      if (defs.deleted()) continue;
      FieldSpec s;
      s.name = std::string(trim(defs.get(fn).text()));
      const std::string type(trim(defs.get(ft).text()));
      s.type = type.empty() ? ' ' : type[0];
      s.length = int_of(defs.get(fl));
      s.decimals = fd < 0 ? 0 : int_of(defs.get(fd));
      specs.push_back(s);
    }
  };
  if (int a = area_of_path(*impl_, defs_path)) {
    Table& defs = *impl_->areas[a];
    const std::uint32_t at = defs.recno();
    read_specs(defs);
    defs.go_to(at);
  } else {
    recover_directory(*impl_, files::dir_part(defs_path), defs_path);
    bool refused = false;
    std::unique_ptr<Table> defs = open_table(*impl_, 0, defs_path, {}, &refused);
    if (refused) raise({ErrorCode::kLocked, 32, defs_path, "the definition table is in use"}, true);
    read_specs(*defs);
    defs->impl().close();
  }
  return if_missing ? create_if_missing(name, specs) : create(name, specs);
}

bool Workspace::copy_structure_extended(std::string_view to) {
  Table& t = current_table(*this);
  const std::string path = file_path(to, ".dbf");
  const std::vector<Field> defs = take(lay_out_fields(definition_fields(), path));
  std::vector<std::vector<std::uint8_t>> rows;
  for (const Field& f : t.fields()) {
    std::vector<std::uint8_t> rec(1 + 10 + 1 + 3 + 3, ' ');
    ensure(write_field(defs[0], Value::character(f.name), rec.data(), path));
    ensure(write_field(defs[1], Value::character(std::string(1, f.type)), rec.data(), path));
    ensure(write_field(defs[2], Value::number(f.length), rec.data(), path));
    ensure(write_field(defs[3], Value::number(f.decimals), rec.data(), path));
    rows.push_back(std::move(rec));
  }
  return make_table(*impl_, path, defs, rows);
}

bool Workspace::copy_structure(std::string_view to) {
  Table& t = current_table(*this);
  std::vector<Field> fields = t.fields();
  return make_table(*impl_, file_path(to, ".dbf"), fields);
}

std::uint32_t Workspace::append_from(std::string_view from) {
  Table& target = current_table(*this);
  Table::Impl& t = target.impl();
  t.ensure_writable();
  t.flush_record();
  const std::string from_path = file_path(from, ".dbf");

  std::unique_ptr<Table> own;
  Table* source;
  if (int a = area_of_path(*impl_, from_path)) {
    source = impl_->areas[a].get();
    source->commit();
  } else {
    recover_directory(*impl_, files::dir_part(from_path), from_path);
    bool refused = false;
    own = open_table(*impl_, 0, from_path, {}, &refused);
    if (refused) raise({ErrorCode::kLocked, 32, from_path, "the table is in use"}, true);
    source = own.get();
  }
  Table::Impl& s = source->impl();
  const std::vector<Field>& tf = t.fields();
  const std::vector<Field>& sf = s.fields();
  std::vector<int> map(tf.size(), -1);
  for (std::size_t i = 0; i < tf.size(); ++i)
    for (std::size_t j = 0; j < sf.size(); ++j)
      if (tf[i].name == sf[j].name) {
        map[i] = static_cast<int>(j);
        break;
      }

  const std::uint32_t n = s.count();
  const bool hide = impl_->settings.deleted;
  // Text moves into the target's code page; a character it cannot hold refuses the append.
  const bool recode = s.code_page != t.code_page;
  auto text_in_target = [&](const Value& v, const Field& f, std::uint32_t r) {
    char32_t missing = 0;
    auto bytes = s.code_page->recode(*t.code_page, v.text(), &missing);
    if (!bytes)
      raise(Error::invalid(
          t.path, "record " + std::to_string(r) + " of " + files::base_part(from_path) +
                      ": the character " + code_point_name(missing) + " of " + f.name +
                      " cannot be stored in code page " + std::string(t.code_page->name()) +
                      "; nothing was appended"));
    return Value::character(std::move(*bytes), Origin::kData);
  };
  std::vector<std::uint8_t> src(s.blank.size());
  std::vector<std::uint8_t> rec(t.blank.size());
  // First pass: every value must fit before anything is written.
  for (std::uint32_t r = 1; r <= n; ++r) {
    std::memcpy(src.data(), s.io(s.dbf->record(r)), src.size());
    if (hide && src[0] == '*') continue;
    for (std::size_t i = 0; i < tf.size(); ++i) {
      if (map[i] >= 0 && recode && (tf[i].type == 'C' || tf[i].type == 'M')) {
        Value v = convert(s, sf[map[i]], src.data(), tf[i].type);
        if (v.is_character()) text_in_target(v, tf[i], r);
      }
      if (map[i] < 0 || tf[i].type != 'N') continue;
      Value v = convert(s, sf[map[i]], src.data(), 'N');
      if (v.is_nil()) continue;
      Status fits = write_field(tf[i], v, rec.data(), t.path);
      if (!fits)
        raise(Error::invalid(t.path, "record " + std::to_string(r) + " of " +
                                         files::base_part(from_path) + ": " + fits.error().message +
                                         "; nothing was appended"));
    }
  }
  std::uint32_t added = 0;
  for (std::uint32_t r = 1; r <= n; ++r) {
    std::memcpy(src.data(), s.io(s.dbf->record(r)), src.size());
    if (hide && src[0] == '*') continue;
    rec = t.blank;
    rec[0] = src[0] == '*' ? '*' : ' ';
    for (std::size_t i = 0; i < tf.size(); ++i) {
      if (map[i] < 0) continue;
      Value v = convert(s, sf[map[i]], src.data(), tf[i].type);
      if (v.is_nil()) continue;
      if (recode && v.is_character() && (tf[i].type == 'C' || tf[i].type == 'M'))
        v = text_in_target(v, tf[i], r);
      if (tf[i].type == 'M') {
        write_memo_block(tf[i], t.io(t.memo->append(v.text())), rec.data());
      } else {
        ensure(write_field(tf[i], v, rec.data(), t.path));
      }
    }
    t.io(t.dbf->append(rec.data()));
    ++added;
    const std::uint32_t at = t.count();
    for (OpenIndex& idx : t.indexes) {
      t.io(idx.ntx->insert(t.key_of(idx, rec.data(), at), at));
      idx.changed = true;
    }
  }
  if (own) own->impl().close();
  if (added > 0) t.touch();
  t.cursor_synced = false;
  t.found = false;
  if (added > 0)
    t.load(t.count());
  else
    t.set_eof();
  return added;
}

bool Workspace::replace_table(std::string_view from, std::string_view to,
                              std::span<const IndexMove> indexes) {
  Impl& ws = *impl_;
  const std::string from_path = file_path(from, ".dbf");
  const std::string to_path = file_path(to, ".dbf");
  recover_directory(ws, files::dir_part(to_path), to_path);
  if (!ws.env.exists(from_path)) raise({ErrorCode::kNotFound, 2, from_path, "no such table"});
  if (from_path == to_path) return true;
  if (int a = area_of_path(ws, from_path)) ws.release(a);
  if (int a = area_of_path(ws, to_path)) ws.release(a);
  std::unique_ptr<files::File> held_from, held_to;
  if (!hold(ws, from_path, &held_from) || !hold(ws, to_path, &held_to)) {
    ws.neterr = true;
    return false;
  }
  const std::string from_dbt = sibling_path(ws.env, from_path, ".dbt");
  const std::string to_dbt = sibling_path(ws.env, to_path, ".dbt");
  const bool from_memo = ws.env.exists(from_dbt);
  const bool same_dir = files::dir_part(from_path) == files::dir_part(to_path);
  files::Replacement r(ws.env);
  auto copy_into = [&](const std::string& src, const std::string& dst) {
    files::DosFiles dos(ws.env);
    std::string bytes = take(dos.read_all(src));
    files::File* f = take(r.add(dst));
    ensure(f->write_at(0, std::span<const std::uint8_t>(
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  };
  if (same_dir) {
    r.add_move(from_path, to_path);
    if (from_memo) r.add_move(from_dbt, to_dbt);
  } else {
    copy_into(from_path, to_path);
    if (from_memo) copy_into(from_dbt, to_dbt);
  }
  if (!from_memo && ws.env.exists(to_dbt)) r.add_remove(to_dbt);
  if (ws.env.exists(DbfJournal::path_for(to_path))) r.add_remove(DbfJournal::path_for(to_path));
  // The records' identities come with the new table.
  carry_uids_into(ws.env, from_path, to_path, r);
  std::vector<std::string> moved_indexes;
  for (const IndexMove& m : indexes) {
    const std::string from_ntx = file_path(m.from, ".ntx");
    const std::string to_ntx = file_path(m.to, ".ntx");
    if (!ws.env.exists(from_ntx)) raise({ErrorCode::kNotFound, 2, from_ntx, "no such index"});
    if (same_dir)
      r.add_move(from_ntx, to_ntx);
    else
      copy_into(from_ntx, to_ntx);
    moved_indexes.push_back(from_ntx);
  }
  ensure(r.commit(intent_path(ws.env, to_path)));
  if (!same_dir) {
    held_from.reset();
    ensure(ws.env.remove(from_path));
    if (from_memo) ensure(ws.env.remove(from_dbt));
    for (const std::string& ntx : moved_indexes) ensure(ws.env.remove(ntx));
  }
  ws.neterr = false;
  return true;
}

}  // namespace vortel::table
