// Work areas, opening tables exclusively, NETERR(), and the expression support the
// run-time builds its context on.
#include "platform/table/workspace.h"

#include <cstdio>
#include <ctime>

#include "platform/core/text.h"
#include "platform/files/dos_files.h"
#include "platform/files/replace.h"
#include "platform/table/table_impl.h"
#include "platform/table/uid_map.h"

namespace vortel::table {

// ---------------------------------------------------------------------------------------
// Workspace::Impl

Date Workspace::Impl::today() const {
  // The outer context's date wins, so header dates agree with what expressions see; the system
  // clock serves only when there is no outer context.
  if (outer != nullptr) return outer->today();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 99 and 0 give January 1999. A date that
  // from_ymd refuses becomes an empty Date.
  return Date::from_ymd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).value_or(Date());
}

// Turns an expression's source number into a table. The areas are used from index 1, so a number
// outside 1 to kAreas gives nullptr, as does an area with no table.
Table* Workspace::Impl::source_table(int source) const {
  if (source == expr::kCurrentSource) return areas[selected].get();
  if (source < 1 || source > kAreas) return nullptr;
  return areas[source].get();
}

int Workspace::Impl::area_for_alias(std::string_view alias) const {
  alias = trim(alias);
  // Real aliases are tried before area letters, so a table whose alias is "B" is found wherever it
  // is open, even when area 2 holds another table.
  for (int a = 1; a <= kAreas; ++a)
    if (areas[a] && iequals(areas[a]->alias(), alias)) return a;
  // Area letters A to J name areas 1 to 10.
  if (alias.size() == 1) {
    char c = alias[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // A letter counts only when its area holds a table: "c" becomes 'C', then 'C' - 'A' + 1 = 3,
    // and the answer is 3 if area 3 is in use, else 0.
    if (c >= 'A' && c <= 'J' && c != 'M' && areas[c - 'A' + 1]) return c - 'A' + 1;
  }
  return 0;
}

std::optional<expr::FieldRef> Workspace::Impl::aliased_field(std::string_view alias,
                                                             std::string_view name) const {
  const int a = area_for_alias(alias);
  if (a == 0) return std::nullopt;
  const Table& t = *areas[a];
  const int i = t.field_index(name);
  if (i < 0) return std::nullopt;
  expr::FieldRef ref = t.field_ref(i);
  // The source is the area number even when that area is the selected one; find_field() turns that
  // case into kCurrentSource.
  ref.source = a;
  return ref;
}

void Workspace::Impl::release(int area) {
  // The table leaves its slot before it is closed, so the area is free even when close() throws.
  // Callers may rely on that: close_all() and the destructor go on to the next area.
  std::unique_ptr<Table> t = std::move(areas[area]);
  if (!t) return;
  t->impl().close();
}

// Finishes replacements that were cut short in `dir`, working from the ".intent" markers left
// there. A directory that cannot be listed is passed over without an error.
void recover_directory(Workspace::Impl& ws, const std::string& dir, const std::string& own_dbf) {
  auto entries = ws.env.list(dir);
  if (!entries) return;
  for (const files::DirEntry& e : *entries) {
    // ".intent" has 7 characters, so a name must be longer than that to have an owner in front:
    // "setup.dbf.intent" belongs to "setup.dbf".
    if (e.name.size() <= 7 ||
        !iequals(std::string_view(e.name).substr(e.name.size() - 7), ".intent"))
      continue;
    const std::string marker = files::join_path(dir, e.name);
    const std::string owner = marker.substr(0, marker.size() - 7);
    // A table held by another station is in the middle of its own replacement.
    std::unique_ptr<files::File> hold;
    // With no owner file in place there is nothing to lock, and the replacement is finished
    // without a lock.
    if (ws.env.exists(owner) && !ws.env.is_symlink(owner)) {
      auto f = ws.env.open(owner, files::OpenMode::kReadWrite);
      if (f) {
        auto locked = (*f)->try_lock(kOpenLockOffset, 1, files::LockKind::kExclusive);
        if (locked && !*locked) continue;
        // Keeps the file open to the end of this turn of the loop, so that a lock taken on it
        // lasts while finish_interrupted() moves files.
        hold = std::move(*f);
      }
    }
    auto done = files::finish_interrupted(ws.env, marker);
    // Only a failure on the table being opened stops the caller. Trouble with a neighbour's marker
    // must not keep this table from opening.
    if (!done && iequals(owner, own_dbf)) raise(std::move(done).error(), true);
  }
}

namespace {

// The first line of a .cpg file beside the table (GDAL's convention: "UTF-8", "1252"),
// trimmed; empty when there is none or it cannot be read.
std::string code_page_file(files::Env& env, const std::string& cpg) {
  if (!env.exists(cpg)) return {};
  auto file = env.open(cpg, files::OpenMode::kRead);
  if (!file) return {};
  std::vector<std::uint8_t> bytes(64);
  auto got = (*file)->read_at(0, bytes);
  if (!got) return {};
  std::string text(reinterpret_cast<const char*>(bytes.data()), *got);
  // Without a line end find_first_of() gives npos, and the whole of what was read (at most 64
  // bytes) is kept.
  text = text.substr(0, text.find_first_of("\r\n"));
  return std::string(trim(text));
}

// The code page of the table's text: the setting when there is one, else the .cpg file
// beside it, else its mark; an unknown mark is read as 437 and said so.
void choose_code_page(Workspace::Impl& ws, Table::Impl& t) {
  char mark[8];
  std::snprintf(mark, sizeof mark, "0x%02X", t.dbf->header().language);
  if (ws.settings.encoding != nullptr) {
    t.code_page = ws.settings.encoding;
    t.code_page_origin =
        "as --encoding or VORTEL_ENCODING sets it; the table's mark is " + std::string(mark);
    return;
  }
  const std::string cpg = sibling_path(ws.env, t.path, ".cpg");
  const std::string named = code_page_file(ws.env, cpg);
  std::string unknown_file;
  if (!named.empty()) {
    if (const CodePage* cp = CodePage::named(named)) {
      t.code_page = cp;
      t.code_page_origin = "named by " + files::base_part(cpg) + " beside the table";
      return;
    }
    unknown_file = files::base_part(cpg) + " names \"" + named + "\", not known here; ";
  }
  if (const CodePage* cp = CodePage::of_mark(t.dbf->header().language)) {
    t.code_page = cp;
    t.code_page_origin = unknown_file + "the table's language mark " + mark;
    return;
  }
  t.code_page = &CodePage::cp437();
  t.code_page_origin = unknown_file + "the table's language mark " + mark +
                       " names no code page known here: read as 437";
}

}  // namespace

std::string uncounted_note(const std::string& name, std::uint32_t count, std::uint32_t n) {
  return name + ": " + std::to_string(n) + " records past the header's count of " +
         std::to_string(count) +
         " were kept, not shown; no records can be added or packed until \"vortel-db recover " +
         name.substr(0, name.rfind('.')) + "\" takes them in";
}

std::unique_ptr<Table> open_table(Workspace::Impl& ws, int area, const std::string& path,
                                  std::span<const std::string> indexes, bool* refused) {
  *refused = false;
  files::Env& env = ws.env;
  bool writable = true;
  auto opened = env.open(path, files::OpenMode::kReadWrite);
  if (!opened && (opened.error().code == ErrorCode::kReadOnly || opened.error().dos_error == 5)) {
    writable = false;
    opened = env.open(path, files::OpenMode::kRead);
  }
  if (!opened) raise(std::move(opened).error(), true);
  std::unique_ptr<files::File> file = std::move(*opened);
  // Exclusive use: a write lock on the sentinel byte (a read lock when only reading).
  auto locked = file->try_lock(kOpenLockOffset, 1,
                               writable ? files::LockKind::kExclusive : files::LockKind::kShared);
  if (!locked) raise(std::move(locked).error(), true);
  if (!*locked) {
    *refused = true;
    return nullptr;
  }
  // Work files of a change that stopped before its moves (a pack, a rewrite, a new
  // table): nobody else can be making them while we hold the table, and they hold nothing
  // of value. Where they cannot be removed, vortel-db check names them.
  const std::string marker = intent_path(env, path);
  if (writable && !env.exists(marker)) {
    for (const std::string& target :
         {path, sibling_path(env, path, ".dbt"), marker, UidMap::path_for(env, path)})
      files::remove_leftover(env, target).ignore();
    // Work files a change of the table's left under its claim (an import's copy) when its
    // process died: the claim names them, and nobody holds it.
    files::remove_abandoned_work(env, path).ignore();
  }
  // Writes over the table's bytes that a cut may have torn are done again from the journal.
  const std::string journal = DbfJournal::path_for(path);
  const bool ours = writable && take(DbfJournal::replay(env, journal, *file), true);
  auto impl = std::make_unique<Table::Impl>(ws, area);
  Table::Impl& t = *impl;
  t.dbf = take(DbfFile::open(std::move(file), writable, path), true);
  t.path = path;
  t.alias = alias_of(path);
  t.read_only = !t.dbf->writable();
  t.lockable = writable;
  t.warnings = t.dbf->warnings();
  choose_code_page(ws, t);
  t.blank.assign(t.dbf->record_length(), ' ');
  t.record = t.blank;
  t.layout = layout_id_of(t.fields());
  const DbfHeader& h = t.dbf->header();
  const bool needs_memo = h.has_memo_field();
  const std::string dbt = sibling_path(env, path, ".dbt");
  if (needs_memo || ((h.version & 0x80) != 0 && env.exists(dbt))) {
    if (!env.exists(dbt))
      raise({ErrorCode::kNotFound, 2, dbt,
             "the memo file of " + files::base_part(path) + " is missing"},
            true);
    auto memo_file = env.open(
        dbt, writable && !t.read_only ? files::OpenMode::kReadWrite : files::OpenMode::kRead);
    if (!memo_file) raise(std::move(memo_file).error(), true);
    t.memo_path = dbt;
    t.memo = take(MemoFile::open(std::move(*memo_file), nullptr, h.dbase4_memo(),
                                 writable && !t.read_only, dbt),
                  true);
  }
  // What an append stopped half way leaves is tidied while the table is ours alone; where
  // it cannot be written, the check names it.
  // Records past the count are cut only when our own journal marks an append of ours;
  // another program's are kept, unseen, and said so.
  if (writable && !t.read_only) {
    t.dbf->settle_interrupted_append(ours).ignore();
    if (t.memo) t.memo->settle_interrupted_append().ignore();
  }
  if (const std::uint32_t n = t.dbf->uncounted())
    t.warnings.push_back(uncounted_note(files::base_part(path), t.dbf->header().count, n));
  if (writable && !t.read_only) t.use_journal();
  t.context = std::make_unique<TableContext>(t);
  auto table = std::make_unique<Table>(std::move(impl));
  for (const std::string& name : indexes) {
    if (trim(name).empty()) continue;
    const std::string ntx = table_path(env, ws.dir, name, ".ntx");
    // The temporary of a build of this index that was cut short (nobody holds it).
    if (writable && !env.exists(marker)) files::remove_leftover(env, ntx).ignore();
    t.indexes.push_back(t.open_index(ntx, Table::Impl::IndexSource::kFound));
  }
  table->go_top();
  return table;
}

// ---------------------------------------------------------------------------------------
// Workspace

Workspace::Workspace(files::Env& env, TableSettings& settings, expr::EvalContext* outer)
    : impl_(std::make_unique<Impl>(env, settings, outer)) {}

Workspace::~Workspace() {
  for (int a = 1; a <= kAreas; ++a) {
    // The try stands inside the loop so that one failing table does not keep the rest from being
    // closed, and no such error leaves the destructor.
    try {
      impl_->release(a);
    } catch (const std::exception&) {
      // Nothing more can be done for it here; close_all() reports such failures.
    }
  }
}

void Workspace::set_outer(expr::EvalContext* outer) {
  // The pointer is kept, not owned: the context must live as long as it is set here.
  impl_->outer = outer;
}
expr::EvalContext* Workspace::outer() const {
  return impl_->outer;
}
files::Env& Workspace::env() const {
  return impl_->env;
}
TableSettings& Workspace::settings() const {
  return impl_->settings;
}
void Workspace::set_directory(std::string dir) {
  // Tables already open keep their paths; only later lookups of relative names change.
  impl_->dir = std::move(dir);
}
const std::string& Workspace::directory() const {
  return impl_->dir;
}

int Workspace::selected() const {
  return impl_->selected;
}

void Workspace::select(int area) {
  if (area == 0) {
    // After this `area` is a real number or the call has raised, and the selection changes only on
    // the last line, so a refused select leaves the old area selected.
    area = first_free();
    if (area == 0) raise(Error::invalid({}, "No work area is free"));
  }
  if (area < 1 || area > kAreas)
    raise(Error::invalid({}, "Work area " + std::to_string(area) + " does not exist"));
  impl_->selected = area;
}

int Workspace::first_free() const {
  for (int a = 1; a <= kAreas; ++a)
    if (!impl_->areas[a]) return a;
  return 0;
}

Table* Workspace::current() const {
  return impl_->areas[impl_->selected].get();
}

Table* Workspace::area(int n) const {
  if (n < 1 || n > kAreas) return nullptr;
  return impl_->areas[n].get();
}

// Unlike area_for_alias(), this takes no area letters: "A" finds only a table whose alias is A.
int Workspace::find_area(std::string_view alias) const {
  alias = trim(alias);
  for (int a = 1; a <= kAreas; ++a)
    if (impl_->areas[a] && iequals(impl_->areas[a]->alias(), alias)) return a;
  return 0;
}

int Workspace::area_of(std::string_view name) const {
  // The name goes through the same rules as in use(), so "SETUP" matches a table opened as
  // setup.dbf.
  const std::string path = file_path(name, ".dbf");
  return area_of_path(*impl_, path);
}

int area_of_path(const Workspace::Impl& ws, const std::string& path) {
  // The comparison is exact, case included, so `path` must already have come through table_path().
  for (int a = 1; a <= Workspace::kAreas; ++a)
    if (ws.areas[a] && ws.areas[a]->path() == path) return a;
  return 0;
}

std::string Workspace::file_path(std::string_view name, std::string_view extension) const {
  return table_path(impl_->env, impl_->dir, name, extension);
}

// Opens a path already worked out, in a fixed order: finish interrupted replacements, find the
// file, check for refusals, empty the area, open. NETERR() is cleared only on success; an error
// that is thrown leaves it as it was.
bool use_path(Workspace::Impl& ws, const std::string& given, std::span<const std::string> indexes,
              int area) {
  const int a = area == 0 ? ws.selected : area;
  if (a < 1 || a > Workspace::kAreas)
    raise(Error::invalid({}, "Work area " + std::to_string(a) + " does not exist"));
  recover_directory(ws, files::dir_part(given), given);
  // A finished replacement may have brought the file under another case.
  const std::string path = table_path(ws.env, files::dir_part(given), files::base_part(given), "");
  // A test refusal is used up here, before the area is touched, so the table already open there
  // stays. With refuse_opens at 2, the next two opens that get this far fail and the third goes
  // on.
  if (ws.faults.refuse_opens > 0) {
    --ws.faults.refuse_opens;
    ws.neterr = true;
    return false;
  }
  const int other = area_of_path(ws, path);
  // The same file in the same area is let through: it is closed below and opened afresh.
  if (other != 0 && other != a) {
    ws.neterr = true;
    return false;
  }
  // The old table must go first, since its own lock would refuse a reopening of the same file.
  // From here on a refusal or an error leaves the area empty.
  ws.release(a);
  bool refused = false;
  std::unique_ptr<Table> t = open_table(ws, a, path, indexes, &refused);
  if (refused) {
    ws.neterr = true;
    return false;
  }
  ws.areas[a] = std::move(t);
  ws.neterr = false;
  return true;
}

bool Workspace::use(std::string_view name, std::span<const std::string> indexes, int area) {
  return use_path(*impl_, file_path(name, ".dbf"), indexes, area);
}

bool Workspace::neterr() const {
  return impl_->neterr;
}

void Workspace::close(int area) {
  const int a = area == 0 ? impl_->selected : area;
  // A number out of range is ignored here, where select() raises. Closing an empty area does
  // nothing, and the selection does not move.
  if (a < 1 || a > kAreas) return;
  impl_->release(a);
}

void Workspace::close_all() {
  std::optional<TableError> first;
  for (int a = 1; a <= kAreas; ++a) {
    try {
      impl_->release(a);
    } catch (const TableError& e) {
      // Later errors are dropped in favour of the first, which is thrown only after the loop is
      // done and area 1 is selected.
      if (!first) first = e;
    }
  }
  impl_->selected = 1;
  if (first) throw *first;
}

void Workspace::unlock_all() {
  for (int a = 1; a <= kAreas; ++a)
    if (impl_->areas[a]) impl_->areas[a]->unlock();
}

Faults& Workspace::faults() {
  // A reference to the live counters: the caller sets them, and each refusal counts them down.
  return impl_->faults;
}

std::optional<expr::FieldRef> Workspace::find_field(std::string_view alias,
                                                    std::string_view name) const {
  // A blank alias means the selected area only; other areas are not searched for the name.
  if (trim(alias).empty()) {
    const Table* t = current();
    if (t == nullptr) return std::nullopt;
    const int i = t->field_index(name);
    if (i < 0) return std::nullopt;
    return t->field_ref(i);
  }
  auto ref = impl_->aliased_field(alias, name);
  // With area 3 selected, a field named through area 3's alias comes back as the current source,
  // the same as without an alias, so it follows the selection afterwards.
  if (ref && ref->source == impl_->selected) ref->source = expr::kCurrentSource;
  return ref;
}

const std::uint8_t* Workspace::record(int source) const {
  // The desk's expressions see text in code page 437, whatever the table keeps.
  const Table* t = impl_->source_table(source);
  // The bytes belong to the table; the caller must not free them.
  return t == nullptr ? nullptr : t->shown_record();
}

std::string Workspace::memo(const expr::FieldRef& field, const std::uint8_t* record) const {
  const Table* t = impl_->source_table(field.source);
  return t == nullptr ? std::string() : t->code_page().to_437(t->memo_text(field, record));
}

Value Workspace::table_fact(expr::TableFact fact, int source) const {
  const Table* t = impl_->source_table(source);
  // Without a table the answers are those of an empty one: record 0 of 0, at both ends, nothing
  // found. A loop that runs until EOF therefore ends at once.
  if (t != nullptr) return t->fact(fact);
  switch (fact) {
    case expr::TableFact::kRecno:
    case expr::TableFact::kReccount:
      return Value::number(0.0);
    case expr::TableFact::kEof:
    case expr::TableFact::kBof:
      return Value::logical(true);
    case expr::TableFact::kFound:
      return Value::logical(false);
  }
  return Value::nil();
}

}  // namespace vortel::table
