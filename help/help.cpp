#include "help/help.h"

#include <array>
#include <string>

#include "help/designer.h"
#include "help/help_table.h"
#include "platform/core/text.h"
#include "platform/input/keys.h"
#include "platform/runtime/vars.h"
#include "platform/screen/screen.h"
#include "platform/ui/memo_editor.h"
#include "platform/ui/rect.h"
#include "platform/ui/text_layout.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"
#include "toolkit/pop_up.h"

namespace vortel::help {
namespace {

using runtime::Operation;
using runtime::OperationRef;

// The page counter of a help printout, read by the page heading.
inline constexpr runtime::Var<int> PAGE{"PAGE"};

constexpr std::string_view kHelpOperation = "HELPDEV";
constexpr std::string_view kViewerCallback = "EDITFUNC";
constexpr std::string_view kNoHelpColour = "+W/N";
constexpr std::string_view kNotLocked = "Unable to lock record, text not changed at this time";
constexpr std::string_view kNotAdded = "Network error, unable to add record at this time";
constexpr std::string_view kInUse = "Help file in use by another station, help not shown";
constexpr std::string_view kOpenHere = "Help file is open on this desk, close it to see help";
constexpr std::string_view kPrinting = "Now printing help text, press Esc to abort";
constexpr std::string_view kPrinterNotReady = "Printer not ready";
constexpr int kLastPrintRow = 60;
constexpr int kPromptRow = 20;
constexpr int kPromptColumn = 22;
// The exact length of the save/quit prompt, which covers columns 22 to 56 of the bottom border.
// The same width of line characters draws the border back afterwards.
constexpr int kPromptWidth = 35;

// The help call in progress, for the viewer's callback and the page heading.
struct HelpCall {
  // True while HELPDEV has the help table open. The area number is used only then, both to find
  // the table and to close it at the end.
  bool active = false;
  int area = 0;            // the help table's work area
  std::string old_colour;  // the colour before help
  std::string buffer;      // the whole screen before help
  ui::Rect window;         // the viewer's window
};

// True for an empty text too. 0x8D is the soft carriage return that memo editing leaves at wrapped
// lines, so a text of blanks and line ends of either kind counts as nothing written.
bool blank_text(std::string_view text) {
  for (const char c : text)
    if (c != ' ' && c != '\r' && c != '\n' && c != '\t' && c != '\x8D') return false;
  return true;
}

// A value that is not of character type reads as an empty string, so callers need no type check.
std::string text_of(const table::Table& t, std::string_view field) {
  const Value v = t.get(field);
  return v.is_character() ? v.text() : std::string();
}

// Turns a refused store into a runtime failure; the callers run it inside guarded blocks, where
// the steps after a failed store are skipped.
void put(Runtime& rt, table::Table& t, std::string_view field, const Value& value) {
  Status stored = t.put(field, value);
  if (!stored.ok()) rt.fail(stored.error().describe());
}

// The area within the border: corners 0,0 and 20,79 give 1,1 to 19,78.
ui::Rect inside(const HelpLayout& layout) {
  return {layout.top + 1, layout.left + 1, layout.bottom - 1, layout.right - 1};
}

// The help found for the place, in its box, until Esc.
void show_help(Runtime& rt, table::Table& t, HelpCall& call) {
  // Order matters below: the key line is written in the current colour and so comes while the box
  // colour is set, whereas the title brings its own. The text colour is set last, for the viewer.
  const HelpLayout layout = HelpLayout::of(t);
  const std::string text = text_of(t, "TEXT");
  screen::Screen& s = rt.screen();
  s.set_colours(GETCOLOR(rt, layout.box_colour));
  toolkit::EXBOX(rt, layout.top, layout.left, layout.bottom, layout.right, layout.box_no, 0,
                 std::nullopt, true);
  draw_key_line(rt, layout);
  draw_title(rt, layout, layout.title_colour);
  s.set_colours(GETCOLOR(rt, layout.text_colour));
  // Set before the viewer starts, because Alt-E arrives during edit_memo and opens its editor in
  // this same window.
  call.window = inside(layout);
  ui::MemoSpec desc;
  desc.window = call.window;
  desc.editable = false;
  desc.callback = OperationRef(std::string(kViewerCallback));
  ui::edit_memo(rt, text, desc);
}

// No help for the place: the user may write one (F2) and lay it out.
void no_help(Runtime& rt, table::Table& t, const HelpCall& call, std::string_view operation,
             std::string_view variable) {
  screen::Screen& s = rt.screen();
  s.set_colours(kNoHelpColour);
  s.box(0, 0, 20, 79, std::string(screen::kSingleFrame) + " ");
  s.say(0, 31, "<< HELP SCREEN >>");
  s.say(10, 28, "No help text defined...");
  s.say(12, 18, "Press F2 to create, any other key to return");
  if (rt.wait_key() != key::kF2) return;

  const bool insert = rt.set().insert;
  rt.set().insert = true;
  s.say(kPromptRow, kPromptColumn, " Press Ctrl-W to save, Esc to quit ");
  toolkit::NEWCURS(rt, 0, 7);
  ui::MemoSpec desc;
  desc.window = {1, 1, 19, 78};
  desc.editable = true;
  const std::string text = ui::edit_memo(rt, "", desc).text;
  rt.set().insert = insert;
  if (blank_text(text)) return;

  bool added = false;
  rt.guarded([&] { added = t.append_blank(); });
  if (!added) {
    toolkit::ERR_MSG(rt, kNotAdded);
    return;
  }
  rt.guarded([&] {
    put(rt, t, "PROC", Value::character(std::string(operation)));
    put(rt, t, "VAR", Value::character(std::string(variable)));
    put(rt, t, "TEXT", Value::character(text));
    t.commit();
    t.rlock();
  });
  s.say(kPromptRow, kPromptColumn, std::string(kPromptWidth, screen::line::kSingleAcross));
  toolkit::hide_cursor(rt);
  APPEARANCE(rt, "A", {t, text, call.buffer, call.old_colour});
}

// During a help call this finds the help table by its area number, whatever area is selected.
// Outside one, or if that area holds no table, the current table is used.
table::Table& help_table(Runtime& rt, const HelpCall& call) {
  table::Table* t = call.active ? rt.tables().area(call.area) : nullptr;
  return t != nullptr ? *t : rt.current_table();
}

// Alt-E: the text edited under the record lock, then the designer.
void edit_help(Runtime& rt, table::Table& t, const HelpCall& call) {
  toolkit::NEWCURS(rt, 0, 7);
  bool locked = false;
  rt.guarded([&] { locked = t.rlock(); });
  if (!locked) {
    toolkit::ERR_MSG(rt, kNotLocked);
    toolkit::hide_cursor(rt);
    return;
  }
  ui::MemoSpec desc;
  desc.window = call.window;
  desc.editable = true;
  const std::string text = ui::edit_memo(rt, text_of(t, "TEXT"), desc).text;
  rt.guarded([&] {
    put(rt, t, "TEXT", Value::character(text));
    t.commit();
  });
  toolkit::hide_cursor(rt);
  APPEARANCE(rt, "E", {t, text, call.buffer, call.old_colour});
}

// Alt-P: the text on the printer at the box's outer width, indented by its left column.
void print_help(Runtime& rt, table::Table& t) {
  if (!rt.printer().ready()) {
    toolkit::ERR_MSG(rt, kPrinterNotReady);
    return;
  }
  const HelpLayout layout = HelpLayout::of(t);
  toolkit::WAITON(rt, kPrinting);
  rt.route_to_printer(true);
  rt.vars().set_private(PAGE, 1);
  const ui::TextLayout lines(text_of(t, "TEXT"), layout.right - layout.left + 1);
  HELP_HEAD(rt);
  for (int i = 1; i <= lines.line_count(); ++i) {
    if (rt.stop_key_waiting(key::kEsc)) break;
    rt.say(rt.printer().row() + 1, layout.left, trim_right(lines.line(i)));
    if (rt.printer().row() >= kLastPrintRow) {
      rt.vars().assign(PAGE, rt.vars().get(PAGE) + 1);
      HELP_HEAD(rt);
    }
  }
  rt.eject();
  rt.route_to_printer(false);
  toolkit::WAITOFF(rt);
}

}  // namespace

void HELPDEV(Runtime& rt, std::optional<std::string_view> operation, std::optional<double> line,
             std::optional<std::string_view> variable) {
  if (!operation && !line && !variable) return;
  Operation op(rt, kHelpOperation);
  const std::string proc = upper(operation.value_or(""));
  const std::string var = upper(variable.value_or(""));

  // Whatever way help ends, it puts back what it found, F1 included, and closes its table.
  toolkit::PopUp found(rt);
  HelpCall& call = rt.module_state<HelpCall>();
  struct Ending {
    Runtime& rt;
    HelpCall& call;
    const HelpCall outer;
    ~Ending() {
      if (call.active) {
        try {
          rt.tables().close(call.area);
        } catch (...) {
          // A table that cannot be written out is the engine's failure, reported already.
        }
      }
      call = outer;
    }
  } ending{rt, call, call};
  found.take_key(key::kF1);
  call = HelpCall{};
  call.old_colour = found.colour_text();
  call.buffer = found.screen_image();
  toolkit::hide_cursor(rt);

  table::Workspace& ws = rt.tables();
  // Help opens its table for its own use; where the desk has it open already (the query
  // files on help.dbf), that is no other station's doing and says so.
  if (ws.area_of(kHelpTable) != 0) {
    toolkit::ERR_MSG(rt, kOpenHere);
    return;
  }
  int area = 0;
  bool opened = prepare_help_table(rt);
  if (opened) {
    rt.guarded([&] {
      ws.select(0);
      area = ws.selected();
    });
    const std::array<std::string, 1> index{std::string(kHelpIndex)};
    opened = rt.use(kHelpTable, index, area);
  }
  if (!opened) {
    toolkit::ERR_MSG(rt, kInUse);
    return;
  }
  call.active = true;
  call.area = area;
  table::Table& t = *ws.area(area);
  bool found_help = false;
  rt.guarded([&] {
    t.go_top();
    found_help = t.seek(Value::character(help_key(proc, var)));
  });
  if (found_help) {
    show_help(rt, t, call);
  } else {
    no_help(rt, t, call, proc, var);
  }
  rt.guarded([&] { ws.close(area); });
  call.active = false;
}

ui::MemoResult EDITFUNC(Runtime& rt, ui::MemoMode mode, int, int) {
  Operation op(rt, "EDITFUNC");
  if (mode != ui::MemoMode::kKeyUnchanged && mode != ui::MemoMode::kKeyChanged)
    return ui::MemoResult::kDefault;
  const int k = rt.last_key();
  if (k != key::kAltE && k != key::kAltP) return ui::MemoResult::kDefault;
  const HelpCall& call = rt.module_state<HelpCall>();
  table::Table& t = help_table(rt, call);
  const std::string colour = rt.screen().colour_text();
  // A failure in either ends only it: the help text stays on the screen.
  toolkit::run_action(rt, [&] {
    if (k == key::kAltE) {
      edit_help(rt, t, call);
    } else {
      print_help(rt, t);
    }
  });
  rt.screen().set_colours(colour);
  return ui::MemoResult::kDefault;
}

void HELP_HEAD(Runtime& rt) {
  Operation op(rt, "HELP_HEAD");
  const table::Table& t = help_table(rt, rt.module_state<HelpCall>());
  const std::string title = pad_right(text_of(t, "TITLE"), 30);
  // The empty writes only move the print position: to the top of the page here, and to row 3 at
  // the end, from which print_help counts its next row.
  rt.say(0, 0, "");
  rt.say(1, 1, upper(title));
  toolkit::CENTER(rt, 1, toolkit::DATEWORD(rt));
  // From column 72 there is room for a three-digit page number: Page 100 ends in column 79.
  rt.say(1, 72, "Page " + std::to_string(rt.vars().get(PAGE)));
  rt.say(3, 0, "");
}

}  // namespace vortel::help
