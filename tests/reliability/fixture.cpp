/*
 * Builds a small table, changes it step by step and reads it back as plain strings, so that a test
 * can compare two states with ==. make_table writes the starting rows, run_steps applies the steps
 * of a Trace and reports each one once it is committed, and reopen turns what is then in the
 * directory into rows and findings. Each of them opens a Workspace of its own, so they share only
 * the directory and the Env passed in. The small step builders further down are combined by
 * engine_traces and long_traces into the operations under test.
 */
#include "tests/reliability/fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/text.h"
#include "platform/core/value.h"
#include "platform/table/table_error.h"

namespace vortel::reliability {

// NAME holds 8 characters, so the names used in the traces must stay within that to read back
// unchanged; the longest now, such as "after0", has 6.
std::vector<table::FieldSpec> fields(bool memo) {
  std::vector<table::FieldSpec> f = {{"NAME", 'C', 8, 0}};
  if (memo) f.push_back({"NOTE", 'M', 10, 0});
  return f;
}

void make_table(files::Env& env, const std::string& dir, bool memo, bool indexed,
                const std::vector<std::string>& rows) {
  table::TableSettings settings;
  table::Workspace ws(env, settings);
  ws.set_directory(dir);
  const std::vector<table::FieldSpec> f = fields(memo);
  if (!ws.create("t", f)) throw std::runtime_error("the table could not be made");
  table::Table& t = *ws.current();
  for (const std::string& row : rows) {
    if (!t.append_blank()) throw std::runtime_error("append refused");
    // The first '=' splits the row: "n100=memo of n100" gives NAME "n100" and NOTE "memo of n100".
    // Without one, the whole row is the name.
    const std::size_t eq = row.find('=');
    t.put("NAME", Value::character(row.substr(0, eq))).ignore();
    if (memo && eq != std::string::npos)
      t.put("NOTE", Value::character(row.substr(eq + 1))).ignore();
  }
  // The index is built once, over the finished rows, rather than kept up during the appends.
  if (indexed) t.index_on("NAME", "t");
  ws.close_all();
}

Reopened reopen(files::Env& env, const std::string& dir, bool indexed) {
  Reopened r;
  table::TableSettings settings;
  // Records marked deleted must stay visible, or the index walk below would skip them and its
  // count would not match the rows.
  settings.deleted = false;
  table::Workspace ws(env, settings);
  ws.set_directory(dir);
  try {
    std::vector<std::string> idx;
    if (indexed) idx.push_back("t");
    if (!ws.use("t", idx)) {
      r.error = "refused";
      return r;
    }
    // Tells only that use() succeeded. An error thrown later leaves it true, with `error` set and
    // the rows read so far.
    r.opened = true;
    table::Table& t = *ws.current();
    r.warnings = t.warnings();
    r.problems = t.check();
    const bool memo = t.has_memo();
    // Reads by record number, so the order of the rows does not depend on the index. A marked
    // record 2 with a memo reads "*n137=memo of n137".
    for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
      t.go_to(n);
      std::string row =
          std::string(t.deleted() ? "*" : "") + std::string(trim(t.get("NAME").text()));
      if (memo) row += "=" + t.get("NOTE").text();
      r.rows.push_back(row);
    }
    if (indexed) {  // the index walks every record once, in key order
      // Sorted names and a matching count are both needed: a walk that misses a record can still
      // be in order.
      std::vector<std::string> names;
      for (t.go_top(); !t.eof(); t.skip()) names.emplace_back(trim(t.get("NAME").text()));
      if (!std::is_sorted(names.begin(), names.end()))
        r.problems.push_back("the index walk is out of order");
      if (names.size() != r.rows.size())
        r.problems.push_back("the index walk saw " + std::to_string(names.size()) + " of " +
                             std::to_string(r.rows.size()) + " records");
    }
    ws.close_all();
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  return r;
}

std::vector<std::string> work_files(files::Env& env, const std::string& dir) {
  std::vector<std::string> out;
  auto entries = env.list(dir);
  if (!entries) return out;
  for (const files::DirEntry& e : *entries) {
    const std::string name = lower(e.name);
    auto ends = [&](std::string_view tail) {
      // The strict comparison leaves out a file named by the ending alone. Matching ignores case,
      // but the name is returned as listed.
      return name.size() > tail.size() &&
             name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (ends(".new") || ends(".intent") || ends(".changing") || ends(".journal"))
      out.push_back(e.name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void run_steps(files::Env& env, const std::string& dir, const Trace& trace,
               const std::function<void(int)>& acknowledged) {
  table::TableSettings settings;
  table::Workspace ws(env, settings);
  ws.set_directory(dir);
  std::vector<std::string> idx;
  if (trace.indexed) idx.push_back("t");
  if (!ws.use("t", idx)) throw std::runtime_error("refused");
  // The last step is committed by closing, so the changes made by the close belong to that step.
  // The number is passed on only after the commit or close returns; a throw before then leaves the
  // step unacknowledged. After n steps the caller compares with its state n, where 0 is the
  // untouched table.
  for (std::size_t i = 0; i < trace.steps.size(); ++i) {
    trace.steps[i](ws);
    if (i + 1 == trace.steps.size())
      ws.close_all();
    else if (table::Table* t = ws.current())
      t->commit();
    acknowledged(static_cast<int>(i + 1));
  }
}

namespace {

using table::Table;
using table::Workspace;

// 37 shares no factor with 100, so up to 100 names are all different and come out of key order:
// n100, n137, n174, n111 and so on. Beyond 100 they repeat.
std::vector<std::string> names(int n, bool memo) {
  std::vector<std::string> rows;
  for (int i = 0; i < n; ++i) {
    std::string name = "n" + std::to_string(100 + (i * 37) % 100);
    rows.push_back(memo ? name + "=memo of " + name : name);
  }
  return rows;
}

// Throwing ends the run before run_steps can acknowledge the refused change.
void must(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

StepFn append(std::string name, std::string memo = {}) {
  return [name, memo](Workspace& ws) {
    Table& t = *ws.current();
    must(t.append_blank(), "append refused");
    must(t.put("NAME", Value::character(name)).ok(), "put NAME");
    // An empty memo leaves NOTE alone, which lets the same step work on a table without that
    // field.
    if (!memo.empty()) must(t.put("NOTE", Value::character(memo)).ok(), "put NOTE");
  };
}

// Record numbers count from 1 and are looked up when the step runs, so after a pack they mean the
// renumbered records.
StepFn on_record(std::uint32_t recno, std::function<void(Table&)> change) {
  return [recno, change](Workspace& ws) {
    Table& t = *ws.current();
    t.go_to(recno);
    change(t);
  };
}

StepFn put(std::uint32_t recno, std::string field, std::string text) {
  return on_record(
      recno, [field, text](Table& t) { must(t.put(field, Value::character(text)).ok(), "put"); });
}

StepFn erase(std::uint32_t recno) {
  return on_record(recno, [](Table& t) { t.delete_record(); });
}

StepFn pack() {
  return [](Workspace& ws) { ws.current()->pack(); };
}

// The changes as one batch (one lock, one commit at its end).
StepFn batch(std::vector<StepFn> changes) {
  // To run_steps the whole batch is one step, so a kill inside it must leave either none of its
  // changes or all of them.
  return [changes](Workspace& ws) {
    Table::Batch b(*ws.current());
    for (const StepFn& change : changes) change(ws);
    b.commit();
  };
}

}  // namespace

// The tests pick a trace by its position, so inserting one renumbers the tests after it.
std::vector<Trace> engine_traces() {
  const std::string long_memo(1500, 'm');
  return {
      {"append, plain", false, false, names(3, false), {append("a1"), append("a2"), append("a3")}},
      {"append with memo",
       true,
       false,
       names(3, true),
       {append("m1", "first memo"), append("m2", long_memo)}},
      // Enough keys that the appends split a page of the index.
      {"append with an index kept",
       true,
       true,
       names(60, true),
       {append("k1", "k"), append("a0"), append("zz", "z"), append("n150")}},
      {"field replace",
       false,
       true,
       names(60, false),
       {put(2, "NAME", "zzz"), put(5, "NAME", "a"), put(7, "NAME", "n107")}},
      {"memo replace",
       true,
       false,
       names(4, true),
       {put(1, "NOTE", long_memo), put(2, "NOTE", "short"), put(1, "NOTE", "")}},
      {"delete mark",
       false,
       true,
       names(5, false),
       {erase(2), erase(4), on_record(2, [](Table& t) { t.recall(); })}},
      {"pack with memo and index", true, true, names(12, true), {erase(2), erase(7), pack()}},
      {"reindex", false, true, names(60, false), {[](Workspace& ws) { ws.current()->reindex(); }}},
      {"a batch of deletions, then one of recalls",
       false,
       true,
       names(12, false),
       {batch({erase(2), erase(3), erase(5), erase(8), erase(11)}),
        batch({on_record(3, [](Table& t) { t.recall(); }), erase(12),
               on_record(8, [](Table& t) { t.recall(); })})}},
      {"batches of appends with memo and index",
       true,
       true,
       names(30, true),
       {batch({append("b1", "one"), append("a1"), append("z1", long_memo), append("m1", "m")}),
        batch({append("b2"), append("c2", "two")})}},
  };
}

std::vector<Trace> long_traces() {
  std::vector<Trace> out;
  Trace appends{"forty appends with memo and index", true, true, names(40, true), {}};
  // The names p0, p7, p14 ... are all different and reach the index out of order; every third
  // append carries a memo of 600 characters or more.
  for (int i = 0; i < 40; ++i)
    appends.steps.push_back(
        append("p" + std::to_string(i * 7 % 40), i % 3 == 0 ? std::string(600 + i, 'q') : "note"));
  out.push_back(appends);
  Trace edits{"thirty key and memo changes", true, true, names(50, true), {}};
  // Even steps change a key, odd ones a memo: i = 1 gives record 8 a memo of 100 characters, i = 2
  // renames record 27.
  for (std::uint32_t i = 0; i < 30; ++i)
    edits.steps.push_back(i % 2 == 0 ? put(1 + i * 13 % 50, "NAME", "e" + std::to_string(i))
                                     : put(1 + i * 7 % 50, "NOTE", std::string(100 * i, 'e')));
  out.push_back(edits);
  Trace mixed{"deletes, a pack and more appends", true, true, names(30, true), {}};
  // Four of 30 records go, so the pack leaves 26 and the first append after it becomes record 27.
  for (std::uint32_t r : {3u, 9u, 10u, 22u}) mixed.steps.push_back(erase(r));
  mixed.steps.push_back(pack());
  for (int i = 0; i < 10; ++i) mixed.steps.push_back(append("after" + std::to_string(i), "x"));
  out.push_back(mixed);
  Trace marks{
      "marks, recalls and long memos on a hundred records", true, true, names(100, true), {}};
  for (std::uint32_t i = 0; i < 40; ++i) {
    // 31 shares no factor with 100, so the 40 steps touch 40 different records: 1, 32, 63, 94, 25
    // and so on.
    const std::uint32_t r = 1 + i * 31 % 100;
    if (i % 4 == 0) marks.steps.push_back(erase(r));
    if (i % 4 == 1) marks.steps.push_back(on_record(r, [](Table& t) { t.recall(); }));
    if (i % 4 == 2) marks.steps.push_back(put(r, "NOTE", std::string(700 + i * 40, 'l')));
    if (i % 4 == 3) marks.steps.push_back(put(r, "NAME", "m" + std::to_string(i)));
  }
  out.push_back(marks);
  return out;
}

void tally(const std::string& figure, long long amount) {
  const char* file = std::getenv("VORTEL_RELIABILITY_FIGURES");
  if (file == nullptr || *file == '\0') return;
  // Append mode keeps the lines of earlier calls and of other test processes, so one figure can
  // stand on several lines.
  std::ofstream out(file, std::ios::app);
  out << figure << '\t' << amount << '\n';
}

}  // namespace vortel::reliability
