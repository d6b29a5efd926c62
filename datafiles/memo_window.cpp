/*
 * Edits one memo field in a framed window and puts the screen back afterwards. MEMEDIT draws the
 * box, loads the text and runs the editor, which calls UFUNC by name for its keys. The two share a
 * MemoNotice in the module state: UFUNC leaves there what its Esc notice covered, and MEMEDIT
 * restores it once the editor has returned.
 */
#include "datafiles/memo_window.h"

#include <cmath>
#include <string>

#include "platform/input/keys.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"
#include "platform/ui/memo_editor.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"

namespace vortel::datafiles {
namespace {

using runtime::Operation;
using runtime::OperationRef;

constexpr int kNoticeRow = 0;
constexpr int kNoticeColumn = 60;
constexpr int kNoticeRight = 79;
constexpr int kTabSize = 3;
constexpr double kAbandonSeconds = 1;

// What the notice covered (BUFFER2), kept until the window puts it back.
struct MemoNotice {
  // Empty means that no notice is showing.
  std::optional<std::string> under;
};

}  // namespace

bool MEMEDIT(Runtime& rt, std::string_view field, std::optional<ui::Rect> window,
             std::optional<std::string_view> title) {
  // The window is opened for the memo of the caller's screen (a record's memo field, an
  // appointment's comments): its waits are the caller's help place.
  Operation op(rt, "MEMEDIT", runtime::Place::kCaller);
  screen::Screen& s = rt.screen();
  table::Table& t = rt.current_table();
  const int cursor_top = toolkit::CURS_TOP(rt);
  const int cursor_bottom = toolkit::CURS_BOT(rt);
  const screen::ColourSetting colours = s.colours();
  const int cursor_row = s.row();
  const int cursor_col = s.col();
  s.set_colours(s.colour_display() ? "+W/R" : "W/N");

  const ui::Rect w = window.value_or(kMemoWindow);
  // The saved area reaches one row and two columns past the box to take in its shadow. The restore
  // at the end must name the same rectangle.
  const std::string under = s.save(w.top, w.left, w.bottom + 1, w.right + 2);
  toolkit::EXBOX(rt, w.top, w.left, w.bottom, w.right, 1, 0, "", true);
  // Title and footer are centred on this middle. The default window, columns 10 to 69, gives 39.5:
  // a title of 11 characters starts at 39.5 - 5, cut to 34, and the 32-character footer at 23.
  const double mid = w.left + (w.right - w.left) / 2.0;
  if (title) {
    const double half = std::floor(static_cast<double>(title->size()) / 2);
    s.say(w.top, static_cast<int>(std::trunc(mid - half)), *title);
  }
  s.say(w.bottom, static_cast<int>(std::trunc(mid - 16)), kMemoFooter);

  s.set_colours("+W/N");
  const ui::Rect inside{w.top + 1, w.left + 1, w.bottom - 1, w.right - 1};
  s.blank(inside.top, inside.left, inside.bottom, inside.right);
  toolkit::NEWCURS(rt, 0, 7);
  std::string text;
  rt.guarded([&] {
    const Value v = t.get(field);
    // A value that is not character text leaves the editor starting empty.
    if (v.is_character()) text = v.text();
  });
  ui::MemoSpec desc;
  desc.window = inside;
  desc.editable = true;
  desc.callback = OperationRef("UFUNC");
  desc.line_length = inside.width();
  desc.tab_size = kTabSize;
  MemoNotice& notice = rt.module_state<MemoNotice>();
  // Cleared before editing, so that a notice found afterwards can only come from this window.
  notice.under.reset();
  const ui::MemoOutcome outcome = ui::edit_memo(rt, text, desc);
  toolkit::NEWCURS(rt, cursor_top, cursor_bottom);

  if (outcome.saved) {
    bool locked = false;
    rt.guarded([&] { locked = t.rlock(); });
    if (locked) {
      Status stored;
      rt.guarded([&] {
        // The record is committed while the lock is still held, then released.
        stored = t.put(field, Value::character(outcome.text));
        t.commit();
        t.unlock();
      });
      if (!stored.ok()) toolkit::ERR_MSG(rt, stored.error().message);
    } else {
      toolkit::ERR_MSG(rt, kMemoNotLocked);
    }
  } else {
    // The wait keeps the notice readable for up to a second; a key ends it sooner.
    rt.inkey(kAbandonSeconds);
    if (notice.under) s.restore(kNoticeRow, kNoticeColumn, kNoticeRow, kNoticeRight, *notice.under);
  }
  notice.under.reset();
  s.restore(w.top, w.left, w.bottom + 1, w.right + 2, under);
  s.set_colours(colours);
  s.move_to(cursor_row, cursor_col);
  // True means that the user chose to save. A failed lock or store has shown its message and still
  // gives true.
  return outcome.saved;
}

ui::MemoResult UFUNC(Runtime& rt, ui::MemoMode mode, int /*line*/, int /*column*/) {
  // Only a key the editor hands over counts: a key left over from before the window
  // opened is no abandon.
  if ((mode == ui::MemoMode::kKeyUnchanged || mode == ui::MemoMode::kKeyChanged) &&
      rt.last_key() == key::kEsc) {
    rt.tone(500, 1);
    rt.tone(500, 1);
    screen::Screen& s = rt.screen();
    // The strip has to be saved before the notice is written over it; MEMEDIT puts it back.
    rt.module_state<MemoNotice>().under =
        s.save(kNoticeRow, kNoticeColumn, kNoticeRow, kNoticeRight);
    s.say(kNoticeRow, kNoticeColumn, kMemoNotUpdated);
  }
  return ui::MemoResult::kDefault;
}

}  // namespace vortel::datafiles
