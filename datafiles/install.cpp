/*
 * Adapts the module's operations to the one calling form the registry uses: a runtime and an
 * argument list in, a Value out. Each adapter converts the arguments to the operation's own
 * parameter types, calls it and wraps the result; operations with nothing to report give nil.
 * Enumerations travel as plain integers in both directions. The table at the end pairs each name
 * with its adapter and argument limits, and install hands the whole table over in one call.
 */
#include "datafiles/install.h"

#include <optional>

#include "datafiles/create_file.h"
#include "datafiles/memo_window.h"
#include "datafiles/query_builder.h"
#include "datafiles/query_files.h"
#include "platform/runtime/runtime.h"

namespace vortel::datafiles {
namespace {

using runtime::Args;

Value queryfiles_by_name(Runtime& rt, const Args&) {
  QUERYFILES(rt);
  return Value::nil();
}

Value createfile_by_name(Runtime& rt, const Args&) {
  CREATEFILE(rt);
  return Value::nil();
}

Value jsetfilt_by_name(Runtime& rt, const Args&) {
  return Value::logical(JSETFILT(rt));
}

Value querybrow_by_name(Runtime& rt, const Args& args) {
  const auto state = static_cast<ui::BrowseState>(args.integer(0));
  return Value::number(ui::code(QUERYBROW(rt, state, args.integer(1))));
}

// An argument left out counts as 0, also for the mode, so the callback can be called by name with
// none.
Value queryview_by_name(Runtime& rt, const Args& args) {
  const auto mode = static_cast<ui::MemoMode>(args.opt_integer(0).value_or(0));
  return Value::number(ui::code(
      QUERYVIEW(rt, mode, args.opt_integer(1).value_or(0), args.opt_integer(2).value_or(0))));
}

Value newquery_by_name(Runtime& rt, const Args&) {
  NEWQUERY(rt);
  return Value::nil();
}

Value addfilt_by_name(Runtime& rt, const Args&) {
  return Value::logical(ADDFILT(rt));
}

Value pictemp_by_name(Runtime& rt, const Args& args) {
  return Value::character(PICTEMP(rt, args.text(0)));
}

Value showfilt_by_name(Runtime& rt, const Args&) {
  return Value::character(SHOWFILT(rt));
}

Value checknm_by_name(Runtime& rt, const Args& args) {
  return Value::logical(CHECKNM(rt, args.text(0)));
}

Value checkty_by_name(Runtime& rt, const Args& args) {
  return Value::logical(CHECKTY(rt, args.text(0)));
}

// MEMEDIT(field [, top, left, bottom, right [, title]]): the window only with all four
// corners, the title only with all six arguments.
Value memedit_by_name(Runtime& rt, const Args& args) {
  // With a corner missing this stays empty, and MEMEDIT falls back to kMemoWindow.
  std::optional<ui::Rect> window;
  if (args.has(1) && args.has(2) && args.has(3) && args.has(4))
    window = ui::Rect{args.integer(1), args.integer(2), args.integer(3), args.integer(4)};
  // MEMEDIT takes the title as a view, so the text is held in this local string until the call
  // returns.
  std::optional<std::string> title;
  if (window && args.has(5)) title = args.text(5);
  return Value::logical(MEMEDIT(rt, args.text(0), window,
                                title ? std::optional<std::string_view>(*title) : std::nullopt));
}

Value ufunc_by_name(Runtime& rt, const Args& args) {
  const auto mode = static_cast<ui::MemoMode>(args.opt_integer(0).value_or(0));
  return Value::number(
      ui::code(UFUNC(rt, mode, args.opt_integer(1).value_or(0), args.opt_integer(2).value_or(0))));
}

// The two numbers are the fewest and the most arguments: MEMEDIT takes 1 to 6. An adapter that
// reads an argument without a default needs it within the minimum, as QUERYBROW does with its 2.
constexpr runtime::OperationEntry kOperations[] = {
    {"QUERYFILES", 0, 0, queryfiles_by_name}, {"CREATEFILE", 0, 0, createfile_by_name},
    {"JSETFILT", 0, 0, jsetfilt_by_name},     {"QUERYBROW", 2, 2, querybrow_by_name},
    {"QUERYVIEW", 0, 3, queryview_by_name},   {"NEWQUERY", 0, 0, newquery_by_name},
    {"ADDFILT", 0, 0, addfilt_by_name},       {"PICTEMP", 1, 1, pictemp_by_name},
    {"SHOWFILT", 0, 0, showfilt_by_name},     {"CHECKNM", 1, 1, checknm_by_name},
    {"CHECKTY", 1, 1, checkty_by_name},       {"MEMEDIT", 1, 6, memedit_by_name},
    {"UFUNC", 0, 3, ufunc_by_name},
};

}  // namespace

void install(runtime::Registry& registry) {
  registry.add(kOperations);
}

}  // namespace vortel::datafiles
