// Bulk changes of the calendar on an appointment table kept in date order by its index:
// deleting a range of 10,219 appointments (each record locked and marked, as the F4
// deletion does) and adding a daily series of 1,825 appointments (each appended, committed
// and unlocked, as the recurring series does), each one record at a time and as one
// batch. Reports the time, and the syncs, file creations and locks each run made (through
// a counting file system layer). Reports, never fails.
//
//   bench_batch [--dir DIR] [--records 50000]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/counting_env.h"
#include "platform/core/date.h"
#include "platform/files/env.h"
#include "platform/table/workspace.h"

namespace {

using namespace vortel;
using Clock = std::chrono::steady_clock;

using Counts = bench::FileCounts;
using bench::CountingEnv;

const std::vector<table::FieldSpec> kFields = {
    {"DATE", 'D', 8, 0}, {"TIME", 'C', 5, 0}, {"BRIEF", 'C', 30, 0}, {"NOTES", 'M', 10, 0}};

// `records` appointments, about seven a day from 2020-01-01 on, with the index appt.ntx
// on DTOS(DATE)+TIME.
void make_appointments(const std::string& dir, int records) {
  table::TableSettings settings;
  table::Workspace ws(files::Env::posix(), settings);
  ws.set_directory(dir);
  if (!ws.create("appt", kFields)) std::exit(2);
  table::Table& t = *ws.current();
  const Date start = *Date::from_ymd(2020, 1, 1);
  for (int i = 0; i < records; ++i) {
    t.append_blank();
    (void)t.put("DATE", Value::date(start.plus_days(i / 7)));
    (void)t.put("TIME", Value::character(std::to_string(8 + i % 7) + ":00"));
    (void)t.put("BRIEF", Value::character("appointment " + std::to_string(i)));
  }
  t.index_on("DTOS(DATE)+TIME", "appt");
  ws.close_all();
}

struct Run {
  double ms;
  Counts counts;
  std::uint32_t changed;
};

// Deletes the appointments from `from` on for `days` days, as the desk's range deletion.
Run delete_range(const std::string& dir, Date from, int days, bool batched) {
  CountingEnv env(files::Env::posix());
  table::TableSettings settings;
  table::Workspace ws(env, settings);
  ws.set_directory(dir);
  const std::vector<std::string> idx{"appt"};
  ws.use("appt", idx);
  table::Table& t = *ws.current();
  settings.softseek = true;
  t.seek(Value::character(dtos(from)));
  const Counts before = env.counts;
  const auto start = Clock::now();
  std::uint32_t n = 0;
  {
    std::optional<table::Table::Batch> batch;
    if (batched) batch.emplace(t);
    const Date last = from.plus_days(days - 1);
    while (!t.eof() && t.get("DATE").as_date() <= last) {
      if (!t.rlock()) break;
      t.delete_record();
      ++n;
      t.skip(1);
    }
    t.unlock();
    if (batch) batch->commit();
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const Counts c = env.counts.since(before);
  ws.close_all();
  return {ms, c, n};
}

// Adds a daily series of `days` appointments, as the desk's recurring series.
Run add_series(const std::string& dir, Date from, int days, bool batched) {
  CountingEnv env(files::Env::posix());
  table::TableSettings settings;
  table::Workspace ws(env, settings);
  ws.set_directory(dir);
  const std::vector<std::string> idx{"appt"};
  ws.use("appt", idx);
  table::Table& t = *ws.current();
  const Counts before = env.counts;
  const auto start = Clock::now();
  {
    std::optional<table::Table::Batch> batch;
    if (batched) batch.emplace(t);
    for (int i = 0; i < days; ++i) {
      t.append_blank();
      (void)t.put("DATE", Value::date(from.plus_days(i)));
      (void)t.put("TIME", Value::character("07:30"));
      (void)t.put("BRIEF", Value::character("daily series"));
      t.commit();
      t.unlock();
    }
    if (batch) batch->commit();
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const Counts c = env.counts.since(before);
  ws.close_all();
  return {ms, c, static_cast<std::uint32_t>(days)};
}

void report(const char* step, const Run& r) {
  std::printf("%-44s %8u %9.1f %7ld %8ld %9ld %7ld %8ld\n", step, r.changed, r.ms, r.counts.syncs,
              r.counts.dir_syncs, r.counts.creations, r.counts.locks, r.counts.writes);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  int records = 50000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--dir") dir = argv[i + 1];
    if (a == "--records") records = std::atoi(argv[i + 1]);
  }
  const bool own_dir = dir.empty();
  if (own_dir) {
    char tmpl[] = "/tmp/bench_batch_XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return 2;
    dir = tmpl;
  }
  std::filesystem::create_directories(dir);
  std::printf("%-44s %8s %9s %7s %8s %9s %7s %8s\n", "step", "records", "ms", "syncs", "dir syncs",
              "creations", "locks", "writes");
  const Date from = *Date::from_ymd(2021, 3, 1);
  constexpr int kRangeDays = 1460;  // 10,220 appointments at seven a day
  for (bool batched : {false, true}) {
    const std::string sub = dir + (batched ? "/batched" : "/each");
    std::filesystem::create_directories(sub);
    make_appointments(sub, records);
    report(batched ? "range deletion, one batch" : "range deletion, record by record",
           delete_range(sub, from, kRangeDays, batched));
    report(batched ? "daily series of 1,825, one batch" : "daily series of 1,825, one by one",
           add_series(sub, *Date::from_ymd(2030, 1, 1), 1825, batched));
  }
  if (own_dir) std::filesystem::remove_all(dir);
  return 0;
}
