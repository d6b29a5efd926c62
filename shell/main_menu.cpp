#include "shell/main_menu.h"

#include <array>
#include <string>

#include "platform/input/keys.h"
#include "platform/screen/screen.h"
#include "platform/ui/menu.h"
#include "shell/headings.h"
#include "shell/setup_table.h"
#include "shell/state.h"
#include "shell/system_setup.h"
#include "toolkit/dialogs.h"
#include "toolkit/pop_up.h"

namespace vortel::shell {
namespace {

using runtime::Operation;
using runtime::OperationRef;

struct HotKey {
  int key;
  std::string_view operation;
};
constexpr std::array<HotKey, 5> kHotKeys = {{
    {key::kF1, kHelpOperation},
    {key::kF4, kNotepadOperation},
    {key::kF6, kCalculatorOperation},
    {key::kF7, kPhoneOperation},
    {key::kF8, kCalendarOperation},
}};

struct Prompt {
  int row;
  std::string_view text;
  std::string_view message;
};
constexpr int kPromptColumn = 26;
// The order must follow Choice, since a prompt's position, counted from 1, is its choice number:
// System Setup is the seventh entry and so matches kSystemSetup, 7. Row 16 is skipped to leave
// room for the rule.
constexpr std::array<Prompt, 8> kPrompts = {{
    {10, "   Notepad                ", "Select or use F4 at any time"},
    {11, "   Calculator             ", "Select or use F6 at any time"},
    {12, "   Phone Directory        ", "Select or use F7 at any time"},
    {13, "   Appointment Calendar   ", "Select or use F8 at any time"},
    {14, "   Query / Update files   ", "Add, Change, Delete and Display    "},
    {15, "   Create a File          ", "Used to design and create a data base"},
    {17, "   System Setup           ", "Used to set headings, passwords, etc."},
    {18, "   EXIT to DOS            ", "Returns control to DOS"},
}};
constexpr int kRuleRow = 16;
constexpr std::string_view kRule = " ------------------------ ";

enum Choice {
  kEscape = 0,
  kNotepad = 1,
  kCalculator = 2,
  kPhone = 3,
  kCalendar = 4,
  kQueryFiles = 5,
  kCreateFile = 6,
  kSystemSetup = 7,
  kExit = 8,
};

constexpr int kWipePattern = 6;
constexpr double kWipeDelay = 10;

void draw_menu(Runtime& rt) {
  // TITLE is assigned before SCRHEAD because the heading shows it.
  rt.vars().assign(vars::TITLE, std::string("Main Menu"));
  SCRHEAD(rt);
  screen::Screen& s = rt.screen();
  // Blanking from row 6 down clears what the last operation left there before the frame is drawn.
  s.blank(6, 0, screen::kRows - 1, screen::kColumns - 1);
  s.frame(9, 25, 19, 55, screen::Frame::kDouble);
  s.say(kRuleRow, kPromptColumn, kRule);
  s.set_cursor_shape(screen::kHiddenCursor);
}

int choose(Runtime& rt) {
  ui::LightBarMenu menu;
  for (const Prompt& p : kPrompts)
    menu.add(p.row, kPromptColumn, std::string(p.text), std::string(p.message));
  menu.set_message_row(kMenuMessageRow);
  return menu.run(rt, vars::SEL.name);
}

// The phone directory gives F4 a meaning of its own (its form letters), so the key must
// reach it rather than open the notepad while it runs.
void phone_directory(Runtime& rt) {
  // The destructor binds F4 again however the scope is left, so an exception out of the directory
  // cannot leave the key without its notepad.
  struct RebindNotepad {
    Runtime& rt;
    ~RebindNotepad() { rt.hot_keys().bind(key::kF4, OperationRef(std::string(kNotepadOperation))); }
  } rebind{rt};
  rt.hot_keys().unbind(key::kF4);
  rt.invoke(kPhoneOperation);
}

// The accessories opened from the menu: a failure inside one ends only it, and the menu
// comes back. One that is not there at all is the menu's own failure.
void open_contained(Runtime& rt, std::string_view operation) {
  if (!rt.registry().contains(operation)) rt.invoke(operation);
  rt.contain([&] { rt.invoke(operation); });
}

// The data files and the reminder at the start open over the menu (or the start's screen)
// itself, with no pop-up guard of their own: a failure inside one ends only it, shown over
// the screen as it was, and the desk goes on. One that is not there is the menu's failure.
void run_contained(Runtime& rt, std::string_view operation) {
  if (!rt.registry().contains(operation)) rt.invoke(operation);
  toolkit::run_choice(rt, [&] { rt.invoke(operation); });
}

}  // namespace

void start_up(Runtime& rt) {
  for (const HotKey& hot : kHotKeys)
    rt.hot_keys().bind(hot.key, OperationRef(std::string(hot.operation)));
  runtime::Vars& v = rt.vars();
  v.set_public(vars::PHONEHEAD, std::string("PHONE LISTING"));
  rt.set().table.deleted = true;
  if (!setup_table_exists(rt)) create_setup_table(rt);
  // A setup table held by another station reads as an empty one, and the user is told.
  SetupValues setup;
  if (rt.use(kSetupTable))
    setup = read_setup(rt);
  else
    ERROR(rt, kSetupInUse);
  // An appointment table the reminder cannot read must not keep the user from the desk
  // (nor from System Setup, where the reminder is switched off).
  if (setup.check_appointments) run_contained(rt, kReminderOperation);
  v.set_public(vars::SHD, setup.screen_heading);
  v.set_public(vars::PHD, setup.print_heading);
  v.set_public(vars::UPDATFLG, setup.update);
  v.set_public(vars::MFILTER, std::string(" "));
  v.set_public(vars::TITLE, std::string());
  v.set_public(vars::CURFILE, std::string(12, ' '));
  v.set_public(vars::SEL, 0);
}

void VORTEL(Runtime& rt) {
  Operation op(rt, "VORTEL");
  start_up(rt);
  for (;;) {
    draw_menu(rt);
    switch (choose(rt)) {
      case kNotepad:
        open_contained(rt, kNotepadOperation);
        break;
      case kCalculator:
        open_contained(rt, kCalculatorOperation);
        break;
      case kPhone:
        rt.contain([&] { phone_directory(rt); });
        break;
      case kCalendar:
        open_contained(rt, kCalendarOperation);
        break;
      case kQueryFiles:
        run_contained(rt, kQueryFilesOperation);
        break;
      case kCreateFile:
        run_contained(rt, kCreateFileOperation);
        break;
      case kSystemSetup:
        toolkit::run_choice(rt, [&] { system_setup(rt); });
        break;
      case kExit:
        toolkit::CLRSCR(rt, kWipePattern, kWipeDelay);
        rt.guarded([&] { rt.tables().close_all(); });
        return;
      default:
        break;
    }
  }
}

}  // namespace vortel::shell
