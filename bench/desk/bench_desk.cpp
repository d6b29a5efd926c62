// Figures for what a user waits on at the desk, on the headless terminal in a temporary
// directory: the listing of every record of a large table (LNAME, AGE, SALARY with the
// totals) to printer.txt and to a print command, with the time until the command has its
// first byte and the memory the listing took; the table browser on a filter that one
// record passes; and the memo editor's keys in one paragraph of 65,000 bytes, with the
// memory held once it has closed.
//   bench_desk [records] [paragraph bytes]
//   bench_desk --listing TABLE FIELD,FIELD...
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "datafiles/listing.h"
#include "platform/devices/clock.h"
#include "platform/devices/print_device.h"
#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "platform/term/headless_terminal.h"
#include "platform/ui/browser.h"
#include "platform/ui/memo_editor.h"
#include "shell/state.h"

namespace {

using Clock = std::chrono::steady_clock;
using vortel::runtime::Runtime;
namespace key = vortel::key;
namespace vars = vortel::shell::vars;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident and peak resident memory in kB; reset_peak() starts a new peak (Linux).
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string word;
  while (in >> word)
    if (word == field) {
      long kb = 0;
      in >> kb;
      return kb;
    }
  return -1;
}
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct Desk {
  vortel::term::HeadlessTerminal* terminal = nullptr;
  std::unique_ptr<Runtime> rt;
};

Desk make_desk(const std::string& printer) {
  Desk d;
  auto terminal = std::make_unique<vortel::term::HeadlessTerminal>();
  d.terminal = terminal.get();
  vortel::runtime::Platform platform;
  platform.terminal = std::move(terminal);
  platform.clock = std::make_unique<vortel::devices::FixedClock>(2026, 12, 22, 36000.0);
  platform.print_device = vortel::devices::print_device_for(printer);
  d.rt = std::make_unique<Runtime>(std::move(platform));
  auto& v = d.rt->vars();
  v.set_public(vars::PHD, std::string("Bench listing"));
  v.set_public(vars::TITLE, std::string("Query a File"));
  v.set_public(vars::MFILTER, std::string(" "));
  return d;
}

void make_table(Runtime& rt, long records) {
  const std::vector<vortel::table::FieldSpec> fields{
      {"LNAME", 'C', 15, 0}, {"AGE", 'N', 3, 0}, {"SALARY", 'N', 9, 2}};
  rt.tables().select(1);
  if (!rt.tables().create("PEOPLE", fields)) std::abort();
  vortel::table::Table& t = rt.current_table();
  for (long i = 1; i <= records; ++i) {
    if (!t.append_blank()) std::abort();
    (void)t.put(0, vortel::Value::character("Name" + std::to_string(i % 9973)));
    (void)t.put(1, vortel::Value::number(static_cast<double>(18 + i % 60)));
    (void)t.put(2, vortel::Value::number(static_cast<double>(i % 100000) + 0.5, 2));
  }
  // One record in the middle alone has this name, for the sparse browse.
  t.go_to(static_cast<std::uint32_t>(records / 2 + 1));
  (void)t.put(0, vortel::Value::character("ZELDA"));
  t.commit();
  rt.tables().close_all();
}

void listing(const std::string& printer, const char* what, const char* watch) {
  Desk d = make_desk(printer);
  d.rt->tables().select(1);
  d.rt->use("PEOPLE");
  vortel::table::Table& t = d.rt->current_table();
  t.go_top();
  std::atomic<bool> done{false};
  std::atomic<double> first_byte{-1};
  const auto start = Clock::now();
  std::thread watcher;
  if (watch != nullptr)
    watcher = std::thread([&] {
      while (!done) {
        struct stat st {};
        if (::stat(watch, &st) == 0 && st.st_size > 0) {
          first_byte = ms_since(start);
          return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  reset_peak();
  const long before = status_kb("VmRSS:");
  vortel::datafiles::print_listing(
      *d.rt, {{"LNAME", 'C'}, {"AGE", 'N'}, {"SALARY", 'N'}});
  const double total = ms_since(start);
  done = true;
  if (watcher.joinable()) watcher.join();
  const long peak = status_kb("VmHWM:");
  std::printf("listing, %-40s %9.1f ms, memory +%6.1f MB", what, total,
              std::max(peak - before, 0L) / 1024.0);
  if (watch != nullptr) std::printf(", first byte at %7.1f ms", first_byte.load());
  std::printf("\n");
  d.rt->tables().close_all();
}

// The table browser on a filter that one record of the table passes: the first screen,
// then each kind of key, timed as the key's share of a browse that runs it ten times.
void sparse_browse() {
  Desk d = make_desk("");
  d.rt->set().table.deleted = true;
  d.rt->tables().select(1);
  d.rt->use("PEOPLE");
  vortel::table::Table& t = d.rt->current_table();
  t.set_filter("LNAME = 'ZELDA'");
  vortel::ui::BrowseSpec desc;
  desc.rect = {7, 0, 22, 79};
  desc.columns = {{"LNAME", "Name"}, {"AGE", "Age"}, {"SALARY", "Salary"}};
  auto run = [&](const std::vector<int>& keys) {
    t.go_top();
    std::vector<int> script = keys;
    script.push_back(key::kEsc);
    d.terminal->add_keys(script);
    const auto start = Clock::now();
    vortel::ui::browse(*d.rt, desc);
    return ms_since(start);
  };
  const double first = run({});
  std::printf("sparse browse (one record of the table): first screen %.1f ms", first);
  const struct {
    const char* name;
    int k;
  } kKeys[] = {{"Down", key::kDown},         {"Up", key::kUp},
               {"PgDn", key::kPgDn},         {"PgUp", key::kPgUp},
               {"Ctrl-PgUp", key::kCtrlPgUp}, {"Ctrl-PgDn", key::kCtrlPgDn}};
  for (const auto& k : kKeys) {
    const double ten = run(std::vector<int>(10, k.k));
    std::printf(", %s %.1f ms", k.name, std::max(ten - first, 0.0) / 10);
  }
  std::printf("\n");
  t.set_filter("");
  d.rt->tables().close_all();
}

void paragraph_keys(std::size_t bytes) {
  Desk d = make_desk("");
  std::string text;
  static const char* kWords[] = {"appointment", "the", "calendar", "of",  "phone",   "numbers",
                                 "and",         "a",   "query",    "for", "records", "notepad"};
  for (std::size_t w = 0; text.size() < bytes; ++w) {
    text += kWords[w % 12];
    text += ' ';
  }
  text += "\r\n";
  vortel::ui::MemoSpec desc;
  desc.window = {1, 1, 21, 78};
  desc.line_length = 78;
  // In the middle of the paragraph, as a text file holds it: one line ended by CR LF.
  desc.start_line = 1;
  desc.start_column = static_cast<int>(bytes / 2);
  const long before = status_kb("VmRSS:");
  d.terminal->add_keys({key::kCtrlW});
  auto start = Clock::now();
  (void)vortel::ui::edit_memo(*d.rt, text, desc);
  const double open_close = ms_since(start);

  // The first key alone, then a run of keys.
  d.terminal->add_keys({'x', key::kCtrlW});
  start = Clock::now();
  (void)vortel::ui::edit_memo(*d.rt, text, desc);
  const double first = ms_since(start) - open_close;
  std::vector<int> keys;
  for (int round = 0; round < 20; ++round) {
    for (char c : std::string("typed into a long paragraph ")) keys.push_back(c);
    for (int i = 0; i < 5; ++i) keys.push_back(key::kBackspace);
    keys.push_back(key::kDel);
    keys.push_back(key::kDown);
  }
  const int count = static_cast<int>(keys.size());
  keys.push_back(key::kCtrlW);
  d.terminal->add_keys(keys);
  start = Clock::now();
  const auto out = vortel::ui::edit_memo(*d.rt, text, desc);
  const double run = ms_since(start) - open_close;
  const long after = status_kb("VmRSS:");
  std::printf(
      "memo editor, one paragraph of %zu bytes: open+close %.1f ms, first key %.2f ms, %d keys "
      "%.3f ms/key, memory held after closing +%.1f MB (%zu bytes out)\n",
      bytes, open_close, first, count, run / count, (after - before) / 1024.0, out.text.size());
}

}  // namespace

// bench_desk --listing TABLE FIELD,FIELD...: the desk's listing of every record of a table
// in the current directory, to the printer VORTEL_PRINTER names (bench/compare.sh times it
// as a whole process against sqlite3 writing the same lines).
int list_table(const std::string& table, const std::string& names) {
  vortel::runtime::Platform platform;
  platform.terminal = std::make_unique<vortel::term::HeadlessTerminal>();
  platform.clock = std::make_unique<vortel::devices::FixedClock>(2026, 12, 22, 36000.0);
  Runtime rt(std::move(platform));
  rt.set().table.deleted = true;
  rt.vars().set_public(vars::PHD, std::string("Bench listing"));
  rt.vars().set_public(vars::TITLE, std::string("Query a File"));
  rt.vars().set_public(vars::MFILTER, std::string(" "));
  rt.tables().select(1);
  rt.use(table);
  vortel::table::Table& t = rt.current_table();
  std::vector<vortel::datafiles::ListingColumn> columns;
  for (std::size_t at = 0; at <= names.size();) {
    const std::size_t comma = std::min(names.find(',', at), names.size());
    const std::string name = names.substr(at, comma - at);
    const int i = t.field_index(name);
    if (i < 0) {
      std::fprintf(stderr, "bench_desk: %s has no field %s\n", table.c_str(), name.c_str());
      return 2;
    }
    columns.push_back({t.fields()[static_cast<std::size_t>(i)].name,
                       t.fields()[static_cast<std::size_t>(i)].type});
    at = comma + 1;
  }
  t.go_top();
  vortel::datafiles::print_listing(rt, columns);
  rt.tables().close_all();
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--listing") return list_table(argv[2], argv[3]);
  const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
  const std::size_t bytes = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 65000;
  char dir_template[] = "/tmp/bench_desk_XXXXXX";
  const char* dir = ::mkdtemp(dir_template);
  if (dir == nullptr || ::chdir(dir) != 0) return 1;
  paragraph_keys(bytes);
  {
    Desk d = make_desk("");
    const auto start = Clock::now();
    make_table(*d.rt, records);
    std::printf("generated %ld records in %.0f ms\n", records, ms_since(start));
  }
  sparse_browse();
  listing("", "to printer.txt", nullptr);
  listing("|sh -c 'cat >command.out'", "to a print command (sh -c cat)", "command.out");
  std::filesystem::remove_all(dir);
  return 0;
}
