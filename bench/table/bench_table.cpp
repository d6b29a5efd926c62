// Table engine figures on a generated phone directory of 100,000 and 1,000,000 records:
// counts with the query builder's filter forms, building the "lname+fname" index, 10,000
// seeks, 100,000 appends without and with one index kept, and pack. Each step runs in a
// process of its own on a warm cache and reports its median time, records per second and
// peak memory; where the sqlite3 program is installed it does the same work on the same
// rows, and the report gives the ratio. Reports, never fails.
//
//   bench_table [--records 100000,1000000] [--reps 5] [--dir DIR] [--no-sqlite] [--keep]
//   bench_table --prepare --records N --dir DIR
//
// --prepare only writes the table, its "lname+fname" index names.ntx and the same rows in
// sqlite3's people.db (indexed on lname, fname) into DIR/N, for bench/compare.sh.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/table/phone_table.h"
#include "bench/table/sqlite_peer.h"
#include "bench/table/step_runner.h"
#include "platform/files/env.h"
#include "platform/table/workspace.h"

namespace {

using namespace vortel;
using namespace vortel::bench;
using Clock = std::chrono::steady_clock;

// A row is made from its seed and number alone and never kept: generate(), seek(), append() and
// the sqlite3 side each make it anew and rely on getting the same one. The second seed sets the
// appended rows apart from those of the table.
constexpr std::uint64_t kTableSeed = 1;
constexpr std::uint64_t kAppendSeed = 2;
constexpr int kSeeks = 10000;
constexpr int kAppends = 100000;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The defaults are those of a full run. parse() keeps `reps` at 1 or more and sets `keep` along
// with `prepare`.
struct Options {
  std::vector<std::uint64_t> sizes{100000, 1000000};
  int reps = 5;
  std::string dir;
  bool sqlite = true;
  bool keep = false;
  bool prepare = false;
};

// One line of the report.
struct Line {
  // Takes our own measurement at once, as each step here runs ours first. The sqlite3 figures are
  // filled in afterwards, and stay empty when there is no comparison.
  Line(std::string s, Measured m, std::optional<double> goal = std::nullopt)
      : step(std::move(s)), ours(std::move(m)), goal_ms(goal) {}

  std::string step;
  std::optional<Measured> ours;
  std::optional<double> goal_ms;
  std::optional<double> sqlite_ms;
  double sqlite_mb = 0;
};

void print_heading() {
  std::printf("%-58s %10s %12s %8s %9s %10s %8s %8s\n", "step", "ms", "per second", "peak MB",
              "goal ms", "sqlite ms", "sqlt MB", "ratio");
}

std::string rate(double items, double ms) {
  // A time of zero would divide by zero, so a dash takes the place of the rate.
  if (ms <= 0) return "-";
  // Items over seconds: 100,000 records in 25 ms are 4,000,000 per second, printed as "4.00 M".
  const double per_s = items / (ms / 1000.0);
  char buf[32];
  if (per_s >= 1e6)
    std::snprintf(buf, sizeof buf, "%.2f M", per_s / 1e6);
  else if (per_s >= 1e3)
    std::snprintf(buf, sizeof buf, "%.1f k", per_s / 1e3);
  else
    std::snprintf(buf, sizeof buf, "%.0f", per_s);
  return buf;
}

void print_line(const Line& l) {
  // What stays empty still takes up its column's width, so lines without a goal or a comparison
  // keep the table straight.
  char goal[32] = "", sq[32] = "", sqmb[32] = "", ratio[32] = "";
  if (l.goal_ms) std::snprintf(goal, sizeof goal, "<= %.0f", *l.goal_ms);
  if (l.sqlite_ms) {
    std::snprintf(sq, sizeof sq, "%.1f", *l.sqlite_ms);
    std::snprintf(sqmb, sizeof sqmb, "%.1f", l.sqlite_mb);
  }
  // A step that failed gives its error in place of the figures, and the report goes on with the
  // next one.
  if (!l.ours || !l.ours->ok) {
    std::printf("%-58s failed: %s\n", l.step.c_str(), l.ours ? l.ours->error.c_str() : "not run");
    return;
  }
  const StepResult& r = l.ours->result;
  if (l.sqlite_ms && *l.sqlite_ms > 0)
    std::snprintf(ratio, sizeof ratio, "%.2f", r.ms / *l.sqlite_ms);
  const char* verdict = "";
  // The verdict goes by the unrounded time: 25.04 ms against a goal of 25 prints as 25.0 and is
  // still missed.
  if (l.goal_ms) verdict = r.ms <= *l.goal_ms ? "  met" : "  MISSED";
  std::printf("%-58s %10.1f %12s %8.1f %9s %10s %8s %8s%s\n", l.step.c_str(), r.ms,
              rate(r.items, r.ms).c_str(), l.ours->peak_mb, goal, sq, sqmb, ratio, verdict);
  if (!r.note.empty()) std::printf("%-58s %s\n", "", r.note.c_str());
  // Steps can take long, so each line is pushed out as soon as it is known, even when the output
  // goes to a file.
  std::fflush(stdout);
}

void copy_file(const std::string& from, const std::string& to) {
  // Overwrites because the repetitions copy to the same name again and again. A failure throws,
  // which ends the step.
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

std::uint64_t file_size(const std::string& path) {
  // The error code form does not throw: a missing file counts as 0 bytes, enough for figures that
  // are just printed.
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : n;
}

// The benchmark of one table size in its folder.
class Run {
 public:
  Run(const Options& options, std::uint64_t records, std::string dir)
      : options_(options), n_(records), dir_(std::move(dir)) {}

  // The files bench/compare.sh works on.
  void prepare() {
    // Called straight in this process and not through run_isolated(), as nothing is measured here;
    // an exception reaches main(), which ends with status 2.
    generate();
    {
      table::TableSettings settings;
      table::Workspace ws(files::Env::posix(), settings);
      if (!ws.use(path("people"))) throw std::runtime_error("cannot open");
      ws.current()->index_on("lname+fname", path("names"));
      ws.close_all();
    }
    // Without sqlite3 the table and its index are still written, and only people.db is left out.
    if (!load_sqlite()) return;
    peer().run("CREATE INDEX ix ON people(lname, fname);\nANALYZE;\n");
  }

  // The order of the steps matters, as they hand files on. generate() writes the table and the CSV
  // files that load_sqlite() reads; build_index() leaves names.ntx for seek() and the indexed
  // append; the sqlite3 index ix made in the index step serves the seeks that follow.
  void all() {
    std::printf("\n%llu records\n", static_cast<unsigned long long>(n_));
    Line gen{"write the table (appends with memos)", run_isolated([&] { return generate(); })};
    // Every later step works on the generated table, so without it there is nothing more to
    // measure for this size.
    if (!gen.ours->ok) {
      print_line(gen);
      return;
    }
    std::printf("  people.dbf %.1f MB, people.dbt %.1f MB\n", file_size(path("people.dbf")) / 1e6,
                file_size(path("people.dbt")) / 1e6);
    // The database is loaded only if the comparison is wanted. A false result switches off the
    // sqlite3 part of every step below.
    const bool sqlite = options_.sqlite && load_sqlite();
    print_heading();
    print_line(gen);
    const bool million = n_ == 1000000;
    // The goals are set for a million records. Other sizes get no goal, and so no verdict.
    auto goal = [&](double ms) { return million ? std::optional<double>(ms) : std::nullopt; };

    // A filter and its SQL must select the same rows for the ratio to mean anything. The desk's =
    // compares as far as the right side goes, so CITY = 'BOST' turns into a comparison of the
    // first 4 characters in SQL.
    struct Query {
      const char* filter;
      const char* sql;
      std::optional<double> goal;
    } queries[] = {
        {"CITY = 'BOST' .AND. AGE > 30", "substr(city,1,4)='BOST' AND age>30", goal(25)},
        {"AT(\"ANN\", FNAME) > 0", "instr(fname,'ANN')>0", goal(60)},
        {"SOUNDEX(LNAME) = SOUNDEX('SMITH')", "soundex(lname)=soundex('SMITH')", goal(140)},
        {"AGE > 30 .AND. (CITY = 'BOSTON' .OR. CITY = 'SALEM') .AND. ACTIVE",
         "age>30 AND (substr(city,1,6)='BOSTON' OR substr(city,1,5)='SALEM') AND active<>0",
         std::nullopt},
    };
    for (const Query& q : queries) {
      Line l{std::string("count ") + q.filter, run_isolated([&] { return count(q.filter); }),
             q.goal};
      if (sqlite)
        l.sqlite_ms =
            peer().time_statement(std::string("SELECT count(*) FROM people WHERE ") + q.sql + ";",
                                  options_.reps, {}, {}, &l.sqlite_mb);
      print_line(l);
    }

    Line index{"index on lname+fname", run_isolated([&] { return build_index(); }), goal(400)};
    // An index named ix can't be created while there is one, so it is dropped for the statement to
    // run again. The last one made stays in the database.
    if (sqlite)
      index.sqlite_ms = peer().time_statement("CREATE INDEX ix ON people(lname, fname);", reps(3),
                                              "DROP INDEX IF EXISTS ix;", {}, &index.sqlite_mb);
    print_line(index);

    Line seeks{"10,000 seeks on lname+fname", run_isolated([&] { return seek(); }), goal(30)};
    if (sqlite) {
      // The statement reads its keys from table k, which has to be filled first and stays out of
      // the time.
      write_sqlite_keys();
      // Summing the row numbers makes sqlite3 look up every key. Sorting by rowid last and taking
      // one row settles on the earliest of several people with the same name.
      seeks.sqlite_ms = peer().time_statement(
          "SELECT sum((SELECT p.rowid FROM people p WHERE p.lname = k.lname AND "
          "p.fname = k.fname ORDER BY p.lname, p.fname, p.rowid LIMIT 1)) FROM k;",
          options_.reps, {}, {}, &seeks.sqlite_mb);
    }
    print_line(seeks);

    // The plain append comes first; the indexed one also needs the names.ntx left by the index
    // step.
    for (const bool indexed : {false, true}) {
      Line l{indexed ? "100,000 appends, one index kept" : "100,000 appends",
             run_isolated([&] { return append(indexed); }), goal(indexed ? 500 : 70)};
      if (sqlite) l.sqlite_ms = sqlite_append(indexed, &l.sqlite_mb);
      print_line(l);
    }

    Line pack{"pack (one record in ten deleted)", run_isolated([&] { return pack_table(); })};
    if (sqlite) pack.sqlite_ms = sqlite_pack(&pack.sqlite_mb);
    print_line(pack);
  }

 private:
  std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }
  // Caps the slow steps: with --reps 5, reps(3) gives 3, and with --reps 2 it gives 2.
  int reps(int at_most) const { return std::min(options_.reps, at_most); }
  SqlitePeer peer() const { return SqlitePeer(path("people.db")); }

  // --- ours -------------------------------------------------------------------------

  StepResult generate() {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    // The time covers creating the table, all appends and closing it. The CSV files are written
    // after the clock has been read.
    const Clock::time_point start = Clock::now();
    if (!ws.create(path("people"), phone_fields())) throw std::runtime_error("cannot create");
    table::Table& t = *ws.current();
    for (std::uint64_t i = 0; i < n_; ++i) {
      // The blank record becomes the current one, and put_row() then fills it in, so the two calls
      // belong together in this order.
      if (!t.append_blank()) throw std::runtime_error("append refused");
      put_row(t, phone_row(kTableSeed, i));
    }
    // Closed before the time is taken, so that work left until closing is counted.
    ws.close_all();
    const double ms = ms_since(start);
    // The same rows for sqlite3, and the rows the append steps add.
    std::ofstream csv(path("people.csv"));
    for (std::uint64_t i = 0; i < n_; ++i) csv << csv_line(phone_row(kTableSeed, i));
    // These are the rows append() adds to our own table, from the same seed and in the same
    // number, so both sides append the same data.
    std::ofstream more(path("append.csv"));
    for (int i = 0; i < kAppends; ++i) more << csv_line(phone_row(kAppendSeed, i));
    return {ms, static_cast<double>(n_), {}};
  }

  StepResult count(const char* filter) {
    table::TableSettings settings;
    settings.deleted = true;  // as the desk runs
    table::Workspace ws(files::Env::posix(), settings);
    if (!ws.use(path("people"))) throw std::runtime_error("cannot open");
    table::Table& t = *ws.current();
    // This untimed count also gives the answer that the timed ones are held against.
    const std::uint64_t found = t.count(filter);  // warms the cache
    std::vector<double> times;
    for (int i = 0; i < options_.reps; ++i) {
      const Clock::time_point start = Clock::now();
      // A count that differs throws, so the step is reported as failed and never with a time for a
      // wrong result.
      if (t.count(filter) != found) throw std::runtime_error("counts differ");
      times.push_back(ms_since(start));
    }
    return {median(times), static_cast<double>(n_), std::to_string(found) + " records match"};
  }

  StepResult build_index() {
    table::TableSettings settings;
    table::Workspace ws(files::Env::posix(), settings);
    if (!ws.use(path("people"))) throw std::runtime_error("cannot open");
    table::Table& t = *ws.current();
    // Builds the same file as the timed rounds do, so each of them replaces an index that is
    // already there.
    t.index_on("lname+fname", path("names"));  // warms the cache
    std::vector<double> times;
    for (int i = 0; i < reps(3); ++i) {
      const Clock::time_point start = Clock::now();
      t.index_on("lname+fname", path("names"));
      times.push_back(ms_since(start));
    }
    // Closing is left out of the time here. names.ntx stays in the folder for the seek and append
    // steps.
    ws.close_all();
    return {median(times), static_cast<double>(n_), {}};
  }

  std::vector<std::uint64_t> seek_rows() const {
    std::vector<std::uint64_t> rows;
    // Steps of 7919, taken round the end of the table, scatter the seeks: with 100,000 rows, i =
    // 12 gives row 95,028 and i = 13 gives 102,947 - 100,000 = 2,947. 7919 is prime and does not
    // divide 100,000 or 1,000,000, so no row comes twice at those sizes. write_sqlite_keys() uses
    // the same list.
    for (int i = 0; i < kSeeks; ++i) rows.push_back((static_cast<std::uint64_t>(i) * 7919) % n_);
    return rows;
  }

  StepResult seek() {
    table::TableSettings settings;
    settings.deleted = true;
    table::Workspace ws(files::Env::posix(), settings);
    const std::vector<std::string> index{path("names")};
    if (!ws.use(path("people"), index)) throw std::runtime_error("cannot open");
    table::Table& t = *ws.current();
    // The keys are made beforehand, so the timed loop holds seeks and nothing of the work of
    // generating names.
    std::vector<Value> keys;
    for (std::uint64_t row : seek_rows())
      keys.push_back(Value::character(name_key(phone_row(kTableSeed, row))));
    int found = 0;
    // The keys found are counted in this untimed round; the timed ones drop the answers.
    for (const Value& k : keys) found += t.seek(k) ? 1 : 0;  // warms the cache
    std::vector<double> times;
    for (int i = 0; i < options_.reps; ++i) {
      const Clock::time_point start = Clock::now();
      for (const Value& k : keys) t.seek(k);
      times.push_back(ms_since(start));
    }
    return {median(times), kSeeks, std::to_string(found) + " of 10,000 keys found"};
  }

  StepResult append(bool indexed) {
    std::vector<PhoneRow> rows;
    // Made once and kept in memory, so that generating rows is not timed as appending.
    for (int i = 0; i < kAppends; ++i) rows.push_back(phone_row(kAppendSeed, i));
    std::vector<double> times;
    for (int i = 0; i < reps(3); ++i) {
      // Each repetition starts from a fresh copy. Appending to the same table again would measure
      // a larger one each time: 100,000 records would be 200,000 in the second round.
      copy_file(path("people.dbf"), path("grow.dbf"));
      copy_file(path("people.dbt"), path("grow.dbt"));
      std::vector<std::string> index;
      // Opening the table with an index in the list is what makes the appends keep it up to date;
      // with an empty list the same loop measures the table alone.
      if (indexed) {
        copy_file(path("names.ntx"), path("grow.ntx"));
        index.push_back(path("grow"));
      }
      table::TableSettings settings;
      table::Workspace ws(files::Env::posix(), settings);
      if (!ws.use(path("grow"), index)) throw std::runtime_error("cannot open");
      table::Table& t = *ws.current();
      const Clock::time_point start = Clock::now();
      for (const PhoneRow& r : rows) {
        if (!t.append_blank()) throw std::runtime_error("append refused");
        put_row(t, r, false);
      }
      // Closing is timed with the appends, as the note printed with this step says.
      ws.close_all();
      times.push_back(ms_since(start));
    }
    return {median(times), kAppends, "C, N, D and L fields, written through on close"};
  }

  StepResult pack_table() {
    {
      copy_file(path("people.dbf"), path("packsrc.dbf"));
      copy_file(path("people.dbt"), path("packsrc.dbt"));
      table::TableSettings settings;
      table::Workspace ws(files::Env::posix(), settings);
      if (!ws.use(path("packsrc"))) throw std::runtime_error("cannot open");
      table::Table& t = *ws.current();
      // Record numbers start at 1, so this marks 10, 20, 30 and so on: of 100,000 records 10,000
      // are marked and pack() should keep 90,000. sqlite_pack() picks the same rows by rowid.
      for (std::uint64_t r = 10; r <= n_; r += 10) {
        t.go_to(static_cast<std::uint32_t>(r));
        t.delete_record();
      }
      // The marks have to be in the file before the copies below are made from it.
      ws.close_all();
    }
    std::vector<double> times;
    std::uint32_t kept = 0;
    for (int i = 0; i < reps(3); ++i) {
      // pack() takes the marked records out for good, so every repetition needs the marked table
      // again.
      copy_file(path("packsrc.dbf"), path("packed.dbf"));
      copy_file(path("packsrc.dbt"), path("packed.dbt"));
      table::TableSettings settings;
      table::Workspace ws(files::Env::posix(), settings);
      if (!ws.use(path("packed"))) throw std::runtime_error("cannot open");
      const Clock::time_point start = Clock::now();
      ws.current()->pack();
      // Read before closing, after which there is no current table to ask.
      kept = ws.current()->reccount();
      ws.close_all();
      times.push_back(ms_since(start));
    }
    return {median(times), static_cast<double>(n_), std::to_string(kept) + " records kept"};
  }

  // --- sqlite3 ----------------------------------------------------------------------

  static constexpr const char* kColumns =
      "(fname TEXT, lname TEXT, city TEXT, age INTEGER, born TEXT, active INTEGER, "
      "notes TEXT, deleted INTEGER)";

  bool load_sqlite() {
    if (!SqlitePeer::available()) {
      std::printf("  sqlite3 is not installed: no comparison\n");
      return false;
    }
    // A folder kept from an earlier run may still hold a database, and CREATE TABLE would fail on
    // its tables.
    std::remove(path("people.db").c_str());
    const Clock::time_point start = Clock::now();
    // Both tables exist before the import, so sqlite3 takes every CSV line as data, and the files
    // have no heading line. They share their columns so that the append step can copy staging into
    // people with SELECT *.
    peer().run(std::string("CREATE TABLE people") + kColumns + ";\nCREATE TABLE staging" +
               kColumns + ";\n.import --csv " + path("people.csv") + " people\n.import --csv " +
               path("append.csv") + " staging\n");
    std::printf("  sqlite3: %s loaded in %.0f ms, %.1f MB\n", path("people.db").c_str(),
                ms_since(start), file_size(path("people.db")) / 1e6);
    return true;
  }

  void write_sqlite_keys() {
    std::string script = "DROP TABLE IF EXISTS k;\nCREATE TABLE k(lname TEXT, fname TEXT);\n";
    const std::vector<std::uint64_t> rows = seek_rows();
    // 500 keys go into one INSERT, so 10,000 keys make 20 statements and none of them gets very
    // long.
    for (std::size_t i = 0; i < rows.size(); i += 500) {
      script += "INSERT INTO k VALUES ";
      for (std::size_t j = i; j < std::min(rows.size(), i + 500); ++j) {
        const PhoneRow r = phone_row(kTableSeed, rows[j]);
        // Every row but the first of a statement has a comma in front, so no comma is left over at
        // the end.
        script += (j > i ? ",('" : "('") + r.lname + "','" + r.fname + "')";
      }
      script += ";\n";
    }
    peer().run(script);
  }

  // Sums the timed statements of each repetition, a fresh copy of the database each time.
  double sqlite_reps(const std::string& source, const std::string& before, const std::string& timed,
                     double* peak_mb) {
    std::vector<double> times;
    for (int i = 0; i < reps(3); ++i) {
      copy_file(source, path("copy.db"));
      // `before` runs ahead of .timer on, so preparing the copy is not among the times summed
      // below.
      const SqliteRun r =
          SqlitePeer(path("copy.db")).run(before + "\n.timer on\n" + timed + "\n.timer off\n");
      double sum = 0;
      for (double ms : r.statement_ms) sum += ms;
      times.push_back(sum);
      *peak_mb = std::max(*peak_mb, r.peak_mb);
    }
    // The median is taken over whole repetitions, not over single statements, to match how our own
    // steps are timed. The peak is the highest of all repetitions.
    return median(times);
  }

  double sqlite_append(bool indexed, double* peak_mb) {
    // Our appends are not synced to disk on close, so sqlite's are not either.
    return sqlite_reps(path("people.db"),
                       std::string("PRAGMA synchronous=OFF;\n") +
                           (indexed ? "CREATE INDEX IF NOT EXISTS ix ON people(lname, fname);"
                                    : "DROP INDEX IF EXISTS ix;"),
                       "BEGIN;\nINSERT INTO people SELECT * FROM staging;\nCOMMIT;", peak_mb);
  }

  double sqlite_pack(double* peak_mb) {
    // The marked database is made once, and sqlite_reps() copies it for each repetition, the way
    // pack_table() uses packsrc.
    copy_file(path("people.db"), path("packsrc.db"));
    // The index and the other tables go first, so that the timed VACUUM rewrites the people table
    // alone. The VACUUM here clears their space out before the clock runs.
    SqlitePeer(path("packsrc.db"))
        .run(
            "DROP INDEX IF EXISTS ix;\nDROP TABLE IF EXISTS k;\nDROP TABLE staging;\n"
            "UPDATE people SET deleted = 1 WHERE rowid % 10 = 0;\nVACUUM;\n");
    // Deleting the marked rows and closing the gaps together do what pack() does in one call, so
    // the two times are added.
    return sqlite_reps(path("packsrc.db"), {}, "DELETE FROM people WHERE deleted <> 0;\nVACUUM;",
                       peak_mb);
  }

  // Held by reference, so the options must outlive the Run; main() keeps them until it ends.
  const Options& options_;
  std::uint64_t n_;
  std::string dir_;
};

// Returns nothing after printing the usage text for an unknown argument. A missing value, or one
// that is not a number, throws. main() turns both into status 2.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i on to the value it returns, so the loop does not take that value for an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--records") {
      o.sizes.clear();
      std::string list = value();
      // "100000,1000000" is 14 characters long: the first comma is at 6, the next piece starts at
      // 7 and ends at 14, and start = 15 ends the loop. An empty piece, as after a trailing comma,
      // makes std::stoull throw.
      for (std::size_t start = 0; start <= list.size();) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        o.sizes.push_back(std::stoull(list.substr(start, comma - start)));
        start = comma + 1;
      }
    } else if (a == "--reps") {
      // At least one repetition, so that there is a time to take the median of.
      o.reps = std::max(1, std::stoi(value()));
    } else if (a == "--dir") {
      o.dir = value();
    } else if (a == "--no-sqlite") {
      o.sqlite = false;
    } else if (a == "--keep") {
      o.keep = true;
    } else if (a == "--prepare") {
      // The prepared files are there to be used afterwards, so --prepare implies --keep.
      o.prepare = o.keep = true;
    } else {
      std::fprintf(stderr,
                   "usage: bench_table [--records N,N...] [--reps N] [--dir DIR] [--no-sqlite] "
                   "[--keep]\n       bench_table --prepare --records N --dir DIR\n");
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> options;
  try {
    options = parse(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_table: %s\n", e.what());
    return 2;
  }
  if (!options) return 2;
  std::string base = options->dir;
  if (options->prepare) {
    // The caller has to know where the files are, so a temporary folder will not do here.
    if (base.empty()) {
      std::fprintf(stderr, "bench_table: --prepare needs --dir\n");
      return 2;
    }
    try {
      for (std::uint64_t n : options->sizes) {
        const std::string dir = base + "/" + std::to_string(n);
        // Makes missing parent folders too, and is content with a folder that is already there.
        std::filesystem::create_directories(dir);
        Run(*options, n, dir).prepare();
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_table: %s\n", e.what());
      return 2;
    }
    return 0;
  }
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the folder would be made in the root directory.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vortel-bench-XXXXXX";
    // mkdtemp() puts the chosen name in place of the X's inside the string itself, which then
    // becomes the base folder.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      return 2;
    }
    base = pattern;
  }
  std::printf(
      "Table engine benchmarks in %s: warm cache, median of %d runs (3 for index, "
      "appends and pack); peak MB is the step's process's maximum resident set; ratio "
      "is our time over sqlite3's.\n",
      base.c_str(), options->reps);
  for (std::uint64_t n : options->sizes) {
    const std::string dir = base + "/" + std::to_string(n);
    std::filesystem::create_directories(dir);
    Run(*options, n, dir).all();
    // Cleared after each size, so the disk need not hold the files of all sizes at once.
    if (!options->keep) std::filesystem::remove_all(dir);
  }
  // The base folder is removed only if it was made here. One given with --dir belongs to the
  // caller and stays.
  if (!options->keep && options->dir.empty()) std::filesystem::remove_all(base);
  return 0;
}
