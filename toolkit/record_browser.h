// The accessories' record browser: the table of the current work area in a shadowed
// single-line box, the key line under it (A Add, E Edit, D Delete, the arrows, Esc), and
// the callback ACT that turns A, E and D into adding, editing and deleting records. What
// is particular to each caller is plugged in by name: the add/edit form, and optional
// hooks for idle moments (SPECBROW), other keys (ADDCASE) and a deletion of its own
// (SPECIALDEL); NOSAVE, when it exists, leaves saving the screen to the caller.
//
// While a browse runs, BROW and ACT give what they call (the form and the hooks) the
// private variables SAYCOLOR, GETCOLOR, PREV_COLOR, MENU_LVL, ADD_EDIT, MODE, CUR_ROW and
// RETKEY. A hook belongs to the browse it was defined for: when one browse opens over
// another (an accessory's hot key pressed in the calendar's day list), only hooks defined
// after the outer browse started count for the inner one, so the outer caller's hooks
// never run on the inner table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/runtime/vars.h"
#include "platform/ui/browser.h"

namespace vortel::toolkit {

namespace vars {
using runtime::Var;
// Set by the caller before BROW; only their existence counts for NOSAVE.
inline constexpr Var<Value> NOSAVE{"NOSAVE"};
inline constexpr Var<std::string> SPECBROW{"SPECBROW"};
inline constexpr Var<std::string> ADDCASE{"ADDCASE"};
inline constexpr Var<std::string> SPECIALDEL{"SPECIALDEL"};
// Given by BROW and ACT to everything the browse calls.
inline constexpr Var<std::string> SAYCOLOR{"SAYCOLOR"};
inline constexpr Var<std::string> GETCOLOR{"GETCOLOR"};
inline constexpr Var<std::string> PREV_COLOR{"PREV_COLOR"};
inline constexpr Var<int> MENU_LVL{"MENU_LVL"};
inline constexpr Var<std::string> ADD_EDIT{"ADD_EDIT"};
inline constexpr Var<std::string> MODE{"MODE"};
inline constexpr Var<int> CUR_ROW{"CUR_ROW"};
inline constexpr Var<int> RETKEY{"RETKEY"};
}  // namespace vars

// The columns of the browse: one expression text per column, evaluated for every record
// shown, and the heading of each.
struct BrowseFields {
  std::vector<std::string> fields;
  std::vector<std::string> heads;
};

// Opens the browse window from (top, left) to (bottom, right) in `saycolor` with the
// highlight in `getcolor`, runs the form named `add_edit` for A and E, and with
// `menu_lvl` 1 shows Delete on the key line and deletes on D (2: D goes to ADDCASE like
// any other key). Ends when the callback returns 0 (Esc, or a hook's 0). Without NOSAVE
// the whole screen is saved and put back; the colour setting is put back always.
void BROW(runtime::Runtime& rt, int top, int left, int bottom, int right, std::string_view saycolor,
          std::string_view getcolor, std::string_view add_edit, int menu_lvl,
          const BrowseFields& columns);

// The browser's callback: `browmode` the browser's state, `indx` the current column. Ends
// the browse on Esc, repaints after a deletion; the form's RETKEY and the hooks' numbers
// are passed on as they are.
ui::BrowseResult ACT(runtime::Runtime& rt, ui::BrowseState browmode, int indx);

// The key lines on row 24: with Delete (level 1) and without (level 2).
void LISTMENU1(runtime::Runtime& rt);
void LISTMENU2(runtime::Runtime& rt);

// Runs the add/edit form named by ADD_EDIT in its frame: rows CUR_ROW - 1 to 24 are
// saved, the save/exit line is written on row 23, and everything is put back afterwards.
void STATUS(runtime::Runtime& rt);

// The texts of the browse.
inline constexpr std::string_view kDeleteQuestion = "This record will be deleted from the file";
inline constexpr std::string_view kDeleteConfirm = "Do you want to do this";
inline constexpr std::string_view kCannotLockDelete = "Unable to lock record, record not deleted";

}  // namespace vortel::toolkit
