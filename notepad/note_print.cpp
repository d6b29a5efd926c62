// Printing the notepad's text in pages (Alt-P) and the page heading.
#include <algorithm>
#include <string>

#include "notepad/note_files.h"
#include "notepad/note_internal.h"
#include "platform/input/keys.h"
#include "platform/ui/text_layout.h"
#include "toolkit/dialogs.h"

namespace vortel::notepad {
namespace {

// The line widths the layout takes, as the editor's word wrap does, and the widest left
// margin the printer is given (a margin of millions of blanks would only exhaust memory).
constexpr int kNarrowestLine = 5;
constexpr int kWidestLine = 254;
constexpr int kWidestMargin = 254;

void show_page(Runtime& rt, const NoteState& st) {
  STAT_MSG(rt, "Printing " + st.filename + ", page " + std::to_string(st.page));
}

// A printer string the calling program supplies, written where the printer stands.
void send_string(Runtime& rt, const runtime::Var<Value>& setting) {
  const Value* v = rt.vars().find(setting.name);
  if (v == nullptr) return;
  const std::string text = v->is_character() ? v->text() : std::string();
  rt.say(rt.printer().row(), rt.printer().col(), text);
}

bool with_headings(Runtime& rt) {
  return rt.vars().exists(settings::NOTEHEAD);
}

}  // namespace

void NOTEPAD_HD(Runtime& rt) {
  const NoteState& st = note_state(rt);
  rt.say(0, 0, "");
  rt.say(1, 0, STRIPDIR(st.filename));
  // A date too long for the line is left out rather than refused.
  const std::string date = toolkit::DATEWORD(rt);
  if (static_cast<int>(date.size()) < st.linewidth) toolkit::CENTER(rt, 1, date, st.linewidth);
  rt.say(1, st.linewidth - 8, "Page " + std::to_string(st.page));
  rt.say(3, 0, "");
}

void print_text(Runtime& rt, NoteState& st) {
  st.temptext = st.workfile;
  devices::Printer& printer = rt.printer();
  if (!printer.ready()) {
    PROBLEM(rt, "Printer not ready");
    return;
  }
  printer.set_margin(std::min(st.lmargin, kWidestMargin));
  cursor_off(rt);
  st.page = 1;
  st.linewidth = st.rmargin - st.lmargin + 1;
  show_page(rt, st);
  rt.route_to_printer(true);
  send_string(rt, settings::SETUP_STR);
  if (with_headings(rt)) NOTEPAD_HD(rt);

  const ui::TextLayout layout(st.workfile, std::clamp(st.linewidth, kNarrowestLine, kWidestLine));
  const int lines = layout.line_count();
  for (int n = 1; n <= lines && !rt.stop_key_waiting(key::kEsc); ++n) {
    rt.say(printer.row() + 1, 0, trim_right(layout.line(n)));
    // A page end starts the next page only when a line is left for it, so a text that
    // fills its last page exactly is not followed by an empty page.
    if (printer.row() == st.pg_length - 1 && n < lines) {
      ++st.page;
      rt.route_to_printer(false);
      show_page(rt, st);
      rt.route_to_printer(true);
      if (with_headings(rt))
        NOTEPAD_HD(rt);
      else
        rt.eject();
    }
  }
  send_string(rt, settings::RESET_STR);
  rt.eject();
  rt.route_to_printer(false);
  if (rt.last_key() == key::kEsc) STAT_MSG(rt, "Printing aborted");
  printer.set_margin(0);
}

}  // namespace vortel::notepad
