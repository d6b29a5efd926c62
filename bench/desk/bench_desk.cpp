// Figures for what a user waits on at the desk, on the headless terminal in a temporary
// directory: the listing of every record of a large table (LNAME, AGE, SALARY with the
// totals) to printer.txt and to a print command, with the time until the command has its
// first byte and the memory the listing took; the table browser on a filter that one
// record passes; and the memo editor's keys in one paragraph of 65,000 bytes, with the
// memory held once it has closed. Then the calendar's bulk changes on 50,000 appointments,
// typed key by key: the F4 deletion of a range of 10,219 of them (and of 1,022), the F5
// pack and a daily series of 1,825 added from the day list (and of 400, and one stopped
// by Esc), each timed from the key that confirms it to the desk's next wait for a key,
// with the syncs, writes and file creations made meanwhile (through a counting file
// system layer) and whether the wait text stood on a screen shown while it ran.
//   bench_desk [records] [paragraph bytes]
//   bench_desk --calendar [--sync-ms N]  the calendar's bulk changes alone, each sync made
//                                        to cost N ms more (a slower disk)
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
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/modules.h"
#include "bench/support/counting_env.h"
#include "calendar/appointments.h"
#include "calendar/calendar.h"
#include "calendar/recurring.h"
#include "datafiles/listing.h"
#include "platform/core/date.h"
#include "platform/core/text.h"
#include "platform/devices/clock.h"
#include "platform/devices/print_device.h"
#include "platform/files/env.h"
#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "platform/term/headless_terminal.h"
#include "platform/ui/browser.h"
#include "platform/ui/memo_editor.h"
#include "shell/state.h"
#include "toolkit/pop_up.h"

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
  vortel::datafiles::print_listing(*d.rt, {{"LNAME", 'C'}, {"AGE", 'N'}, {"SALARY", 'N'}});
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
  // The first screen counts from the move to the first record that passes, as the user
  // waits for it.
  auto run = [&](const std::vector<int>& keys) {
    std::vector<int> script = keys;
    script.push_back(key::kEsc);
    d.terminal->add_keys(script);
    const auto start = Clock::now();
    t.go_top();
    vortel::ui::browse(*d.rt, desc);
    return ms_since(start);
  };
  const double first = run({});
  std::printf("sparse browse (one record of the table): first screen %.1f ms", first);
  const struct {
    const char* name;
    int k;
  } kKeys[] = {{"Down", key::kDown},          {"Up", key::kUp},
               {"PgDn", key::kPgDn},          {"PgUp", key::kPgUp},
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
  double open_close = 0, first = 0, run = 0;
  int count = 0;
  std::size_t out_bytes = 0;
  {
    // Inside an accessory's guard, as the notepad edits: its closing is what gives the
    // editor's memory back.
    vortel::toolkit::PopUp accessory(*d.rt);
    d.terminal->add_keys({key::kCtrlW});
    auto start = Clock::now();
    (void)vortel::ui::edit_memo(*d.rt, text, desc);
    open_close = ms_since(start);

    // The first key alone, then a run of keys.
    d.terminal->add_keys({'x', key::kCtrlW});
    start = Clock::now();
    (void)vortel::ui::edit_memo(*d.rt, text, desc);
    first = ms_since(start) - open_close;
    std::vector<int> keys;
    for (int round = 0; round < 20; ++round) {
      for (char c : std::string("typed into a long paragraph ")) keys.push_back(c);
      for (int i = 0; i < 5; ++i) keys.push_back(key::kBackspace);
      keys.push_back(key::kDel);
      keys.push_back(key::kDown);
    }
    count = static_cast<int>(keys.size());
    keys.push_back(key::kCtrlW);
    d.terminal->add_keys(keys);
    start = Clock::now();
    out_bytes = vortel::ui::edit_memo(*d.rt, text, desc).text.size();
    run = ms_since(start) - open_close;
  }
  const long after = status_kb("VmRSS:");
  std::printf(
      "memo editor, one paragraph of %zu bytes: open+close %.1f ms, first key %.2f ms, %d keys "
      "%.3f ms/key, memory held after closing +%.1f MB (%zu bytes out)\n",
      bytes, open_close, first, count, run / count, (after - before) / 1024.0, out_bytes);
}

// --- The calendar's bulk changes --------------------------------------------------------

// The number of appointments a stop message on the screen says were added
// ("Stopped: 400 of 1,825 appointments added"), or -1.
long stopped_count(const vortel::screen::Screen& screen) {
  for (int r = 0; r < vortel::screen::kRows; ++r) {
    const std::string row = screen.row_text(r);
    const std::size_t at = row.find("Stopped: ");
    if (at == std::string::npos) continue;
    std::string digits;
    for (std::size_t i = at + 9; i < row.size() && row[i] != ' '; ++i)
      if (row[i] != ',') digits += row[i];
    return digits.empty() ? -1 : std::atol(digits.c_str());
  }
  return -1;
}

// The desk's terminal, watching one bulk change: from the read of the key that confirms
// it (its first read once watched: the keys before it must not hold it) to the desk's
// next wait for a key (a read that is not only a look, made once the screen is back).
// Meanwhile it notes the file layer's counts, the screens shown and whether the wait text
// stood on one of them, and can answer one of the change's looks for a waiting key with
// Esc once it has shown a given number of screens.
class BatchWatch final : public vortel::term::HeadlessTerminal {
 public:
  explicit BatchWatch(vortel::bench::CountingEnv& env) : env_(env) {
    set_feed(vortel::term::Feed::kOneAtATime);  // each key typed once the desk waits
  }

  void watch(int confirming, std::string wait_text, int esc_after_shows = -1) {
    confirming_ = confirming;
    wait_text_ = std::move(wait_text);
    esc_after_ = esc_after_shows;
    armed_ = true;
    running_ = false;
    finished_ = false;
    shows_ = 0;
    looks_ = 0;
    text_seen_ = false;
    esc_ms_ = -1;
    stopped_ = -1;
  }

  int read_key(std::optional<double> timeout) override {
    const bool look = timeout && *timeout <= 0;
    if (running_ && look) {
      ++looks_;
      if (esc_after_ >= 0 && shows_ >= esc_after_) {
        esc_after_ = -1;
        esc_at_ = Clock::now();
        return key::kEsc;
      }
    }
    if (running_ && !look) {
      running_ = false;
      finished_ = true;
      ms_ = ms_since(start_);
      if (esc_ms_ < 0 && esc_after_ < 0 && esc_at_ != Clock::time_point{})
        esc_ms_ = ms_since(esc_at_);
      counts_ = env_.counts.since(before_);
      stopped_ = last_shown() ? stopped_count(*last_shown()) : -1;
    }
    const int k = HeadlessTerminal::read_key(timeout);
    if (armed_ && k == confirming_) {
      armed_ = false;
      running_ = true;
      esc_at_ = {};
      before_ = env_.counts;
      start_ = Clock::now();
    }
    return k;
  }

  void show(const vortel::screen::Screen& screen) override {
    HeadlessTerminal::show(screen);
    if (!running_) return;
    ++shows_;
    if (!text_seen_ && shows_text(screen)) text_seen_ = true;
  }

  bool finished() const { return finished_; }
  double ms() const { return ms_; }
  const vortel::bench::FileCounts& counts() const { return counts_; }
  int shows() const { return shows_; }
  int looks() const { return looks_; }
  bool text_seen() const { return text_seen_; }
  // From the Esc to the desk's next wait, or -1 when no Esc was given.
  double esc_ms() const { return esc_ms_; }
  // The count of the stop message on the screen the desk came back to, or -1.
  long stop_screen() const { return stopped_; }

 private:
  bool shows_text(const vortel::screen::Screen& screen) const {
    for (int r = 0; r < vortel::screen::kRows; ++r)
      if (screen.row_text(r).find(wait_text_) != std::string::npos) return true;
    return false;
  }

  vortel::bench::CountingEnv& env_;
  int confirming_ = 0;
  std::string wait_text_;
  int esc_after_ = -1;
  bool armed_ = false, running_ = false, finished_ = false, text_seen_ = false;
  int shows_ = 0, looks_ = 0;
  Clock::time_point start_, esc_at_;
  double ms_ = 0, esc_ms_ = -1;
  long stopped_ = -1;
  vortel::bench::FileCounts before_, counts_;
};

// The whole desk, every module installed, its start-up state made, working through the
// counting file system layer.
struct CalendarDesk {
  vortel::bench::CountingEnv env{vortel::files::Env::posix()};
  BatchWatch* terminal = nullptr;
  vortel::devices::FixedClock* clock = nullptr;
  std::unique_ptr<Runtime> rt;

  CalendarDesk() {
    auto watch = std::make_unique<BatchWatch>(env);
    terminal = watch.get();
    auto fixed = std::make_unique<vortel::devices::FixedClock>(2026, 12, 22, 36000.0);
    clock = fixed.get();
    vortel::runtime::Platform platform;
    platform.terminal = std::move(watch);
    platform.clock = std::move(fixed);
    platform.print_device = vortel::devices::print_device_for("");
    platform.env = &env;
    rt = std::make_unique<Runtime>(std::move(platform));
    vortel::app::install_all(rt->registry());
    rt->set().table.deleted = true;
    auto& v = rt->vars();
    v.set_public(vars::SHD, std::string("MY DESK"));
    v.set_public(vars::PHD, std::string("MY DESK ON PAPER"));
    v.set_public(vars::UPDATFLG, true);
    v.set_public(vars::MFILTER, std::string(" "));
    v.set_public(vars::TITLE, std::string());
    v.set_public(vars::CURFILE, std::string(12, ' '));
  }

  // Opens the calendar with `script` typed into it, key by key, until the script ends.
  void calendar(const std::vector<int>& script) {
    terminal->add_keys(script);
    try {
      vortel::calendar::POPDATE(*rt, false);
    } catch (const vortel::term::ScriptEnded&) {
    }
    // Keys the calendar did not wait for are not left to the next run.
    try {
      while (terminal->keys_left() > 0) (void)terminal->HeadlessTerminal::read_key(std::nullopt);
    } catch (const vortel::term::ScriptEnded&) {
    }
    rt->tables().close_all();
  }
};

vortel::Date ymd(int y, int m, int d) {
  return *vortel::Date::from_ymd(y, m, d);
}

// The keys that type a date as the calendar's fields take it: mmddyy.
std::vector<int> typed(vortel::Date d) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d%02d%02d", d.month(), d.day(), d.year() % 100);
  return std::vector<int>(text, text + 6);
}
std::vector<int> typed(std::string_view text) {
  return std::vector<int>(text.begin(), text.end());
}
std::vector<int>& operator<<(std::vector<int>& keys, const std::vector<int>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// The appointment table as the calendar makes it, with `records` appointments, seven a day
// from 2020-01-01 on, the first of `deleted_on` marked deleted.
void make_appointments(CalendarDesk& d, int records, vortel::Date deleted_on) {
  Runtime& rt = *d.rt;
  if (!vortel::calendar::open_table(rt, vortel::calendar::table_name(rt))) std::abort();
  vortel::table::Table& t = rt.current_table();
  const vortel::Date start = ymd(2020, 1, 1);
  {
    vortel::table::Table::Batch batch(t);
    for (int i = 0; i < records; ++i) {
      if (!t.append_blank()) std::abort();
      const vortel::Date day = start.plus_days(i / 7);
      (void)t.put("DATE", vortel::Value::date(day));
      (void)t.put("TIME", vortel::Value::character(std::to_string(10 + i % 7) + ":00"));
      (void)t.put("BRIEF", vortel::Value::character("Appointment " + std::to_string(i)));
      if (day == deleted_on && i % 7 == 0) t.delete_record();
      t.commit();
    }
    batch.commit();
  }
  rt.tables().close_all();
}

// The live appointments with this description (any, when it is empty).
long count_brief(CalendarDesk& d, std::string_view brief = {}) {
  Runtime& rt = *d.rt;
  rt.tables().select(1);
  if (!rt.use(vortel::calendar::table_name(rt))) std::abort();
  vortel::table::Table& t = rt.current_table();
  long n = 0;
  for (t.go_top(); !t.eof(); t.skip(1))
    if (!t.deleted() && (brief.empty() || vortel::trim_right(t.get("BRIEF").text()) == brief)) ++n;
  rt.tables().close_all();
  return n;
}

// One bulk change's figures over the runs: the median time, and the counts (the same in
// every run, or the row says so).
struct BatchRow {
  explicit BatchRow(const char* name) : what(name) {}
  const char* what;
  long changed = -1;
  std::vector<double> ms;
  vortel::bench::FileCounts counts;
  int shows = 0;
  bool finished = true, text_seen = true, same_counts = true, same_changed = true;
  std::string note;

  void add(long n, const BatchWatch& w) {
    finished = finished && w.finished();
    text_seen = text_seen && w.text_seen();
    const vortel::bench::FileCounts& c = w.counts();
    if (!ms.empty()) {
      same_changed = same_changed && n == changed;
      same_counts = same_counts && c.syncs == counts.syncs && c.dir_syncs == counts.dir_syncs &&
                    c.writes == counts.writes && c.creations == counts.creations &&
                    c.removes == counts.removes;
    }
    changed = n;
    counts = c;
    shows = w.shows();
    ms.push_back(w.ms());
  }

  double median() const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
  }

  void print() const {
    if (!finished) {
      std::printf("%-34s did not finish\n", what);
      return;
    }
    std::printf("%-34s %7ld %8.1f %6ld %5ld %7ld %5ld %4ld %6d  %s%s%s\n", what, changed, median(),
                counts.syncs, counts.dir_syncs, counts.writes, counts.creations, counts.removes,
                shows, text_seen ? "shown" : "NOT SHOWN",
                same_counts && same_changed ? "" : " (counts differ between runs)", note.c_str());
  }
};

// The calendar's bulk changes, each run `reps` times on a table of its own, the range
// deletion and the series at two sizes each: their syncs must not grow with the records.
void calendar_batches(int reps, double sync_ms) {
  constexpr int kAppointments = 50000;
  constexpr double kGoalMs = 200;
  std::printf(
      "\ncalendar, %d appointments, typed key by key; from the confirming key to the screen "
      "back (median of %d runs)",
      kAppointments, reps);
  if (sync_ms > 0) std::printf(", each sync made %.1f ms slower", sync_ms);
  std::printf(":\n");
  std::printf("%-34s %7s %8s %6s %5s %7s %5s %4s %6s  %s\n", "change", "records", "ms", "syncs",
              "dirs", "writes", "made", "rm", "shows", "wait text");
  BatchRow range{"F4 range deletion"}, small_range{"F4 range deletion, a tenth"}, pack{"F5 pack"},
      daily{"daily series of 1,825"}, small_daily{"daily series of 400"},
      stopped{"daily series stopped by Esc"};
  std::vector<double> esc_ms;
  int looks = 0;
  const std::string cwd = std::filesystem::current_path();
  for (int rep = 0; rep < reps; ++rep) {
    std::string dir_template =
        (std::filesystem::temp_directory_path() / "bench_desk_calendar_XXXXXX").string();
    const char* dir = ::mkdtemp(dir_template.data());
    if (dir == nullptr || ::chdir(dir) != 0) std::abort();
    CalendarDesk d;
    // Seven appointments a day; one of the first range's is deleted already.
    const vortel::Date pre_deleted = ymd(2021, 3, 1).plus_days(100);
    make_appointments(d, kAppointments, pre_deleted);
    d.env.sync_seconds = sync_ms / 1000;
    auto delete_range = [&](BatchRow& row, vortel::Date from, int days) {
      const vortel::Date to = from.plus_days(days - 1);
      const std::size_t expected =
          static_cast<std::size_t>(7 * days) - (from <= pre_deleted && pre_deleted <= to ? 1 : 0);
      const long live = count_brief(d);
      std::vector<int> keys{key::kF4};
      keys << typed(from) << std::vector<int>{key::kEnter} << typed(to)
           << std::vector<int>{key::kEnter, 'Y', key::kEsc};
      d.terminal->watch('Y',
                        "Deleting " + vortel::grouped(expected) + " appointments...");
      d.calendar(keys);
      row.add(live - count_brief(d), *d.terminal);
    };
    delete_range(range, ymd(2021, 3, 1), 1460);       // 10,219
    delete_range(small_range, ymd(2026, 1, 1), 146);  // 1,022

    // The deleted appointments dropped: the pack starts on its key.
    const long kept = count_brief(d);
    d.terminal->watch(key::kF5, "Packing Appt.dbf");
    d.calendar({key::kF5, key::kEsc});
    d.rt->tables().select(1);
    if (!d.rt->use(vortel::calendar::table_name(*d.rt))) std::abort();
    const long records = d.rt->current_table().reccount();
    d.rt->tables().close_all();
    pack.add(kAppointments - records, *d.terminal);
    if (records != kept) pack.note = " (the pack lost appointments)";

    // A daily series from a day that holds seven appointments, added from its day list.
    auto series = [&](vortel::Date first, int days, std::string_view brief) {
      d.clock->set(first, 36000.0);
      std::vector<int> k{key::kEnter, 'A'};
      k << typed("0730") << typed(brief)
        << std::vector<int>{key::kAltR, key::kDown, key::kDown, key::kDown, key::kEnter}
        << typed(first.plus_days(days - 1))
        << std::vector<int>{key::kEnter, 'Y', key::kEsc, key::kEsc, key::kEsc};
      d.calendar(k);
      return count_brief(d, brief);
    };
    d.terminal->watch('Y', "Adding recurring appointments");
    daily.add(series(ymd(2030, 1, 1), 1825, "Daily series"), *d.terminal);
    d.terminal->watch('Y', "Adding recurring appointments");
    small_daily.add(series(ymd(2036, 1, 1), 400, "Short series"), *d.terminal);

    // A series stopped by Esc once the count has been shown 50 times: what the message
    // says was added is what the table holds.
    d.terminal->watch('Y', "Adding recurring appointments", 50);
    const long added = series(ymd(2030, 1, 1), 1825, "Stopped series");
    stopped.add(added, *d.terminal);
    esc_ms.push_back(d.terminal->esc_ms());
    looks = d.terminal->looks();
    if (d.terminal->stop_screen() != added) stopped.note = " (the message says otherwise)";
    d.rt.reset();
    if (::chdir(cwd.c_str()) != 0) std::abort();
    std::filesystem::remove_all(dir);
  }
  double slowest = 0;  // of the deletions and the series: the pack has no goal of its own
  for (const BatchRow* row : {&range, &small_range, &pack, &daily, &small_daily, &stopped}) {
    row->print();
    if (row != &pack) slowest = std::max(slowest, row->median());
  }
  std::sort(esc_ms.begin(), esc_ms.end());
  std::printf(
      "  Esc to the screen back (the message of what was added): %.1f ms; the series looked for "
      "a key %d times before it\n",
      esc_ms[esc_ms.size() / 2], looks);
  const bool bounded = range.counts.syncs + range.counts.dir_syncs <=
                           small_range.counts.syncs + small_range.counts.dir_syncs &&
                       daily.counts.syncs + daily.counts.dir_syncs <=
                           small_daily.counts.syncs + small_daily.counts.dir_syncs;
  std::printf(
      "  goal, syncs bounded by a constant: %s (range deletion %ld for %ld records, %ld for "
      "%ld; series %ld for %ld, %ld for %ld)\n",
      bounded ? "met" : "MISSED", range.counts.syncs + range.counts.dir_syncs, range.changed,
      small_range.counts.syncs + small_range.counts.dir_syncs, small_range.changed,
      daily.counts.syncs + daily.counts.dir_syncs, daily.changed,
      small_daily.counts.syncs + small_daily.counts.dir_syncs, small_daily.changed);
  std::printf("  goal, each deletion and series under %.0f ms: %s (the slowest %.1f ms)\n", kGoalMs,
              slowest < kGoalMs ? "met" : "MISSED", slowest);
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
  if (argc >= 2 && std::string(argv[1]) == "--calendar") {
    const double sync_ms =
        argc == 4 && std::string(argv[2]) == "--sync-ms" ? std::atof(argv[3]) : 0;
    calendar_batches(5, sync_ms);
    return 0;
  }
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
  calendar_batches(5, 0);
  std::filesystem::remove_all(dir);
  return 0;
}
