/*
 * Lets the help functions be called by name: each wrapper unpacks its arguments, calls the typed
 * function and returns a Value, nil where there is no result.
 */
#include "help/install.h"

#include "help/help.h"
#include "help/help_table.h"
#include "platform/runtime/runtime.h"

namespace vortel::help {
namespace {

using runtime::Args;

Value helpdev_by_name(Runtime& rt, const Args& args) {
  // These strings own the text that the views passed to HELPDEV point into, so they must live
  // until it returns. An absent argument stays nullopt rather than empty text, which lets HELPDEV
  // recognise a call without arguments.
  const std::optional<std::string> operation = args.opt_text(0);
  const std::optional<std::string> variable = args.opt_text(2);
  HELPDEV(rt, operation ? std::optional<std::string_view>(*operation) : std::nullopt,
          args.opt_number(1), variable ? std::optional<std::string_view>(*variable) : std::nullopt);
  return Value::nil();
}

Value editfunc_by_name(Runtime& rt, const Args& args) {
  const auto mode = static_cast<ui::MemoMode>(args.opt_integer(0).value_or(0));
  return Value::number(ui::code(
      EDITFUNC(rt, mode, args.opt_integer(1).value_or(0), args.opt_integer(2).value_or(0))));
}

Value help_head_by_name(Runtime& rt, const Args&) {
  HELP_HEAD(rt);
  return Value::nil();
}

Value getcolor_by_name(Runtime& rt, const Args& args) {
  // The colour number has no fallback here, unlike the optional arguments above.
  return Value::character(GETCOLOR(rt, args.integer(0)));
}

constexpr runtime::OperationEntry kOperations[] = {
    {"HELPDEV", 0, 3, helpdev_by_name},
    {"EDITFUNC", 0, 3, editfunc_by_name},
    {"HELP_HEAD", 0, 0, help_head_by_name},
    {"GETCOLOR", 1, 1, getcolor_by_name},
};

}  // namespace

void install(runtime::Registry& registry) {
  registry.add(kOperations);
}

}  // namespace vortel::help
