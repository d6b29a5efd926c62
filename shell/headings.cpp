/*
 * Draws the screen and page headings and the notice at the foot of the screen. Both headings take
 * the time from time_text and their third line from the variable TITLE, so a caller assigns TITLE
 * first, as MEMED does. Their texts go through the runtime, whose output can be routed to the
 * printer, while the notice writes to the screen object itself.
 */
#include "shell/headings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/text.h"
#include "platform/screen/screen.h"
#include "shell/state.h"
#include "toolkit/dialogs.h"

namespace vortel::shell {
namespace {

using runtime::Operation;

constexpr std::string_view kHitAnyKey = " Hit any key ...";
constexpr double kNoticeSeconds = 3;
constexpr int kPrintWidth = 132;
constexpr int kRuleColumn = 10;
constexpr int kRuleLength = 122;

// The column a text starts at when it is centred by its trimmed length on a line of
// `width` columns; it is then written as held, leading blanks and all.
int centred_column(std::string_view text, int width) {
  // "Main Menu" is 9 long, so on 80 columns it starts at (80 - 9) / 2 = 35. A text longer than the
  // line can give a negative result, which becomes column 0.
  const int length = static_cast<int>(trim(text).size());
  return std::max(0, (width - length) / 2);
}

void say_centred(Runtime& rt, int row, std::string_view text, int width) {
  rt.say(row, centred_column(text, width), text);
}

}  // namespace

std::string time_text(Runtime& rt) {
  // The upper bound keeps the hour from passing 23: 86399 gives 23:59:59, and 3725.9 is floored to
  // 01:02:05.
  const double seconds = std::clamp(rt.clock().seconds_since_midnight(), 0.0, 86399.0);
  const int whole = static_cast<int>(std::floor(seconds));
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

void SCRHEAD(Runtime& rt) {
  Operation op(rt, "SCRHEAD");
  screen::Screen& s = rt.screen();
  s.clear();
  s.box(1, 20, 5, 60, screen::kDoubleFrame);
  rt.say(1, 2, time_text(rt));
  say_centred(rt, 2, rt.vars().get(vars::SHD), screen::kColumns);
  say_centred(rt, 3, rt.vars().get(vars::TITLE), screen::kColumns);
  say_centred(rt, 4, toolkit::DATEWORD(rt), screen::kColumns);
}

void PRTHEAD(Runtime& rt) {
  Operation op(rt, "PRTHEAD");
  rt.say(2, 2, time_text(rt));
  say_centred(rt, 2, rt.vars().get(vars::PHD), kPrintWidth);
  say_centred(rt, 3, rt.vars().get(vars::TITLE), kPrintWidth);
  say_centred(rt, 4, toolkit::DATEWORD(rt), kPrintWidth);
  rt.say(5, kRuleColumn, std::string(kRuleLength, '-'));
  if (rt.routed_to_printer()) rt.printer().new_line();
}

void ERROR(Runtime& rt, std::string_view message) {
  Operation op(rt, "ERROR");
  screen::Screen& s = rt.screen();
  s.set_colours("0/7");
  s.say(23, 1, std::string(message) + std::string(kHitAnyKey));
  rt.terminal().bell();
  // The key read here is not passed back to the caller; it only ends the wait early.
  rt.inkey(kNoticeSeconds);
  s.set_colours("");
  s.blank(23, 0, 24, screen::kColumns - 1);
}

}  // namespace vortel::shell
