#include "tests/reliability/fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/core/text.h"
#include "platform/table/table_error.h"

namespace vortel::reliability {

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
    const std::size_t eq = row.find('=');
    t.put("NAME", Value::character(row.substr(0, eq))).ignore();
    if (memo && eq != std::string::npos)
      t.put("NOTE", Value::character(row.substr(eq + 1))).ignore();
  }
  if (indexed) t.index_on("NAME", "t");
  ws.close_all();
}

Reopened reopen(files::Env& env, const std::string& dir, bool indexed) {
  Reopened r;
  table::TableSettings settings;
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
    r.opened = true;
    table::Table& t = *ws.current();
    r.warnings = t.warnings();
    r.problems = t.check();
    const bool memo = t.has_memo();
    for (std::uint32_t n = 1; n <= t.reccount(); ++n) {
      t.go_to(n);
      std::string row =
          std::string(t.deleted() ? "*" : "") + std::string(trim(t.get("NAME").text()));
      if (memo) row += "=" + t.get("NOTE").text();
      r.rows.push_back(row);
    }
    if (indexed) {  // the index walks every record once, in key order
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
      return name.size() > tail.size() &&
             name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (ends(".new") || ends(".intent") || ends(".changing")) out.push_back(e.name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void tally(const std::string& figure, long long amount) {
  const char* file = std::getenv("VORTEL_RELIABILITY_FIGURES");
  if (file == nullptr || *file == '\0') return;
  std::ofstream out(file, std::ios::app);
  out << figure << '\t' << amount << '\n';
}

}  // namespace vortel::reliability
