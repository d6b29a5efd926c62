/*
 * Lets code that knows an operation only by name call the typed C++ functions of the toolkit. A
 * small adapter per operation reads the untyped arguments, brings numbers into a range the
 * function can take, calls it and wraps the outcome as a Value. A table ties names and argument
 * counts to the adapters, and install() hands it to the registry. The adapters keep no state of
 * their own; what they change lies in the Runtime passed through.
 */
#include "toolkit/install.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/runtime.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"
#include "toolkit/record_browser.h"

namespace vortel::toolkit {
namespace {

using runtime::Args;

// The result of EXBOX, ERR_MSG, WAITON and WAITOFF: it says only that the call came back, not what
// was answered.
Value done() {
  return Value::logical(true);
}
Value empty_text() {
  return Value::character("");
}

// An argument of the native primitives: taken as an integer, and only its low eight bits
// are used (so 264 is 8 and -1 is 255).
int low_byte(const Args& args, std::size_t i) {
  const double v = std::trunc(args.number(i));
  if (!std::isfinite(v)) return 0;
  // Reduced while still a double, because converting a double beyond the range of int is
  // undefined. fmod keeps the sign of v, hence the 256 added: -300.5 is cut to -300, leaves -44
  // and gives 212.
  const double m = std::fmod(v, 256);
  return static_cast<int>(m < 0 ? m + 256 : m);
}

// A row or column, kept fractional. Nothing of a box placed further off the screen than
// this can show, and explosions of such boxes would only take longer.
double place(const Args& args, std::size_t i) {
  constexpr double kFar = 1000;
  const double v = args.number(i);
  // Tested before the clamp: NaN compares false with both bounds and would pass through it.
  if (std::isnan(v)) return 0;
  return std::clamp(v, -kFar, kFar);
}

// A whole number (row, pattern), or `other` for one with a fraction: the pattern and
// box numbers are chosen by equality, so 1.5 is none of them.
int whole(double v, int other) {
  // The negated comparison also turns away NaN, which equals nothing, and the limit turns away
  // infinities and keeps the cast within int: 2.0 gives 2, while 1.5 and 1000001 give `other`.
  if (!(std::trunc(v) == v) || std::fabs(v) > 1e6) return other;
  return static_cast<int>(v);
}

// An absent argument stays distinct from an empty text. The view owns no characters, so it must
// not be kept beyond the argument it reads.
std::optional<std::string_view> opt_view(const Args& args, std::size_t i) {
  if (!args.has(i)) return std::nullopt;
  args.text(i);  // a wrong type fails here
  return std::string_view(args[i].text());
}

// --- Native primitives ----------------------------------------------------------------

Value setattr_by_name(Runtime& rt, const Args& args) {
  // SETATTR reads bottom and right as signed bytes, so a bottom row of 200 arrives as 200, counts
  // as -56 there and nothing is painted.
  SETATTR(rt, low_byte(args, 0), low_byte(args, 1), low_byte(args, 2), low_byte(args, 3),
          low_byte(args, 4));
  return Value::nil();
}

Value swapcurs_by_name(Runtime& rt, const Args&) {
  SWAPCURS(rt);
  return Value::nil();
}

Value curs_top_by_name(Runtime& rt, const Args&) {
  return Value::number(CURS_TOP(rt));
}

Value curs_bot_by_name(Runtime& rt, const Args&) {
  return Value::number(CURS_BOT(rt));
}

Value newcurs_by_name(Runtime& rt, const Args& args) {
  NEWCURS(rt, low_byte(args, 0), low_byte(args, 1));
  return Value::nil();
}

// --- Dialogs --------------------------------------------------------------------------

Value exbox_by_name(Runtime& rt, const Args& args) {
  EXBOX(rt, place(args, 0), place(args, 1), place(args, 2), place(args, 3),
        whole(args.number(4), 0), place(args, 5), opt_view(args, 6), args.opt_logical(7),
        opt_view(args, 8));
  return done();
}

Value boxtype_by_name(Runtime& rt, const Args& args) {
  return Value::character(BOXTYPE(rt, whole(args.number(0), 0)));
}

Value yes_no_by_name(Runtime& rt, const Args& args) {
  const std::string question = args.text(0);
  return Value::logical(
      YES_NO(rt, question, opt_view(args, 1), opt_view(args, 2), opt_view(args, 3)));
}

Value err_msg_by_name(Runtime& rt, const Args& args) {
  const std::string message = args.text(0);
  ERR_MSG(rt, message, opt_view(args, 1), opt_view(args, 2), args.opt_logical(3));
  return done();
}

Value waiton_by_name(Runtime& rt, const Args& args) {
  WAITON(rt, opt_view(args, 0));
  return done();
}

Value waitoff_by_name(Runtime& rt, const Args&) {
  WAITOFF(rt);
  return done();
}

Value center_by_name(Runtime& rt, const Args& args) {
  const int row = args.integer(0);
  const std::string text = args.text(1);
  // Chosen by the number of arguments, so a third one is handed on as it is, whatever its type.
  if (args.count() < 3)
    CENTER(rt, row, text);
  else
    CENTER(rt, row, text, args[2]);
  return empty_text();
}

Value strpad_by_name(Runtime& rt, const Args& args) {
  const std::string text = args.text(0);
  // The padded text carries on the origin of the text it was made from.
  return Value::character(STRPAD(rt, text, args.number(1)), args[0].origin());
}

Value clrscr_by_name(Runtime& rt, const Args& args) {
  std::optional<int> pattern;
  // A missing pattern stays unset, which differs from 0, the value a fractional one such as 1.5
  // becomes.
  if (auto n = args.opt_number(0)) pattern = whole(*n, 0);
  CLRSCR(rt, pattern, args.opt_number(1));
  return empty_text();
}

Value clearit_by_name(Runtime& rt, const Args& args) {
  CLEARIT(rt, args.integer(0), args.integer(1), args.integer(2), args.integer(3));
  return empty_text();
}

Value datest_by_name(Runtime& rt, const Args& args) {
  return Value::character(DATEST(rt, args.date(0)));
}

Value dateword_by_name(Runtime& rt, const Args& args) {
  // Character values must be picked out before the last line, which reads whatever is left as a
  // date.
  if (!args.has(0)) return Value::character(DATEWORD(rt));
  if (args[0].is_character()) return Value::character(DATEWORD(rt, args[0].text()));
  return Value::character(DATEWORD(rt, args.date(0)));
}

Value add_rec_by_name(Runtime& rt, const Args& args) {
  return Value::logical(ADD_REC(rt, args.opt_number(0)));
}

Value printok_by_name(Runtime& rt, const Args& args) {
  // Any argument, whatever its value, asks for line output.
  const PrintOutput output = args.count() > 0 ? PrintOutput::kLines : PrintOutput::kPositioned;
  return Value::logical(PRINTOK(rt, output));
}

// --- Record browser -------------------------------------------------------------------

Value act_by_name(Runtime& rt, const Args& args) {
  // ACT compares the state's code with that of kKey: a lower one runs the SPECBROW hook if the
  // browse has one, any other looks at the last key.
  const auto state = static_cast<ui::BrowseState>(args.integer(0));
  return Value::number(ui::code(ACT(rt, state, args.integer(1))));
}

// BROW builds this name from a prefix and its menu level, so level 1 arrives here and level 2 at
// the next adapter.
Value menu1_by_name(Runtime& rt, const Args&) {
  LISTMENU1(rt);
  return Value::nil();
}

Value menu2_by_name(Runtime& rt, const Args&) {
  LISTMENU2(rt);
  return Value::nil();
}

Value status_by_name(Runtime& rt, const Args&) {
  // Needs CUR_ROW, PREV_COLOR and ADD_EDIT set, as they are within a browse; the form's answer is
  // left in RETKEY, not returned.
  STATUS(rt);
  return Value::nil();
}

// The numbers are the fewest and most arguments. Adapters read required ones without asking
// whether they came, so the counts must follow the code: EXBOX reads 0 to 5 directly and 6 to 8 as
// optional, hence 6 and 9.
constexpr runtime::OperationEntry kOperations[] = {
    {"SETATTR", 5, 5, setattr_by_name},   {"SWAPCURS", 0, 0, swapcurs_by_name},
    {"CURS_TOP", 0, 0, curs_top_by_name}, {"CURS_BOT", 0, 0, curs_bot_by_name},
    {"NEWCURS", 2, 2, newcurs_by_name},   {"EXBOX", 6, 9, exbox_by_name},
    {"BOXTYPE", 1, 1, boxtype_by_name},   {"YES_NO", 1, 4, yes_no_by_name},
    {"ERR_MSG", 1, 4, err_msg_by_name},   {"WAITON", 0, 1, waiton_by_name},
    {"WAITOFF", 0, 0, waitoff_by_name},   {"CENTER", 2, 3, center_by_name},
    {"STRPAD", 2, 2, strpad_by_name},     {"CLRSCR", 0, 2, clrscr_by_name},
    {"CLEARIT", 4, 4, clearit_by_name},   {"DATEST", 1, 1, datest_by_name},
    {"DATEWORD", 0, 1, dateword_by_name}, {"ADD_REC", 0, 1, add_rec_by_name},
    {"PRINTOK", 0, 1, printok_by_name},   {"ACT", 2, 2, act_by_name},
    {"LISTMENU1", 0, 0, menu1_by_name},   {"LISTMENU2", 0, 0, menu2_by_name},
    {"STATUS", 0, 0, status_by_name},
};

}  // namespace

void install(runtime::Registry& registry) {
  registry.add(kOperations);
}

}  // namespace vortel::toolkit
