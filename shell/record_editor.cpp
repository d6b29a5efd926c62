#include "shell/record_editor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/input/keys.h"
#include "platform/screen/screen.h"
#include "platform/table/table.h"
#include "platform/ui/browser.h"
#include "platform/ui/form.h"
#include "platform/ui/one_key.h"
#include "shell/headings.h"
#include "shell/password.h"
#include "shell/setup_table.h"
#include "shell/state.h"
#include "toolkit/pop_up.h"

namespace vortel::shell {
namespace {

using runtime::Operation;
using runtime::OperationRef;

constexpr ui::Rect kBrowseArea{7, 0, 22, 79};
constexpr std::string_view kHeadingSeparator = "\xC4";
constexpr std::string_view kColumnSeparator = "\xB3";

constexpr int kRecordRow = 3;
constexpr int kRecordColumn = 67;
constexpr int kModeRow = 3;
constexpr int kModeColumn = 1;
// The mode labels are erased up to the left edge of the heading box.
constexpr int kModeWidth = 19;
constexpr int kEntryRow = 23;
constexpr int kEntryColumn = 10;

constexpr std::string_view kRecordLabel = "Record ";
constexpr std::string_view kAddMode = "Add Mode";
constexpr std::string_view kDeleteMode = "Delete Mode";
constexpr std::string_view kRecordToDelete = "Record to delete ";
// Five digits, or as many as the table's last record number has.
constexpr std::size_t kDeleteDigits = 5;
constexpr std::string_view kDeleteVariable = "DELREC";
constexpr std::string_view kCannotAdd = "Cannot add record at this time";
constexpr std::string_view kSetupLookOnly =
    "Read only: the setup is changed through System Setup while a password is set";
// The memo window of the data-file module, used for memo cells when it is there.
constexpr std::string_view kMemoWindow = "MEMEDIT";

// What ED and ED2 work with while a MEMED runs: the column list (the field names in table
// order) and the field that holds a password, if any.
struct EditorContext {
  std::vector<std::string> fields;
  std::string password_field;
};
struct OpenEditors {
  std::vector<EditorContext> open;  // innermost last
};

EditorContext context_for(const table::Table& t, std::string password_field) {
  EditorContext ctx;
  for (const table::Field& f : t.fields()) ctx.fields.push_back(f.name);
  ctx.password_field = std::move(password_field);
  return ctx;
}

EditorContext current_context(Runtime& rt) {
  const auto& open = rt.module_state<OpenEditors>().open;
  if (!open.empty()) return open.back();
  return context_for(rt.current_table(), {});
}

bool is_password(const EditorContext& ctx, std::string_view field) {
  return !ctx.password_field.empty() && iequals(ctx.password_field, field);
}

// The cursor shows while an entry field is read and hides again afterwards.
class CursorOn {
 public:
  explicit CursorOn(Runtime& rt) : rt_(rt) {
    rt_.screen().set_cursor_shape(screen::kUnderlineCursor);
  }
  ~CursorOn() { rt_.screen().set_cursor_shape(screen::kHiddenCursor); }
  CursorOn(const CursorOn&) = delete;
  CursorOn& operator=(const CursorOn&) = delete;

 private:
  Runtime& rt_;
};

int digits(std::uint64_t n) {
  return static_cast<int>(std::to_string(n).size());
}

// "Record " and the number start at column 67 while the widest number of the table (the
// one past the last, at the end) fits to the right edge; a longer one moves them left as
// far as it needs, so that no number is cut.
// True when any record of the setup table `t` holds a password in `field`, whatever
// the filter and SET DELETED show; the table is left on the record it was on.
bool setup_password_set(table::Table& t, const std::string& field) {
  const int i = t.field_index(field);
  if (i < 0) return false;
  const std::uint32_t at = t.recno();
  const std::string filter = t.filter();
  t.set_filter("");
  bool set = false;
  for (std::uint32_t n = 1; n <= t.reccount() && !set; ++n) {
    t.go_to(n);
    set = password_is_set(t.get(i).text());
  }
  t.set_filter(filter);
  t.go_to(at);
  return set;
}

void show_record_number(Runtime& rt) {
  const table::Table& t = rt.current_table();
  screen::Screen& s = rt.screen();
  const int widest =
      static_cast<int>(kRecordLabel.size()) + digits(t.reccount() + std::uint64_t{1});
  const int col = std::min(kRecordColumn, screen::kColumns - widest);
  s.erase_to_end_of_line(kRecordRow, col);
  s.say(kRecordRow, col, std::string(kRecordLabel) + std::to_string(t.recno()));
}

// The entry field of a table field at (row, col); a character field wider than the rest
// of the row scrolls within it, and so does a date (ten positions with a four-digit year)
// next to the right edge.
ui::FieldSpec field_entry(int row, int col, const table::Field& field,
                          ui::Target target = ui::Target()) {
  std::string picture;
  const int room = screen::kColumns - col;
  constexpr int kDateWidth = 10;
  const int width = field.type == 'D' ? kDateWidth : field.length;
  if ((field.type == 'C' || field.type == 'D') && width > room && room > 0)
    picture = "@S" + std::to_string(room);
  if (target.name().empty()) target = ui::Target::field(field.name);
  return ui::FieldSpec(row, col, std::move(target), std::move(picture));
}

// What a field of a new record holds before anything is typed into it.
Value blank_value(const table::Field& field) {
  switch (field.type) {
    case 'N':
      return Value::number(Number::field(0, field.length, field.decimals));
    case 'D':
      return Value::date(Date::empty());
    case 'L':
      return Value::logical(false);
    default:
      return Value::character(std::string(static_cast<std::size_t>(field.length), ' '));
  }
}

// A new password typed without echo and stored as a tag; blank removes the password and
// Esc keeps the one there was.
void enter_password(Runtime& rt, table::Table& t, const table::Field& field, int row, int col) {
  Value typed = Value::character(std::string(kPasswordWidth, ' '));
  const ui::ReadOutcome outcome =
      ui::read_field(rt, ui::FieldSpec(row, col, ui::Target::value(field.name, typed)).with_mask());
  if (outcome.end == ui::ReadEnd::kEscape || outcome.end == ui::ReadEnd::kCleared) return;
  Status stored = t.put(field.name, Value::character(password_tag(typed.text())));
  if (!stored.ok()) rt.fail(stored.error().describe());
}

const table::Field* field_named(const table::Table& t, std::string_view name) {
  const int i = t.field_index(name);
  return i < 0 ? nullptr : &t.fields()[static_cast<std::size_t>(i)];
}

// Enter: the highlighted cell edited in place, at the cursor the browser left on it.
void edit_cell(Runtime& rt, const EditorContext& ctx, int column) {
  table::Table& t = rt.current_table();
  if (t.eof() || column < 1 || column > static_cast<int>(ctx.fields.size())) return;
  const table::Field* field = field_named(t, ctx.fields[static_cast<std::size_t>(column - 1)]);
  if (field == nullptr) return;
  if (field->type == 'M') {
    if (rt.registry().contains(kMemoWindow)) {
      const Value args[] = {Value::character(field->name)};
      rt.invoke(kMemoWindow, args);
    }
    return;
  }
  const int row = rt.screen().row();
  const int col = rt.screen().col();
  CursorOn cursor(rt);
  if (is_password(ctx, field->name))
    enter_password(rt, t, *field, row, col);
  else
    ui::read_field(rt, field_entry(row, col, *field));
  t.commit();
}

void erase_mode(Runtime& rt) {
  screen::Screen& s = rt.screen();
  s.say(kModeRow, kModeColumn, std::string(kModeWidth, ' '));
  s.erase_to_end_of_screen(kEntryRow, kEntryColumn);
}

// "+": a record filled in field by field at the foot of the screen; Esc leaves a field
// blank and goes on to the next, except on the first prompt: there it adds nothing. The
// record is appended once the first prompt is answered. Memo fields are left empty.
void add_record(Runtime& rt, const EditorContext& ctx) {
  table::Table& t = rt.current_table();
  screen::Screen& s = rt.screen();
  s.say(kModeRow, kModeColumn, kAddMode);
  {
    CursorOn cursor(rt);
    bool appended = false;
    for (const table::Field& field : t.fields()) {
      if (field.type == 'M') continue;
      s.erase_to_end_of_screen(kEntryRow, kEntryColumn);
      s.say(kEntryRow, kEntryColumn, field.name);
      const int col = kEntryColumn + static_cast<int>(field.name.size()) + 1;
      if (!appended) {
        // The first prompt is answered before there is a record to hold it.
        Value first = blank_value(field);
        if (!is_password(ctx, field.name)) {
          const ui::ReadOutcome outcome = ui::read_field(
              rt, field_entry(kEntryRow, col, field, ui::Target::value(field.name, first)));
          if (outcome.end == ui::ReadEnd::kEscape || outcome.end == ui::ReadEnd::kCleared) break;
        }
        if (!t.append_blank()) {
          erase_mode(rt);
          ERROR(rt, kCannotAdd);
          return;
        }
        appended = true;
        if (is_password(ctx, field.name)) {
          enter_password(rt, t, field, kEntryRow, col);
        } else {
          Status stored = t.put(field.name, first);
          if (!stored.ok()) rt.fail(stored.error().describe());
        }
        continue;
      }
      if (is_password(ctx, field.name))
        enter_password(rt, t, field, kEntryRow, col);
      else
        ui::read_field(rt, field_entry(kEntryRow, col, field));
    }
    if (appended) t.commit();
  }
  erase_mode(rt);
}

// "-": the record of the number typed is marked deleted once the user says yes to
// "Delete record n (Y/N)"; 0, or a number past the last record, deletes nothing.
void delete_record(Runtime& rt) {
  table::Table& t = rt.current_table();
  screen::Screen& s = rt.screen();
  s.say(kModeRow, kModeColumn, kDeleteMode);
  s.erase_to_end_of_line(kEntryRow, kEntryColumn);
  s.say(kEntryRow, kEntryColumn, kRecordToDelete);
  Value number = Value::number(0);
  {
    CursorOn cursor(rt);
    const int col = kEntryColumn + static_cast<int>(kRecordToDelete.size()) + 1;
    const std::size_t width =
        std::max(kDeleteDigits, static_cast<std::size_t>(digits(t.reccount())));
    const ui::ReadOutcome outcome = ui::read_field(
        rt, ui::FieldSpec(kEntryRow, col, ui::Target::value(std::string(kDeleteVariable), number),
                          std::string(width, '9')));
    if (outcome.end == ui::ReadEnd::kEscape) number = Value::number(0);
  }
  const double wanted = number.is_number() ? number.as_double() : 0;
  if (wanted >= 1 && wanted <= static_cast<double>(t.reccount())) {
    const auto n = static_cast<std::uint32_t>(wanted);
    s.erase_to_end_of_line(kEntryRow, kEntryColumn);
    if (ui::ask_on_row(rt, kEntryRow, kEntryColumn,
                       "Delete record " + std::to_string(n) + " (Y/N)")) {
      t.go_to(n);
      t.delete_record();
      t.commit();
    }
  }
  erase_mode(rt);
}

ui::BrowseResult updating_callback(Runtime& rt, ui::BrowseState state, int column) {
  switch (state) {
    case ui::BrowseState::kIdle:
      show_record_number(rt);
      return ui::BrowseResult::kGoOn;
    case ui::BrowseState::kKey:
      break;
    default:
      return ui::BrowseResult::kGoOn;
  }
  switch (rt.last_key()) {
    case key::kEsc:
      return ui::BrowseResult::kStop;
    case key::kEnter:
      edit_cell(rt, current_context(rt), column);
      rt.push_keys({key::kRight});
      return ui::BrowseResult::kGoOn;
    case '+':
      add_record(rt, current_context(rt));
      rt.push_keys({key::kRight});
      return ui::BrowseResult::kRepaint;
    case '-':
      delete_record(rt);
      return ui::BrowseResult::kRepaint;
    default:
      return ui::BrowseResult::kGoOn;
  }
}

std::string column_expression(const table::Field& field, bool password) {
  if (password)
    return "IIF(EMPTY(" + field.name + "),SPACE(" + std::to_string(kPasswordWidth) +
           "),REPLICATE(\"*\"," + std::to_string(kPasswordWidth) + "))";
  if (field.type == 'M') return "IIF(EMPTY(" + field.name + "),\"memo\",\"MEMO\")";
  return field.name;
}

}  // namespace

void MEMED(Runtime& rt, std::string_view title, const MemedOptions& options) {
  Operation op(rt, "MEMED");
  rt.vars().assign(vars::TITLE, std::string(title));
  SCRHEAD(rt);
  const table::Table& t = rt.current_table();

  // The setup table's password stays masked and is stored as a tag wherever the editor
  // shows it: in System Setup, and when the setup table is chosen as a data table.
  std::string password_field = options.password_field;
  if (password_field.empty() && iequals(t.alias(), kSetupTable) &&
      t.field_index(kPasswordField) >= 0)
    password_field = std::string(kPasswordField);

  // Outside System Setup the setup table is only looked at while a password guards it:
  // otherwise its editor would let anyone blank the password.
  const bool guarded_setup = options.password_field.empty() && !password_field.empty() &&
                             setup_password_set(rt.current_table(), password_field);

  auto& open = rt.module_state<OpenEditors>().open;
  open.push_back(context_for(t, password_field));
  struct CloseEditor {
    std::vector<EditorContext>& open;
    ~CloseEditor() { open.pop_back(); }
  } close_editor{open};

  ui::BrowseSpec browser;
  browser.rect = kBrowseArea;
  for (const table::Field& field : t.fields())
    browser.columns.push_back(
        {column_expression(field, is_password(open.back(), field.name)), field.name, {}});
  browser.heading_separator = kHeadingSeparator;
  browser.column_separator = kColumnSeparator;
  browser.callback = OperationRef(rt.vars().get(vars::UPDATFLG) && !guarded_setup ? "ED" : "ED2");

  screen::Screen& s = rt.screen();
  if (guarded_setup) {
    s.erase_to_end_of_line(kEntryRow, 0);
    s.say(kEntryRow, 0, kSetupLookOnly);
  }
  const screen::CursorShape shape = s.cursor_shape();
  s.set_cursor_shape(screen::kHiddenCursor);
  ui::browse(rt, browser);
  s.set_cursor_shape(shape);
  s.erase_to_end_of_line(kEntryRow, 0);
}

ui::BrowseResult ED(Runtime& rt, ui::BrowseState state, int column) {
  Operation op(rt, "ED");
  ui::BrowseResult result = ui::BrowseResult::kGoOn;
  // A failure in an edit, an add or a delete (a disk with no room) ends only that: the
  // table stays on the screen and is painted again.
  if (!toolkit::run_action(
          rt, [&] { rt.guarded([&] { result = updating_callback(rt, state, column); }); }))
    result = ui::BrowseResult::kRepaint;
  return result;
}

ui::BrowseResult ED2(Runtime& rt, ui::BrowseState state, int /*column*/) {
  Operation op(rt, "ED2");
  if (state == ui::BrowseState::kIdle) show_record_number(rt);
  if (state == ui::BrowseState::kKey && rt.last_key() == key::kEsc) return ui::BrowseResult::kStop;
  return ui::BrowseResult::kGoOn;
}

}  // namespace vortel::shell
