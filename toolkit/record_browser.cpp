#include "toolkit/record_browser.h"

#include <optional>
#include <utility>

#include "platform/input/keys.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"
#include "platform/ui/browser.h"
#include "toolkit/dialogs.h"
#include "toolkit/pop_up.h"

namespace vortel::toolkit {
namespace {

using runtime::Operation;
using runtime::Runtime;

constexpr std::string_view kInverse = "I";
constexpr std::string_view kHeadingSeparator = "\xC4";
constexpr std::string_view kColumnSeparator = "\xB3";
constexpr std::string_view kCallback = "ACT";
constexpr std::string_view kKeyLinePrefix = "listmenu";
constexpr std::string_view kArrows = "\x18\x19";
constexpr std::string_view kStatusLine = "save edits        exit without saving";

constexpr int kKeyLineRow = 24;
constexpr int kStatusRow = 23;
constexpr int kSingleLineBox = 2;

// The browses running, innermost last: for each, the first frame whose hooks are its own,
// and the first frame whose hooks belong to a browse opened over it.
struct RunningBrowse {
  std::size_t own_hooks_from;
  std::size_t inner_hooks_from;
};
struct RunningBrowses {
  std::vector<RunningBrowse> open;
};

class BrowseRunning {
 public:
  BrowseRunning(Runtime& rt, RunningBrowse browse) : open_(rt.module_state<RunningBrowses>().open) {
    open_.push_back(browse);
  }
  ~BrowseRunning() { open_.pop_back(); }
  BrowseRunning(const BrowseRunning&) = delete;
  BrowseRunning& operator=(const BrowseRunning&) = delete;

 private:
  std::vector<RunningBrowse>& open_;
};

// The first frame from which hooks count for the innermost running browse (any frame,
// public variables included, when none runs).
std::size_t own_hooks_from(Runtime& rt) {
  const auto& open = rt.module_state<RunningBrowses>().open;
  return open.empty() ? 0 : open.back().own_hooks_from;
}

// The same for a browse about to start.
std::size_t new_hooks_from(Runtime& rt) {
  const auto& open = rt.module_state<RunningBrowses>().open;
  return open.empty() ? 0 : open.back().inner_hooks_from;
}

// A hook of the running browse: visible, and defined for this browse.
template <class T>
bool hook_exists(Runtime& rt, const runtime::Var<T>& var, std::size_t from) {
  const std::optional<std::size_t> frame = rt.vars().frame_of(var.name);
  return frame.has_value() && *frame >= from;
}

// The number a hook function gives, as a browser result.
ui::BrowseResult call_hook(Runtime& rt, const runtime::Var<std::string>& var) {
  const std::string name = rt.vars().get(var);
  return ui::browse_result(rt.invoke(name));
}

void set_browse_colours(Runtime& rt) {
  rt.screen().set_colours(rt.vars().get(vars::SAYCOLOR) + "," + rt.vars().get(vars::GETCOLOR));
}

struct KeyLabel {
  int key_col;
  std::string_view key;
  int word_col;
  std::string_view words;
};

// Key names in inverse, the words after them in the colour in force when the browse began.
void key_line(Runtime& rt, std::span<const KeyLabel> labels) {
  screen::Screen& s = rt.screen();
  const std::string before = s.colour_text();
  const std::string previous = rt.vars().get(vars::PREV_COLOR);
  for (const KeyLabel& label : labels) {
    s.set_colours(kInverse);
    s.say(kKeyLineRow, label.key_col, label.key);
    s.set_colours(previous);
    s.say(kKeyLineRow, label.word_col, label.words);
  }
  s.set_colours(before);
}

void delete_record(Runtime& rt) {
  table::Table& t = rt.current_table();
  if (t.eof()) return;  // nothing is highlighted: there is no record to delete
  if (!YES_NO(rt, kDeleteQuestion, kDeleteConfirm)) return;
  if (!t.rlock()) {
    ERR_MSG(rt, kCannotLockDelete);
    return;
  }
  // The lock stays: it lasts until another record is locked or the table is closed.
  t.delete_record();
  t.skip(-1);
}

// The form's answer in RETKEY, a browser result (kGoOn unless the form sets another).
ui::BrowseResult edit_with(Runtime& rt, std::string_view mode) {
  rt.vars().assign(vars::MODE, std::string(mode));
  rt.vars().assign(vars::RETKEY, ui::code(ui::BrowseResult::kGoOn));
  STATUS(rt);
  return static_cast<ui::BrowseResult>(rt.vars().get(vars::RETKEY));
}

ui::BrowseResult act(Runtime& rt, ui::BrowseState browmode) {
  const std::size_t from = own_hooks_from(rt);
  if (ui::code(browmode) < ui::code(ui::BrowseState::kKey)) {
    if (hook_exists(rt, vars::SPECBROW, from)) return call_hook(rt, vars::SPECBROW);
    return ui::BrowseResult::kGoOn;
  }
  const int k = rt.last_key();
  if (k == key::kEsc) return ui::BrowseResult::kStop;
  if (k == key::kEnter) {
    rt.push_keys({key::kLeft, key::kDown});
    return ui::BrowseResult::kGoOn;
  }
  if ((k == 'D' || k == 'd') && rt.vars().get(vars::MENU_LVL) == 1) {
    if (hook_exists(rt, vars::SPECIALDEL, from))
      rt.invoke(rt.vars().get(vars::SPECIALDEL));
    else
      delete_record(rt);
    return ui::BrowseResult::kRepaint;
  }
  if (k == 'A' || k == 'a') return edit_with(rt, "A");
  if (k == 'E' || k == 'e') return edit_with(rt, "E");
  if (hook_exists(rt, vars::ADDCASE, from)) return call_hook(rt, vars::ADDCASE);
  return ui::BrowseResult::kGoOn;
}

}  // namespace

void BROW(Runtime& rt, int top, int left, int bottom, int right, std::string_view saycolor,
          std::string_view getcolor, std::string_view add_edit, int menu_lvl,
          const BrowseFields& columns) {
  // Each accessory opens the browse for a list of its own: its waits are the caller's
  // place, so that help written for one accessory's list shows at no other.
  Operation op(rt, "BROW", runtime::Place::kCaller);
  screen::Screen& s = rt.screen();
  runtime::Vars& v = rt.vars();
  const std::size_t from = new_hooks_from(rt);
  // Hooks defined from here on (inside the forms and hooks this browse calls) belong to a
  // browse opened over this one.
  BrowseRunning running(rt, RunningBrowse{from, v.depth() + 1});

  const bool save_screen = !hook_exists(rt, vars::NOSAVE, from);
  std::string saved;
  if (save_screen) saved = s.save();

  v.set_private(vars::SAYCOLOR, std::string(saycolor));
  v.set_private(vars::GETCOLOR, std::string(getcolor));
  v.set_private(vars::MENU_LVL, menu_lvl);
  v.set_private(vars::ADD_EDIT, std::string(add_edit));
  v.set_private(vars::MODE, std::string());
  v.set_private(vars::CUR_ROW, 0);
  v.set_private(vars::RETKEY, 1);

  s.erase_to_end_of_screen(kStatusRow, 0);
  const std::string previous = s.colour_text();
  v.set_private(vars::PREV_COLOR, previous);
  s.set_colours(kInverse);
  rt.invoke(std::string(kKeyLinePrefix) + std::to_string(menu_lvl));

  set_browse_colours(rt);
  EXBOX(rt, top, left, bottom, right, kSingleLineBox, 0, " ", true);

  ui::BrowseSpec spec;
  spec.rect = ui::Rect{top + 1, left + 1, bottom - 1, right - 1};
  for (std::size_t i = 0; i < columns.fields.size(); ++i)
    spec.columns.emplace_back(columns.fields[i],
                              i < columns.heads.size() ? columns.heads[i] : std::string());
  spec.heading_separator = kHeadingSeparator;
  spec.column_separator = kColumnSeparator;
  spec.callback = runtime::OperationRef(std::string(kCallback));
  ui::browse(rt, spec);

  if (save_screen) s.restore(saved);
  s.set_colours(previous);
}

ui::BrowseResult ACT(Runtime& rt, ui::BrowseState browmode, int /*indx*/) {
  Operation op(rt, "ACT");
  screen::Screen& s = rt.screen();
  s.set_colours(kInverse);
  rt.vars().assign(vars::CUR_ROW, s.row());
  ui::BrowseResult result = ui::BrowseResult::kGoOn;
  // A failure in an action (an add the disk has no room for, a print) ends only that
  // action: the list stays open and is painted again.
  if (!run_action(rt, [&] { rt.guarded([&] { result = act(rt, browmode); }); }))
    result = ui::BrowseResult::kRepaint;
  set_browse_colours(rt);
  return result;
}

void LISTMENU1(Runtime& rt) {
  Operation op(rt, "LISTMENU1");
  static constexpr KeyLabel kLabels[] = {
      {8, "A", 10, "Add"},          {21, "E", 23, "Edit"},      {33, "D", 35, "Delete"},
      {47, kArrows, 50, "to move"}, {62, "Esc", 66, "to exit"},
  };
  key_line(rt, kLabels);
}

void LISTMENU2(Runtime& rt) {
  Operation op(rt, "LISTMENU2");
  static constexpr KeyLabel kLabels[] = {
      {12, "A", 14, "Add"},
      {26, "E", 28, "Edit"},
      {40, kArrows, 43, "to move"},
      {55, "Esc", 59, "to exit"},
  };
  key_line(rt, kLabels);
}

void STATUS(Runtime& rt) {
  Operation op(rt, "STATUS");
  screen::Screen& s = rt.screen();
  const int cur_row = rt.vars().get(vars::CUR_ROW);
  const int from_row = cur_row - 1;
  const std::string saved = s.save(from_row, 0, screen::kRows - 1, screen::kColumns - 1);

  s.set_colours(rt.vars().get(vars::PREV_COLOR));
  s.erase_to_end_of_screen(kStatusRow, 0);
  s.say(kStatusRow, 25, kStatusLine);
  s.set_colours(kInverse);
  s.say(kStatusRow, 18, "Ctrl-W");
  s.say(kStatusRow, 39, "Esc");

  rt.invoke(rt.vars().get(vars::ADD_EDIT));

  s.restore(from_row, 0, screen::kRows - 1, screen::kColumns - 1, saved);
}

}  // namespace vortel::toolkit
