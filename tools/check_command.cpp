// vortel-db check: every inconsistency of a table, its memo file and the indexes named,
// one line each. The table is opened through a file system view that can only read, so
// the engine reports an index out of step instead of rebuilding it, and nothing of the
// check's own making is ever written.
#include <algorithm>
#include <set>
#include <vector>

#include "platform/core/cp437.h"
#include "platform/core/text.h"
#include "platform/expr/eval_context.h"
#include "platform/files/dos_files.h"
#include "platform/files/work_files.h"
#include "platform/files/replace.h"
#include "platform/table/dbf_journal.h"
#include "platform/table/table_error.h"
#include "tools/commands.h"
#include "tools/read_only_env.h"

namespace vortel::tools {

namespace {

// Damage that is the check's finding, as opposed to a file it cannot get at.
bool is_damage(const table::TableError& e) {
  switch (e.code()) {
    case ErrorCode::kCorrupt:
    case ErrorCode::kInvalid:
    case ErrorCode::kNotFound:  // a memo file that is missing (the table itself is there)
      return true;
    default:
      return false;
  }
}

std::string describe(const table::TableError& e) {
  const Error& error = e.error();
  if (error.file.empty()) return error.message;
  return files::base_part(error.file) + ": " + error.message;
}

class Findings {
 public:
  void add(const std::string& line) {
    if (seen_.insert(line).second) lines_.push_back(line);
  }
  // Notes the table made while opening that its check does not repeat already: the same
  // words, or a note about a file ("x.ntx is out of step ...") that has lines of its own.
  void add_warnings(const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) {
      const std::string file = w.substr(0, w.find(' ')) + ": ";
      bool repeated = false;
      for (const std::string& line : lines_)
        if (line == w || line.compare(0, file.size(), file) == 0 ||
            (line.size() > w.size() + 2 &&
             line.compare(line.size() - w.size() - 2, std::string::npos, ": " + w) == 0))
          repeated = true;
      if (!repeated) add(w);
    }
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  std::set<std::string> seen_;
};

std::string stem_of(const std::string& name) {
  return name.substr(0, name.rfind('.'));
}

// Records past the header's count with no end mark after the counted ones: an append
// whose count never reached the header. (Bytes after the end mark are leftovers that
// other programs leave after a pack, and no damage.)
void check_count(files::Env& env, const std::string& path, Findings& findings) {
  const table::ParsedHeader parsed = read_table_header(env, path);
  const table::DbfHeader& h = parsed.header;
  auto file = env.open(path, files::OpenMode::kRead);
  if (!file) return;
  auto size = (*file)->size();
  if (!size || h.record_length == 0) return;
  const std::uint64_t end = h.header_length + std::uint64_t{h.count} * h.record_length;
  if (*size < end + h.record_length) return;
  std::uint8_t mark = 0;
  auto got = (*file)->read_at(end, std::span<std::uint8_t>(&mark, 1));
  if (!got || *got != 1 || mark == table::kEofMark) return;
  const std::uint64_t whole = (*size - h.header_length) / h.record_length;
  // Our own journal says the append was this desk's, never acknowledged: the next open
  // removes it. Without one the records are another program's and are kept.
  auto marked = table::DbfJournal::marks_append(
      env, files::find_any_case(env, "", table::DbfJournal::path_for(path)), **file);
  const bool ours = marked && *marked;
  findings.add(files::base_part(path) + ": record count " + std::to_string(h.count) +
               " in the header, but " + std::to_string(whole) +
               " whole records in the file and no end mark after the last counted one; " +
               (ours ? "an append of this desk cut short: the next open removes the " +
                           std::to_string(whole - h.count) + " records past the count"
                     : "the " + std::to_string(whole - h.count) +
                           " records past the count are kept until \"vortel-db recover " +
                           stem_of(files::base_part(path)) + "\" takes them in"));
}

// Work files of a change that stopped half way: an intent marker the next open finishes,
// a journal it completes, index markers that make it rebuild, temporaries (".new") it
// removes, and the copy an import cut short left (under its claim), which the next import
// removes. The check only names them, each with what will become of it.
bool check_leftovers(files::Env& env, const std::string& dbf,
                     const std::vector<std::string>& indexes, const std::set<std::string>& named,
                     Findings& findings) {
  const std::string dir = files::dir_part(dbf);
  const std::string base = files::base_part(dbf);
  const std::string stem = lower(base.substr(0, base.rfind('.')));
  auto lower_base = [](const std::string& path) { return lower(files::base_part(path)); };
  std::set<std::string> given;  // the named indexes' own work files
  for (const std::string& ntx : indexes) {
    given.insert(lower_base(ntx) + ".new");
    given.insert(lower_base(ntx) + ".changing");
  }
  auto entries = env.list(dir.empty() ? std::string() : dir);
  if (!entries) return false;
  std::vector<std::string> names;
  for (const files::DirEntry& e : *entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  auto ends = [](const std::string& name, std::string_view tail) {
    return name.size() > tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  const std::string own = stem + ".";
  // What an abandoned claim on the table's work files names (an import cut short).
  std::vector<std::string> claimed_paths;
  files::remove_abandoned_work(env, dbf, &claimed_paths).ignore();
  std::set<std::string> claimed;
  for (const std::string& p : claimed_paths) claimed.insert(lower_base(p));
  bool interrupted = false;
  for (const std::string& name : names) {
    const std::string low = lower(name);
    if (named.count(low) != 0) continue;  // a desk's work table, named already
    const bool ours = low.rfind(own, 0) == 0 || given.count(low) != 0;
    if (low == stem + ".dbf.intent") {
      interrupted = true;
      findings.add(name + ": a change of the table was interrupted; the next open finishes it");
    } else if (low == stem + ".dbf.journal") {
      findings.add(name + ": writes to the table were interrupted; the next open completes them");
    } else if (ends(low, ".changing") && ours) {
      findings.add(name + ": a change of the index was interrupted; the next open rebuilds it");
    } else if (ends(low, ".new") && ours) {
      findings.add(name + ": a work file left by an interrupted change; the next open removes it");
    } else if (claimed.count(low) != 0) {
      findings.add(name +
                   ": a work file left by an import that was cut short; the next open removes it");
    } else if (ends(low, ".ntx.new")) {
      findings.add(name +
                   ": a work file left by an index build that was cut short; the next build of "
                   "that index, or an open with it, removes it");
    }
  }
  return interrupted;
}

// Work tables that a desk stopped while it held them left beside the table (names of a
// station's own, such as TEMPAPPT_1.DBF): the next station that takes the name removes them.
// Returns their names, in lower case.
std::set<std::string> check_work_tables(files::Env& env, const std::string& dbf,
                                        Findings& findings) {
  std::set<std::string> named;
  auto left = files::leftover_work_files(env, files::dir_part(dbf));
  if (!left) return named;
  for (const std::string& file : *left) {
    findings.add(file +
                 ": a work file left by a stopped desk; the next desk to need it removes it");
    named.insert(lower(files::base_part(file)));
  }
  return named;
}

}  // namespace

int check_command(Session& s, const Args& args) {
  ReadOnlyEnv env(s.env);
  s.settings.deleted = false;
  table::Workspace ws(env, s.settings, &s.context);
  const std::string& name = args.positional[0];
  const std::string dbf = ws.file_path(name, ".dbf");
  if (!env.exists(dbf)) throw Failure(dbf + ": no such table");
  for (std::size_t i = 1; i < args.positional.size(); ++i) {
    const std::string ntx = ws.file_path(args.positional[i], ".ntx");
    if (!env.exists(ntx)) throw Failure(ntx + ": no such index file");
  }

  Findings findings;
  std::vector<std::string> index_paths;
  for (std::size_t i = 1; i < args.positional.size(); ++i)
    index_paths.push_back(ws.file_path(args.positional[i], ".ntx"));
  // Until the interrupted change is finished the files are partly old and partly new:
  // there is nothing whole to check yet.
  const std::set<std::string> work_tables = check_work_tables(env, dbf, findings);
  if (check_leftovers(env, dbf, index_paths, work_tables, findings)) {
    for (const std::string& line : findings.lines()) s.out << cp437::to_utf8(line) << '\n';
    return kExitNo;
  }
  table::Table* t = nullptr;
  try {
    if (!ws.use(name)) throw Failure(files::base_part(dbf) + " is in use by another program");
    t = ws.current();
  } catch (const table::TableError& e) {
    if (!is_damage(e)) throw;
    findings.add(describe(e));
  }
  if (t != nullptr) {
    for (const std::string& line : t->check()) findings.add(line);
    check_count(env, t->path(), findings);
    for (const std::string& line : two_digit_year_queries(*t, s.context.settings().epoch))
      findings.add(line);
    {
      // The count's own line says more than the open's note of the uncounted records.
      std::vector<std::string> notes = t->warnings();
      std::erase(notes,
                 table::uncounted_note(files::base_part(t->path()), t->reccount(), t->uncounted()));
      findings.add_warnings(notes);
    }
    // Each index on its own, so that one that cannot be read does not hide the others.
    for (std::size_t i = 1; i < args.positional.size(); ++i) {
      const std::vector<std::string> one{args.positional[i]};
      try {
        t->set_indexes(one);
      } catch (const table::TableError& e) {
        if (!is_damage(e)) throw;
        findings.add(describe(e));
        continue;
      } catch (const expr::EvalError& e) {
        findings.add(files::base_part(ws.file_path(one[0], ".ntx")) +
                     ": the key does not fit the table: " + e.what());
        continue;
      }
      for (const std::string& line : t->check()) findings.add(line);
      findings.add_warnings(t->warnings());
    }
  }
  ws.close_all();
  // Many writers end a table without the 0x1A after its last record, and every reader
  // goes by the count: a note, not a problem.
  std::size_t problems = 0;
  for (const std::string& line : findings.lines()) {
    const bool note = line.find(": no end-of-file mark (0x1A)") != std::string::npos;
    if (!note) ++problems;
    s.out << (note ? "note: " : "") << cp437::to_utf8(line) << '\n';
  }
  return problems == 0 ? kExitDone : kExitNo;
}

}  // namespace vortel::tools
