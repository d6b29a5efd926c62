/*
 * Opens the setup table for editing once a password stored in it, if one is set, has been matched.
 * system_setup selects the table first, because store_as_tag writes to whichever table is current.
 * The stored password then decides whether ask_password runs, and a mismatch returns before the
 * editor is reached. KeepUpdateFlag spans the whole call, early returns included.
 */
#include "shell/system_setup.h"

#include <string>

#include "platform/screen/screen.h"
#include "platform/ui/form.h"
#include "shell/headings.h"
#include "shell/password.h"
#include "shell/record_editor.h"
#include "shell/setup_table.h"
#include "shell/state.h"

namespace vortel::shell {
namespace {

constexpr std::string_view kEnterPassword = "Enter Password ";
constexpr int kPasswordRow = 10;
constexpr int kPasswordColumn = 20;
constexpr std::string_view kPasswordVariable = "MPASSWORD";
constexpr std::string_view kTitle = "System Setup Table";

// UPDATFLG as it was before System Setup set it, put back on every way out.
class KeepUpdateFlag {
 public:
  // Members are initialised before the constructor body runs, so kept_ holds the old flag by the
  // time it is set to true.
  explicit KeepUpdateFlag(Runtime& rt) : rt_(rt), kept_(rt.vars().get(vars::UPDATFLG)) {
    rt_.vars().assign(vars::UPDATFLG, true);
  }
  ~KeepUpdateFlag() { rt_.vars().assign(vars::UPDATFLG, kept_); }
  KeepUpdateFlag(const KeepUpdateFlag&) = delete;
  KeepUpdateFlag& operator=(const KeepUpdateFlag&) = delete;

 private:
  Runtime& rt_;
  bool kept_;
};

std::string ask_password(Runtime& rt) {
  screen::Screen& s = rt.screen();
  s.say(kPasswordRow, kPasswordColumn, kEnterPassword);
  Value typed = Value::character(std::string(kPasswordWidth, ' '));
  // The prompt is 15 characters long, so it fills columns 20 to 34 and the field starts at 20 + 15
  // + 1 = 36, leaving column 35 between them.
  const int col = kPasswordColumn + static_cast<int>(kEnterPassword.size()) + 1;
  const screen::CursorShape shape = s.cursor_shape();
  s.set_cursor_shape(screen::kUnderlineCursor);
  ui::read_field(
      rt, ui::FieldSpec(kPasswordRow, col, ui::Target::value(std::string(kPasswordVariable), typed))
              .with_mask());
  s.set_cursor_shape(shape);
  return typed.is_character() ? typed.text() : std::string();
}

// A password stored as typed is replaced by its tag on the first record.
void store_as_tag(Runtime& rt, const std::string& typed) {
  rt.guarded([&] {
    table::Table& t = rt.current_table();
    Status stored = t.put(kPasswordField, Value::character(password_tag(typed)));
    if (!stored.ok()) rt.fail(stored.error().describe());
    t.commit();
  });
}

}  // namespace

void system_setup(Runtime& rt) {
  KeepUpdateFlag keep(rt);
  if (!rt.use(kSetupTable)) {
    ERROR(rt, kSetupInUse);
    return;
  }
  rt.screen().blank(6, 0, screen::kRows - 1, screen::kColumns - 1);
  const std::string stored = read_setup(rt).password;
  if (password_is_set(stored)) {
    const std::string typed = ask_password(rt);
    if (!password_matches(stored, typed)) {
      ERROR(rt, kWrongPassword);
      return;
    }
    // Reached only after a match, so the typed text is known to be right before it replaces the
    // stored value; an existing tag is left alone.
    if (!is_password_tag(stored)) store_as_tag(rt, typed);
  }
  MEMED(rt, kTitle, MemedOptions{std::string(kPasswordField)});
}

}  // namespace vortel::shell
