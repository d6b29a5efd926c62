#include "datafiles/listing.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

#include "platform/core/number.h"
#include "platform/core/text.h"
#include "platform/core/value.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"
#include "platform/ui/memo_editor.h"
#include "platform/ui/picker.h"
#include "shell/headings.h"
#include "shell/state.h"
#include "toolkit/dialogs.h"

namespace vortel::datafiles {
namespace {

constexpr std::string_view kSelectionTitle = " Field Selection ";
constexpr std::string_view kChooseTitle = " Chose Fields to Print";
constexpr std::string_view kArrows = "\x18\x19";
constexpr std::string_view kEnterSymbol = "\x11\xC4\xD9";
constexpr ui::Rect kChoiceArea{4, 1, 17, 37};
// While a listing prints: the printer's collected lines are looked at every so many
// lines, and the screen shown as often as a watcher can follow.
constexpr std::uint32_t kLinesBetweenLooks = 256;
constexpr auto kShowEvery = std::chrono::milliseconds(40);

// The records' lines on their way to the screen. Line output shows each line on the row
// below the last and scrolls the screen up when it runs off the bottom; the lines here
// are put on the screen in one step each time it is shown, with one scroll for all of
// them, which leaves the screen as line output one by one would have.
class ScreenLines {
 public:
  void add(const std::string& line) {
    last_[static_cast<std::size_t>(pending_ % screen::kRows)] = line;
    ++pending_;
  }
  void put_on(screen::Screen& s) {
    if (pending_ == 0) return;
    const long first_row = static_cast<long>(s.row()) + 1;
    const long scrolled = std::max(first_row + pending_ - screen::kRows, 0L);
    if (scrolled > 0)
      s.scroll(0, 0, screen::kRows - 1, screen::kColumns - 1,
               static_cast<int>(std::min<long>(scrolled, screen::kRows)));
    for (long j = std::max(pending_ - screen::kRows, 0L); j < pending_; ++j) {
      const long row = first_row + j - scrolled;
      if (row >= 0) s.say(static_cast<int>(row), 0, last_[static_cast<std::size_t>(j % screen::kRows)]);
    }
    pending_ = 0;
  }

 private:
  std::array<std::string, screen::kRows> last_;
  long pending_ = 0;
};

void show_choice(Runtime& rt, const std::string& chosen) {
  ui::MemoSpec desc;
  desc.window = kChoiceArea;
  desc.editable = false;
  ui::edit_memo(rt, chosen, desc);
}

}  // namespace

std::vector<ListingColumn> choose_fields(Runtime& rt) {
  // A place of its own for help, apart from the file list that the listing returns to.
  runtime::Operation place(rt, "LISTFIELDS");
  screen::Screen& s = rt.screen();
  const std::vector<table::Field> fields = rt.current_table().fields();
  std::string chosen_text = "ALL";  // FEFILTER
  std::vector<std::string> names;   // FIELD_LIST
  // The names are sorted for the picker while `fields` keeps the table's order, so a picked
  // position is valid for `names` and `chosen` only; the field itself is looked up by name.
  for (const table::Field& f : fields) names.push_back(f.name);
  std::vector<bool> chosen(names.size(), false);  // CHECKIT
  std::vector<ListingColumn> columns;             // CT and TY

  // The choice takes the whole screen, as the query builder does: the heading above
  // row 6 would otherwise show through between its boxes.
  s.clear();
  toolkit::EXBOX(rt, 3, 0, 18, 38, 1, 0);
  s.say(3, 9, kSelectionTitle);
  s.say(4, 1, chosen_text);
  // One row per field plus the frame, capped at row 23: 5 fields give 9, 19 give 23, and 30 still
  // give 23.
  const int bottom = fields.size() > 19 ? 23 : 4 + static_cast<int>(fields.size());
  std::sort(names.begin(), names.end());
  s.say(0, 29, kChooseTitle);
  toolkit::EXBOX(rt, 20, 0, 24, 25, 2, 0);
  s.say(21, 5, "Move Highlight Bar");
  s.say(22, 6, "To Select A Field");
  s.say(23, 6, "To End Selection");
  toolkit::EXBOX(rt, 1, 55, bottom, 66, 4, 0);
  s.say(1, 58, "Fields");
  s.say(21, 2, kArrows);
  s.say(22, 2, kEnterSymbol);
  s.say(23, 2, "Esc");

  while (columns.size() < static_cast<std::size_t>(kListingColumns)) {
    show_choice(rt, chosen_text);
    const int n = ui::pick(rt, {2, 56, bottom - 1, 65}, names);
    if (n == 0) break;
    const std::size_t i = static_cast<std::size_t>(n - 1);
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&](const table::Field& f) { return f.name == names[i]; });
    // A memo field or a repeat goes back to the picker without using up one of the five columns.
    if (field == fields.end() || field->type == 'M' || chosen[i]) continue;
    chosen[i] = true;
    columns.push_back({field->name, field->type});
    // The first choice replaces "ALL"; later ones are appended, as in "NAME,CITY".
    chosen_text = columns.size() == 1 ? field->name : chosen_text + "," + field->name;
  }
  // The loop shows the text only at the start of a pass, so the last choice, when it fills the
  // fifth column, is shown here.
  show_choice(rt, chosen_text);
  return columns;
}

void print_listing(Runtime& rt, const std::vector<ListingColumn>& columns) {
  std::array<Number, kListingColumns> totals{};  // TOTS1 to TOTS5
  table::Table& t = rt.current_table();
  rt.guarded([&] { t.set_filter(trim(rt.vars().get(shell::vars::MFILTER))); });
  rt.route_to_printer(true);
  rt.echo_to_printer(true);
  shell::PRTHEAD(rt);
  if (!columns.empty()) {
    std::vector<int> fields;
    for (std::size_t i = 0; i < columns.size() && i < totals.size(); ++i)
      fields.push_back(t.field_index(columns[i].field));
    rt.guarded([&] {
      // Each line goes out as its record is read: the print device takes the lines
      // as they collect and the screen shows them as they pass, so a listing of any
      // length holds only a few lines and prints while it runs.
      using Clock = std::chrono::steady_clock;
      auto shown = Clock::now();
      std::uint32_t lines = 0;
      std::string line;
      ScreenLines on_screen;
      devices::Printer& printer = rt.printer();
      struct PutOnScreen {
        ScreenLines& lines;
        screen::Screen& s;
        ~PutOnScreen() { lines.put_on(s); }
      } at_end{on_screen, rt.screen()};
      for (; !t.eof(); t.skip(1)) {
        line.clear();
        for (std::size_t i = 0; i < fields.size(); ++i) {
          const Value v = t.get(fields[i]);
          if (columns[i].type == 'N' && v.is_number()) totals[i] = add(totals[i], v.num());
          if (i > 0) line += ' ';
          line += display(v);
        }
        // Line output, echoed to the printer.
        printer.new_line();
        printer.write(line);
        on_screen.add(line);
        if (++lines % kLinesBetweenLooks == 0) {
          rt.pass_print_output();
          if (Clock::now() - shown >= kShowEvery) {
            on_screen.put_on(rt.screen());
            rt.show();
            shown = Clock::now();
          }
        }
      }
    });
  }
  if (columns.size() == 1) {
    rt.line_out("");
    rt.line_out(display(Value::number(totals[0])));
    rt.line_out(kTotalRule);
  }
  rt.guarded([&] { t.set_filter(""); });
  rt.line_out("");
  rt.line_out("");
  std::string line;
  for (std::size_t i = 0; i < totals.size(); ++i) {
    if (i > 0) line += ' ';
    line += display(Value::number(totals[i]));
  }
  rt.line_out(line);
  rt.eject();
  rt.route_to_printer(false);
  rt.echo_to_printer(false);
}

}  // namespace vortel::datafiles
