/*
 * Lets the notepad's typed functions be called by name. Each wrapper takes its arguments by
 * position, calls one function and packs the result into a Value, or nil when there is none to
 * hand back. The table ties names to wrappers, and install gives the whole table to the registry.
 */
#include "notepad/install.h"

#include "notepad/notepad.h"
#include "platform/runtime/runtime.h"

namespace vortel::notepad {
namespace {

using runtime::Args;

Value popnote_by_name(Runtime& rt, const Args&) {
  POPNOTE(rt);
  return Value::nil();
}

Value frowlfun_by_name(Runtime& rt, const Args& args) {
  const auto mode = static_cast<ui::MemoMode>(args.integer(0));
  return Value::number(ui::code(FROWLFUN(rt, mode, args.integer(1), args.integer(2))));
}

Value keyhelp_by_name(Runtime& rt, const Args&) {
  KEYHELP(rt);
  return Value::nil();
}

Value stat_msg_by_name(Runtime& rt, const Args& args) {
  return Value::number(STAT_MSG(rt, args.text(0)));
}

Value problem_by_name(Runtime& rt, const Args& args) {
  return Value::number(PROBLEM(rt, args.text(0)));
}

Value settings_by_name(Runtime& rt, const Args&) {
  return Value::number(SETTINGS(rt));
}

Value getvar_by_name(Runtime& rt, const Args& args) {
  return GETVAR(rt, args.text(0), args.text(1));
}

Value newfile_by_name(Runtime& rt, const Args&) {
  return Value::number(NEWFILE(rt));
}

// The bool from FILEWRITE is dropped: a caller by name gets nil even when the write fails, after
// PROBLEM has reported it.
Value filewrite_by_name(Runtime& rt, const Args& args) {
  FILEWRITE(rt, args.text(0), args.text(1));
  return Value::nil();
}

// Only '/' separates directories, so "/DOCS/A.TXT" gives "A.TXT".
Value stripdir_by_name(Runtime&, const Args& args) {
  return Value::character(STRIPDIR(args.text(0)));
}

// A true argument puts "NEW FILE" first in the picker; an empty result means no file was chosen or
// it was too large.
Value getfile_by_name(Runtime& rt, const Args& args) {
  return Value::character(GETFILE(rt, args.logical(0)));
}

Value notepad_hd_by_name(Runtime& rt, const Args&) {
  NOTEPAD_HD(rt);
  return Value::nil();
}

// The highest argument index a wrapper reads must stay below its entry's first number.
constexpr runtime::OperationEntry kOperations[] = {
    {"POPNOTE", 0, 3, popnote_by_name},     {"FROWLFUN", 3, 3, frowlfun_by_name},
    {"KEYHELP", 0, 0, keyhelp_by_name},     {"STAT_MSG", 1, 1, stat_msg_by_name},
    {"PROBLEM", 1, 1, problem_by_name},     {"SETTINGS", 0, 0, settings_by_name},
    {"GETVAR", 2, 2, getvar_by_name},       {"NEWFILE", 0, 0, newfile_by_name},
    {"FILEWRITE", 2, 2, filewrite_by_name}, {"STRIPDIR", 1, 1, stripdir_by_name},
    {"GETFILE", 1, 1, getfile_by_name},     {"NOTEPAD_HD", 0, 0, notepad_hd_by_name},
};

}  // namespace

void install(runtime::Registry& registry) {
  registry.add(kOperations);
}

}  // namespace vortel::notepad
