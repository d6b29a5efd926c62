/*
 * Makes the directory's operations callable by name. Each wrapper gives one operation the
 * signature that the table of entries takes, turning an int result into a number and no result
 * into nil; install() enters the table and then has the dialer enter its own operations.
 */
#include "phone/install.h"

#include "phone/addresses.h"
#include "phone/dialer.h"
#include "phone/directory.h"
#include "phone/find.h"
#include "phone/printing.h"
#include "platform/runtime/runtime.h"

namespace vortel::phone {
namespace {

using runtime::Args;

// A hot key passes the interrupted operation's name, line and variable; the main menu
// passes nothing. Only whether arguments came counts.
Value popphone_by_name(Runtime& rt, const Args& args) {
  POPPHONE(rt, args.count() > 0);
  return Value::nil();
}

Value phonemaint_by_name(Runtime& rt, const Args&) {
  PHONEMAINT(rt);
  return Value::nil();
}

Value addresses_by_name(Runtime& rt, const Args&) {
  return Value::number(ADDRESSES(rt));
}

Value viewaddr_by_name(Runtime& rt, const Args&) {
  VIEWADDR(rt);
  return Value::nil();
}

Value printphone_by_name(Runtime& rt, const Args&) {
  PRINTPHONE(rt);
  return Value::nil();
}

Value ph_head_by_name(Runtime& rt, const Args&) {
  PH_HEAD(rt);
  return Value::nil();
}

Value phonemail_by_name(Runtime& rt, const Args&) {
  PHONEMAIL(rt);
  return Value::nil();
}

// The browser acts on this number, so it is passed on just as FINDPHONE gives it.
Value findphone_by_name(Runtime& rt, const Args&) {
  return Value::number(FINDPHONE(rt));
}

Value phoneidle_by_name(Runtime& rt, const Args&) {
  return Value::number(PHONEIDLE(rt));
}

// The names are what callers pass as text, so renaming one here breaks them without a compile
// error. POPPHONE's 0 and 3 cover its two kinds of call, with nothing or with the three values of
// a hot key.
constexpr runtime::OperationEntry kOperations[] = {
    {"POPPHONE", 0, 3, popphone_by_name},     {"PHONEMAINT", 0, 0, phonemaint_by_name},
    {"ADDRESSES", 0, 0, addresses_by_name},   {"VIEWADDR", 0, 0, viewaddr_by_name},
    {"PRINTPHONE", 0, 0, printphone_by_name}, {"PH_HEAD", 0, 0, ph_head_by_name},
    {"PHONEMAIL", 0, 0, phonemail_by_name},   {"FINDPHONE", 0, 0, findphone_by_name},
    {"PHONEIDLE", 0, 0, phoneidle_by_name},
};

}  // namespace

void install(runtime::Registry& registry) {
  registry.add(kOperations);
  install_dialer(registry);
}

}  // namespace vortel::phone
