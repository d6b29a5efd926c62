/*
 * Wraps the shell's operations for calls by name: a wrapper takes its arguments from the list by
 * position, calls the typed function and gives the outcome back as a Value, nil where there is
 * none.
 */
#include "shell/install.h"

#include "platform/runtime/runtime.h"
#include "shell/headings.h"
#include "shell/main_menu.h"
#include "shell/record_editor.h"

namespace vortel::shell {
namespace {

using runtime::Args;

Value vortel_by_name(Runtime& rt, const Args&) {
  VORTEL(rt);
  return Value::nil();
}

Value scrhead_by_name(Runtime& rt, const Args&) {
  SCRHEAD(rt);
  return Value::nil();
}

Value prthead_by_name(Runtime& rt, const Args&) {
  PRTHEAD(rt);
  return Value::nil();
}

Value error_by_name(Runtime& rt, const Args& args) {
  ERROR(rt, args.text(0));
  return Value::nil();
}

// MEMED's options are not passed on, so a caller by name cannot name a password field.
Value memed_by_name(Runtime& rt, const Args& args) {
  MEMED(rt, args.text(0));
  return Value::nil();
}

Value ed_by_name(Runtime& rt, const Args& args) {
  const auto state = static_cast<ui::BrowseState>(args.integer(0));
  return Value::number(ui::code(ED(rt, state, args.integer(1))));
}

Value ed2_by_name(Runtime& rt, const Args& args) {
  const auto state = static_cast<ui::BrowseState>(args.integer(0));
  return Value::number(ui::code(ED2(rt, state, args.integer(1))));
}

// The two counts in a row equal the number of arguments its wrapper reads and must change with it.
// The texts ED and ED2 are the ones MEMED gives the browser as its callback.
constexpr runtime::OperationEntry kOperations[] = {
    {"VORTEL", 0, 0, vortel_by_name},   {"SCRHEAD", 0, 0, scrhead_by_name},
    {"PRTHEAD", 0, 0, prthead_by_name}, {"ERROR", 1, 1, error_by_name},
    {"MEMED", 1, 1, memed_by_name},     {"ED", 2, 2, ed_by_name},
    {"ED2", 2, 2, ed2_by_name},
};

}  // namespace

void install(runtime::Registry& registry) {
  registry.add(kOperations);
}

}  // namespace vortel::shell
