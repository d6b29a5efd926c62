// Figures for the interactive services on generated data: the table browser's PgDn on a
// table of a million records and on one of a hundred, each key of a browse through a query
// that one record of the million passes, and the memo editor's cost per key in a text of
// a megabyte. The run-time runs on the headless terminal in a temporary
// directory; keys come from its script. Usage: bench_ui [records] [text bytes]
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices/clock.h"
#include "platform/input/keys.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/runtime.h"
#include "platform/term/headless_terminal.h"
#include "platform/ui/browser.h"
#include "platform/ui/memo_editor.h"

namespace {

using Clock = std::chrono::steady_clock;
using vortel::runtime::Runtime;
namespace key = vortel::key;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// terminal is a borrowed pointer for queueing keys. The object belongs to the platform handed to
// rt, so it must not be used after rt is gone.
struct Desk {
  vortel::term::HeadlessTerminal* terminal = nullptr;
  std::unique_ptr<Runtime> rt;
};

Desk make_desk() {
  Desk d;
  auto terminal = std::make_unique<vortel::term::HeadlessTerminal>();
  // Taken before the move below, which leaves the local pointer empty.
  d.terminal = terminal.get();
  vortel::runtime::Platform platform;
  platform.terminal = std::move(terminal);
  // A fixed clock gives the run-time the same date and time on every run.
  platform.clock = std::make_unique<vortel::devices::FixedClock>(2026, 12, 22, 36000.0);
  d.rt = std::make_unique<Runtime>(std::move(platform));
  return d;
}

void make_table(Runtime& rt, const std::string& name, long records) {
  const std::vector<vortel::table::FieldSpec> fields{
      {"NAME", 'C', 20, 0}, {"CITY", 'C', 15, 0}, {"AMOUNT", 'N', 10, 2}};
  // main later selects 1 for SMALL and 2 for BIG, so it counts on the order in which the two
  // tables are made.
  rt.tables().select(0);
  if (!rt.tables().create(name, fields)) std::abort();
  vortel::table::Table& t = rt.current_table();
  // Values follow from the record number: record 1234 is "Name 1234", Salem, 234.25.
  for (long i = 1; i <= records; ++i) {
    if (!t.append_blank()) std::abort();
    (void)t.put(0, vortel::Value::character("Name " + std::to_string(i)));
    (void)t.put(1, vortel::Value::character(i % 2 ? "Boston" : "Salem"));
    (void)t.put(2, vortel::Value::number(static_cast<double>(i % 1000) + 0.25, 2));
  }
  t.commit();
}

// Time per page key, PgDn and PgUp in turn (so that a small table is never left at its
// end), starting from the record `from` (0: the top).
double browse_pages(Desk& d, int presses, std::uint32_t from) {
  vortel::table::Table& t = d.rt->current_table();
  if (from == 0)
    t.go_top();
  else
    t.go_to(from);
  vortel::ui::BrowseSpec desc;
  desc.rect = {7, 0, 22, 79};
  desc.columns = {{"NAME", "Name"}, {"CITY", "City"}, {"AMOUNT", "Amount"}};
  desc.heading_separator = "\xC4";
  desc.column_separator = "\xB3";
  std::vector<int> keys;
  for (int i = 0; i < presses; ++i) keys.push_back(i % 2 == 0 ? key::kPgDn : key::kPgUp);
  // Esc ends the browse once the page keys are used up. The whole script is queued before the
  // clock starts.
  keys.push_back(key::kEsc);
  d.terminal->add_keys(keys);
  const auto start = Clock::now();
  vortel::ui::browse(*d.rt, desc);
  // Opening the browser and the closing Esc are in the time but not in the divisor, so more
  // presses make them weigh less: 50 ms over 200 presses is 250 us per key.
  return ms_since(start) * 1000.0 / presses;
}

// The times at which the browse of the sparse query was idle: after its first screen and
// after each key.
std::vector<Clock::time_point>& idle_times() {
  static std::vector<Clock::time_point> times;
  return times;
}

vortel::Value sparse_hook(Runtime& rt, const vortel::runtime::Args& args) {
  using vortel::ui::BrowseResult;
  using vortel::ui::BrowseState;
  const auto state = static_cast<BrowseState>(args.integer(0));
  if (state == BrowseState::kIdle) idle_times().push_back(Clock::now());
  const bool stop = state == BrowseState::kKey && rt.last_key() == key::kEsc;
  return vortel::Value::number(vortel::ui::code(stop ? BrowseResult::kStop : BrowseResult::kGoOn));
}

// A query that one record of the table passes, as the record editor shows it: the search
// for the first screen (the query applied, N), then each key after it, moving back over
// what was found and to either end.
void sparse_browse(Desk& d, long records) {
  static constexpr vortel::runtime::OperationEntry kHook[] = {{"SPARSEHOOK", 2, 2, sparse_hook}};
  if (!d.rt->registry().contains("SPARSEHOOK")) d.rt->registry().add(kHook);
  vortel::table::Table& t = d.rt->current_table();
  t.set_filter("NAME = 'Name " + std::to_string(records * 3 / 4) + "'");
  auto start = Clock::now();
  t.go_top();
  const double search = ms_since(start);
  vortel::ui::BrowseSpec desc;
  desc.rect = {7, 0, 22, 79};
  desc.columns = {{"NAME", "Name"}, {"CITY", "City"}, {"AMOUNT", "Amount"}};
  desc.heading_separator = "\xC4";
  desc.column_separator = "\xB3";
  desc.callback = vortel::runtime::OperationRef("SPARSEHOOK");
  const std::vector<std::pair<int, const char*>> keys = {{key::kUp, "Up"},
                                                         {key::kPgUp, "PgUp"},
                                                         {key::kCtrlPgUp, "Ctrl-PgUp"},
                                                         {key::kCtrlPgDn, "Ctrl-PgDn"},
                                                         {key::kDown, "Down"},
                                                         {key::kPgDn, "PgDn"},
                                                         {key::kUp, "Up"},
                                                         {key::kPgUp, "PgUp"}};
  std::vector<int> codes;
  for (const auto& k : keys) codes.push_back(k.first);
  codes.push_back(key::kEsc);
  d.terminal->add_keys(codes);
  idle_times().clear();
  start = Clock::now();
  vortel::ui::browse(*d.rt, desc);
  std::printf("sparse query, one record of %ld: search %8.1f ms, first screen %8.1f ms\n", records,
              search,
              std::chrono::duration<double, std::milli>(idle_times().front() - start).count());
  for (std::size_t i = 0; i < keys.size() && i + 1 < idle_times().size(); ++i)
    std::printf(
        "  %-10s %8.3f ms\n", keys[i].second,
        std::chrono::duration<double, std::milli>(idle_times()[i + 1] - idle_times()[i]).count());
  t.set_filter("");
}

std::string megabyte_text(std::size_t bytes) {
  static const char* kWords[] = {"appointment", "the", "calendar", "of",  "phone",   "numbers",
                                 "and",         "a",   "query",    "for", "records", "notepad"};
  std::string text;
  // The last round can overshoot bytes by at most 13 characters (a word of 11, a space and a hard
  // return), so the spare 100 avoids a reallocation.
  text.reserve(bytes + 100);
  std::size_t w = 0, in_paragraph = 0;
  while (text.size() < bytes) {
    // 12 is the number of words in the array. As 70 is not a multiple of it, the second paragraph
    // starts at word 10, the third at word 8.
    text += kWords[w++ % 12];
    text += ' ';
    if (++in_paragraph == 70) {  // paragraphs of a few lines, hard returns between them
      text += "\r\n";
      in_paragraph = 0;
    }
  }
  return text;
}

// Edits the same text twice: first with Ctrl-W alone, for the cost of opening and closing, then
// with typing. The difference, shared among the keys, is the cost per key.
void memo_keys(Desk& d, const std::string& text, int start_line, const char* where) {
  vortel::ui::MemoSpec desc;
  desc.window = {1, 1, 21, 78};
  desc.line_length = 78;
  desc.start_line = start_line;
  // Opening and closing alone.
  d.terminal->add_keys({key::kCtrlW});
  auto start = Clock::now();
  const auto unchanged = vortel::ui::edit_memo(*d.rt, text, desc);
  const double open_close = ms_since(start);
  // An editor that gave back less than half of the text would make the figures describe a much
  // smaller one, so the run stops.
  if (unchanged.text.size() < text.size() / 2) std::abort();

  std::vector<int> keys;
  const std::string typing = "typed into the middle of a paragraph so that it wraps ";
  // A round is 54 typed characters, 10 backspaces and 3 other keys, so 20 rounds make 1340 keys.
  for (int round = 0; round < 20; ++round) {
    for (char c : typing) keys.push_back(static_cast<unsigned char>(c));
    for (int i = 0; i < 10; ++i) keys.push_back(key::kBackspace);
    keys.push_back(key::kEnter);
    keys.push_back(key::kDown);
    keys.push_back(key::kEnd);
  }
  // Counted before Ctrl-W is added, since that key's cost is already in open_close.
  const int count = static_cast<int>(keys.size());
  keys.push_back(key::kCtrlW);
  d.terminal->add_keys(keys);
  start = Clock::now();
  const auto out = vortel::ui::edit_memo(*d.rt, text, desc);
  const double total = ms_since(start);
  // With 174 ms in total and 40 ms for open and close, 134 ms over 1340 keys print as 100 us per
  // key. The size printed is that of the edited text.
  std::printf("memo editor, %-28s %8zu bytes: open+close %8.1f ms, %5d keys %8.1f us/key\n", where,
              out.text.size(), open_close, count, (total - open_close) * 1000.0 / count);
}

}  // namespace

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
  const std::size_t bytes = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 1 << 20;

  char dir_template[] = "/tmp/bench_ui_XXXXXX";
  const char* dir = ::mkdtemp(dir_template);
  if (dir == nullptr || ::chdir(dir) != 0) return 1;
  {
    Desk d = make_desk();
    d.rt->set().insert = true;

    auto start = Clock::now();
    make_table(*d.rt, "SMALL", 100);
    make_table(*d.rt, "BIG", records);
    std::printf("generated %ld records in %.0f ms\n", records, ms_since(start));

    d.rt->tables().select(1);
    std::printf("browser PgDn/PgUp, %9d records, from the top:    %8.1f us/key\n", 100,
                browse_pages(d, 200, 0));
    d.rt->tables().select(2);
    std::printf("browser PgDn/PgUp, %9ld records, from the top:    %8.1f us/key\n", records,
                browse_pages(d, 200, 0));
    std::printf("browser PgDn/PgUp, %9ld records, from the middle: %8.1f us/key\n", records,
                browse_pages(d, 200, static_cast<std::uint32_t>(records / 2)));

    sparse_browse(d, records);

    const std::string text = megabyte_text(bytes);
    memo_keys(d, text, 1, "at the start");
    memo_keys(d, text, 1 << 30, "at the end");
    memo_keys(d, text, 7000, "in the middle");
    d.rt->tables().close_all();
  }
  std::filesystem::remove_all(dir);
  return 0;
}
