#include "calculator/install.h"

#include "calculator/calculator.h"
#include "platform/runtime/runtime.h"

namespace vortel::calculator {
namespace {

using runtime::Args;

// The hot-key mechanism passes the waiting operation, its line and the variable being
// read; the menu passes nothing.
Value popcalc_by_name(Runtime& rt, const Args& args) {
  POPCALC(rt, args.count() > 0);
  return Value::nil();
}

Value paste_by_name(Runtime& rt, const Args& args) {
  PASTE(rt, args.has(2) && args[2].is_character() ? args[2].text() : std::string());
  return Value::nil();
}

Value power_by_name(Runtime&, const Args& args) {
  args.number(0);  // a wrong type fails here
  args.number(1);
  return Value::number(POWER(args[0].num(), args[1].num()));
}

constexpr runtime::OperationEntry kOperations[] = {
    {"POPCALC", 0, 3, popcalc_by_name},
    {"PASTE", 0, 3, paste_by_name},
    {"POWER", 2, 2, power_by_name},
};

}  // namespace

void install(runtime::Registry& registry) {
  registry.add(kOperations);
}

}  // namespace vortel::calculator
