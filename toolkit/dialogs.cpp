#include "toolkit/dialogs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/input/keys.h"
#include "platform/screen/screen.h"
#include "platform/ui/one_key.h"
#include "toolkit/native.h"

namespace vortel::toolkit {
namespace {

using runtime::Operation;

// ERR_MSG shows this through CENTER in an 80-column line, so it must stay shorter than 80
// characters. At 57 it fits; a longer one would be refused in turn and the two functions would
// call each other without end.
constexpr std::string_view kCenterTooLong =
    "Length of string passed to CENTER() exceeds length of row";
constexpr std::string_view kCenterNotNumeric = "Length parameter for CENTER() must be type numeric";
constexpr std::string_view kCannotAdd = "Cannot add record at this time";
constexpr std::string_view kWaitDefault = "Now printing... please wait";
constexpr std::string_view kErrorHeading = "<< ERROR >>";
// ERR_MSG depends on this length, 29, for its narrowest box and on column 25 for its place: the
// box then spans columns 22 to 56 and the prompt columns 25 to 53.
constexpr std::string_view kAnyKey = "**Press Any Key To Continue**";
constexpr std::string_view kYesNoPrompt = "? Y/N ";
constexpr std::string_view kPrinterOn = "Please turn your printer on and press any key";
constexpr std::string_view kPrinterAbort = "Press Esc key to abort this print operation";

// The longest text STRPAD makes, as for every text the desk's expressions build.
constexpr double kLongestText = 1 << 20;
// How long an append refused by another station waits before the next attempt, and how
// long the keyboard is polled for Esc meanwhile.
constexpr double kRetrySeconds = 0.1;

// A column or row that may end in one half, cut to the whole cell where it is used.
// Values far off the screen are brought nearer so that no arithmetic on them overflows.
int cut(double v) {
  return whole_within(v, 1 << 16);
}

// What a dialog puts back when it closes: the rectangle it covers, the colour setting
// and the cursor position in force when it opened.
struct Underneath {
  // Whole cells, already cut, so that restoring uses the very rectangle that was saved.
  int top, left, bottom, right;
  std::string cells;
  screen::ColourSetting colours;
  int row, col;
};

// Must run before the dialog changes colours or draws, since it records the state as it finds it.
// The bounds have to take in the shadow as well as the box.
Underneath keep(Runtime& rt, double top, double left, double bottom, double right) {
  const screen::Screen& s = rt.screen();
  Underneath u{cut(top), cut(left), cut(bottom), cut(right), {}, s.colours(), s.row(), s.col()};
  u.cells = s.save(u.top, u.left, u.bottom, u.right);
  return u;
}

// Each dialog holds its own Underneath, so an error box opened from inside another dialog puts
// back its part first and the outer one follows.
void put_back(Runtime& rt, const Underneath& u) {
  screen::Screen& s = rt.screen();
  s.restore(u.top, u.left, u.bottom, u.right, u.cells);
  s.set_colours(u.colours);
  s.move_to(u.row, u.col);
}

// Returns one of the two views without copying, so the text behind them must outlive the result;
// the callers here pass string literals.
std::string_view colour_or_mono(Runtime& rt, std::string_view colour, std::string_view mono) {
  return rt.screen().colour_display() ? colour : mono;
}

// Draws one frame of an explosion. A frame of a box with an even number of rows or
// columns starts with its top one row below its bottom (or its left one column right of
// its right): it is drawn between the two, in order, so the explosion starts visibly.
void draw_frame(Runtime& rt, double top, double left, double bottom, double right,
                std::string_view box) {
  rt.screen().box(cut(std::min(top, bottom)), cut(std::min(left, right)),
                  cut(std::max(top, bottom)), cut(std::max(left, right)), box);
}

// Each axis starts v or h cells in from its final edges and moves out one cell a frame until it is
// one cell inside them; EXBOX draws the full-size box itself. For rows 10 to 14, v is 2, so the
// frames cover row 12, then rows 11 to 13. The frame count follows the longer axis, and the
// shorter one keeps its last size while the other goes on growing.
void explode(Runtime& rt, double top, double left, double bottom, double right, double delay,
             std::string_view box) {
  const double v = std::floor((bottom - top + 1) / 2);
  const double h = std::floor((right - left + 1) / 2);
  const double frames = std::max(v, h);
  double t = top + v, b = bottom - v, l = left + h, r = right - h;
  for (double i = 1; i <= frames; ++i) {
    draw_frame(rt, t, l, b, r, box);
    rt.pause(delay * kCountingStepSeconds);
    if (i < v) {
      t -= 1;
      b += 1;
    }
    if (i < h) {
      l -= 1;
      r += 1;
    }
  }
}

// WAITON returns with its box still open, so WAITOFF finds the rectangle here. The columns are
// kept uncut, so both functions cut the same values and arrive at the same cells.
struct WaitBox {
  bool opened = false;  // some WAITON ran before
  double left = 0;
  double right = 0;
  std::string saved;
};

struct Wipe {
  double delay = 0;  // counting steps after each step of the wipe in progress
};

// Blanks without pausing, so that in patterns 5 and 6 a pair of columns costs one delay, the one
// in the CLEARIT call that follows.
void blank_column(Runtime& rt, int col) {
  rt.screen().blank(0, col, screen::kRows - 1, col);
}

}  // namespace

// --- Boxes ----------------------------------------------------------------------------

std::string BOXTYPE(Runtime&, int box_no) {
  static constexpr std::array<std::string_view, 5> kBoxes = {
      screen::kDoubleFrame,      // 1
      screen::kSingleFrame,      // 2
      screen::kDoubleTopFrame,   // 3
      screen::kDoubleSideFrame,  // 4
      screen::kBlockFrame,       // 5
  };
  if (box_no < 1 || box_no > 5) return std::string(9, ' ');
  return std::string(kBoxes[static_cast<std::size_t>(box_no - 1)]) + ' ';  // a blank fill
}

void EXBOX(Runtime& rt, double top, double left, double bottom, double right, int box_no,
           double delay, std::optional<std::string_view> fill, std::optional<bool> shadow,
           std::optional<std::string_view> title) {
  // The ninth character from BOXTYPE is its own fill; it is dropped to make room for the caller's.
  // An unknown box number still draws, with a border of spaces.
  std::string box = BOXTYPE(rt, box_no).substr(0, 8);
  box += fill && !fill->empty() ? fill->front() : ' ';

  screen::Screen& s = rt.screen();
  if (s.colour_display() && delay > 0) explode(rt, top, left, bottom, right, delay, box);

  // The shadow reaches two columns past the right edge, so right < 78 keeps its last column at 79
  // or less, even for a fractional right such as 77.5.
  if (shadow.value_or(false) && s.colour_display() && bottom < 23 && right < 78) {
    SETATTR(rt, cut(top + 1), cut(right + 1), cut(bottom + 1), cut(right + 2), 8);
    SETATTR(rt, cut(bottom + 1), cut(left + 2), cut(bottom + 1), cut(right + 2), 8);
  }
  s.box(cut(top), cut(left), cut(bottom), cut(right), box);

  if (title && !title->empty()) {
    // With left 10, right 30 and a title of 5 characters, half is 2 and the title starts at column
    // 18, filling 18 to 22 around the middle column 20.
    const double half = std::floor(static_cast<double>(title->size()) / 2);
    rt.say(cut(top), cut(left + (right - left) / 2 - half), *title);
  }
}

// --- Questions and messages -------------------------------------------------------------

bool YES_NO(Runtime& rt, std::string_view question, std::optional<std::string_view> second,
            std::optional<std::string_view> box_colour,
            std::optional<std::string_view> text_colour) {
  Operation operation(rt, "YES_NO");
  const bool two_lines = second && !second->empty();
  const std::string first_line =
      two_lines ? std::string(question) : std::string(question) + std::string(kYesNoPrompt);
  const std::string second_line =
      two_lines ? std::string(*second) + std::string(kYesNoPrompt) : std::string();
  // w is the left column of the box and 79 - w the right one, which leaves two blank cells between
  // border and text on each side. A question of 8 characters becomes 14 with the prompt, so w is
  // 30, the box spans columns 30 to 49 and CENTER starts the text at column 33.
  double w;
  double top;
  if (two_lines) {
    const auto longer = static_cast<double>(std::max(first_line.size(), second_line.size()));
    w = (74 - longer) / 2;
    top = 19;
  } else {
    // Past 74 characters, prompt included, the difference would turn negative; holding it at 0
    // makes the box span columns 0 to 79.
    w = std::max(74 - static_cast<double>(first_line.size()), 0.0) / 2;
    top = 20;
  }

  // Two columns and one row more than the box drawn below, to cover its shadow.
  const Underneath under = keep(rt, top, w, 23, 81 - w);
  rt.screen().set_colours(box_colour && !box_colour->empty() ? *box_colour
                                                             : colour_or_mono(rt, "W/RB", "W/N"));
  EXBOX(rt, top, w, 22, 79 - w, 3, 0, " ", true);

  rt.screen().set_colours(text_colour ? *text_colour : colour_or_mono(rt, "+W/RB", "+W/N"));
  if (two_lines) {
    CENTER(rt, 20, first_line);
    CENTER(rt, 21, second_line);
  } else {
    CENTER(rt, 21, first_line);
  }

  bool yes = false;
  // There is no default answer: Esc and Enter keep the question open like any other key.
  for (;;) {
    const std::string k = ui::read_one_key(rt);
    if (k == "Y" || k == "y") {
      yes = true;
      break;
    }
    if (k == "N" || k == "n") break;
  }
  put_back(rt, under);
  return yes;
}

void ERR_MSG(Runtime& rt, std::string_view message, std::optional<std::string_view> box_colour,
             std::optional<std::string_view> text_colour, std::optional<bool> sound) {
  Operation operation(rt, "ERR_MSG");
  // 29 is the length of the key prompt, so the box is never narrower than it.
  const double w = (74 - std::max(static_cast<double>(message.size()), 29.0)) / 2;

  const Underneath under = keep(rt, 19, w, 23, 81 - w);
  std::string_view box;
  if (!box_colour)
    box = colour_or_mono(rt, "W/G", "W/N");
  else if (box_colour->empty())
    box = colour_or_mono(rt, "W/RB", "W/N");
  else
    box = *box_colour;
  rt.screen().set_colours(box);
  EXBOX(rt, 19, w, 22, 79 - w, 3, 0, " ", true);
  // Written over the top border on row 19, while the box colour is still in force.
  rt.say(19, 35, kErrorHeading);

  rt.screen().set_colours(text_colour ? *text_colour : colour_or_mono(rt, "+W/G", "+W/N"));
  CENTER(rt, 20, message);
  rt.say(21, 25, kAnyKey);

  if (sound.value_or(true)) {
    rt.tone(60, 3);
    rt.tone(40, 3);
  }
  ui::read_one_key(rt);
  put_back(rt, under);
}

// --- The wait box -----------------------------------------------------------------------

void WAITON(Runtime& rt, std::optional<std::string_view> message) {
  const std::string_view text = message.value_or(kWaitDefault);
  screen::Screen& s = rt.screen();
  const screen::ColourSetting colours = s.colours();
  const int row = s.row(), col = s.col();
  s.set_colours("+GR/N");

  WaitBox& wait = rt.module_state<WaitBox>();
  wait.opened = true;
  wait.left = (74 - static_cast<double>(text.size())) / 2;
  wait.right = 79 - wait.left;
  wait.saved = s.save(11, cut(wait.left), 14, cut(wait.right + 2));
  EXBOX(rt, 11, wait.left, 13, wait.right, 1, 0, " ", true);

  s.set_colours("+GR*/N");
  rt.say(12, cut(wait.left + 3), text);
  rt.tone(800, 1);
  rt.tone(1600, 1);
  s.set_colours(colours);
  s.move_to(row, col);
  // The work the box stands for paints nothing until it ends: the box goes to the
  // terminal now, or the user would see it only once it is gone.
  rt.show();
}

void WAITOFF(Runtime& rt) {
  const WaitBox& wait = rt.module_state<WaitBox>();
  if (!wait.opened) return;
  rt.tone(1600, 1);
  rt.tone(800, 1);
  rt.screen().restore(11, cut(wait.left), 14, cut(wait.right + 2), wait.saved);
}

// --- Text -----------------------------------------------------------------------------

void CENTER(Runtime& rt, int row, std::string_view text, std::optional<double> row_len) {
  const double width = row_len.value_or(80);
  const auto length = static_cast<double>(text.size());
  // The comparison is strict: in 80 columns a text of 79 characters starts at column 0 and one of
  // 80 is refused. A NaN width is refused too, as the comparison is then false.
  if (length < width) {
    rt.say(row, cut(std::floor((width - length) / 2)), text);
    return;
  }
  // The error box writes with the same say calls as the caller's text, so positioned output must
  // be on the screen first. It is not routed back to the printer afterwards.
  rt.route_to_printer(false);
  ERR_MSG(rt, kCenterTooLong);
}

void CENTER(Runtime& rt, int row, std::string_view text, const Value& row_len) {
  if (!row_len.is_number()) {
    rt.route_to_printer(false);
    ERR_MSG(rt, kCenterNotNumeric);
    return;
  }
  CENTER(rt, row, text, row_len.as_double());
}

std::string STRPAD(Runtime& rt, std::string_view text, double length) {
  std::string padded(text);
  // Fractions of a cell are dropped: padding 8 characters to 10.7 adds 2 spaces.
  const double missing = std::trunc(length - static_cast<double>(text.size()));
  // Written as a negation so that a NaN length also returns the text unchanged.
  if (!(missing > 0)) return padded;
  // Tested before the cast below, which would be undefined for an infinite or huge count. A text
  // that needs no padding has already been returned, whatever its size.
  if (length > kLongestText) rt.fail("String too long");
  padded.append(static_cast<std::size_t>(missing), ' ');
  return padded;
}

std::string DATEST(Runtime&, Date date) {
  return date.is_empty() ? std::string(8, ' ') : dtoc(date);
}

std::string DATEWORD(Runtime& rt, std::optional<Date> date) {
  // Only an omitted date becomes today; an empty date is a value and is kept.
  const Date d = date.value_or(rt.clock().today());
  return cmonth(d) + " " + std::to_string(d.day()) + ", " + std::to_string(d.year());
}

std::string DATEWORD(Runtime& rt, std::string_view date_text) {
  return DATEWORD(rt, ctod(date_text, rt.set().expr.epoch));
}

// --- The screen wipe ------------------------------------------------------------------

void CLEARIT(Runtime& rt, int top, int left, int bottom, int right) {
  rt.screen().blank(top, left, bottom, right);
  // The default of 20 steps makes 0.01 seconds, so 80 single columns take about 0.8 seconds and 40
  // column pairs about 0.4.
  rt.pause(rt.module_state<Wipe>().delay * kCountingStepSeconds);
}

void CLRSCR(Runtime& rt, std::optional<int> pattern, std::optional<double> delay) {
  constexpr int kLastRow = screen::kRows - 1;
  constexpr int kLastCol = screen::kColumns - 1;
  Wipe& wipe = rt.module_state<Wipe>();
  // Put back at the end, so that a later CLEARIT outside a wipe does not pause with this delay.
  const double outer = wipe.delay;
  wipe.delay = delay.value_or(20);
  switch (pattern.value_or(1)) {
    case 1:
      for (int row = 0; row <= kLastRow; ++row) CLEARIT(rt, row, 0, row, kLastCol);
      break;
    case 2:
      for (int row = kLastRow; row >= 0; --row) CLEARIT(rt, row, 0, row, kLastCol);
      break;
    case 3:
      for (int col = 0; col <= kLastCol; ++col) CLEARIT(rt, 0, col, kLastRow, col);
      break;
    case 4:
      for (int col = kLastCol; col >= 0; --col) CLEARIT(rt, 0, col, kLastRow, col);
      break;
    case 5:  // from the middle outwards: 39 and 40, 38 and 41, ..., 0 and 79
      for (int x = 40; x <= kLastCol; ++x) {
        blank_column(rt, kLastCol - x);
        CLEARIT(rt, 0, x, kLastRow, x);
      }
      break;
    case 6:  // from both edges inwards: 0 and 79, 1 and 78, ..., 39 and 40
      for (int x = kLastCol; x >= 40; --x) {
        blank_column(rt, kLastCol - x);
        CLEARIT(rt, 0, x, kLastRow, x);
      }
      break;
    default:
      break;
  }
  wipe.delay = outer;
}

// --- Records and the printer -----------------------------------------------------------

bool ADD_REC(Runtime& rt, std::optional<double> wait_seconds) {
  table::Table* table = rt.tables().current();
  if (table == nullptr) return false;
  Operation operation(rt, "ADD_REC");
  auto append = [&] {
    // Becomes true only through append_blank's own result, so an attempt that ends before
    // returning one counts as not added.
    bool added = false;
    rt.guarded([&] { added = table->append_blank(); });
    return added;
  };
  // The first attempt comes before any waiting, so a wait of 0 or less still tries once.
  if (append()) return true;

  // Another station blocks the table: try again until the user gives up or the time is
  // over. elapsed() does not start again at midnight.
  const double start = rt.clock().elapsed();
  if (!wait_seconds) {
    for (;;) {
      // This call is both the pause between attempts and the check for Esc; other keys read here
      // are dropped.
      if (rt.inkey(kRetrySeconds) == key::kEsc) break;
      if (append()) return true;
    }
  } else {
    // The time is checked before each attempt, not after the pause. With a wait of 0.25 and
    // attempts that take no time, retries come at about 0, 0.1 and 0.2 seconds. Esc is not looked
    // at in this branch.
    while (rt.clock().elapsed() - start < *wait_seconds) {
      if (append()) return true;
      rt.pause(kRetrySeconds);
    }
  }
  ERR_MSG(rt, kCannotAdd);
  return false;
}

bool PRINTOK(Runtime& rt, PrintOutput output) {
  if (!rt.printer().ready()) {
    Operation operation(rt, "PRINTOK");
    const Underneath under = keep(rt, 10, 16, 14, 65);
    rt.screen().set_colours("+W/RB");
    EXBOX(rt, 10, 16, 13, 63, 1, 0, " ", true);
    CENTER(rt, 11, kPrinterOn);
    CENTER(rt, 12, kPrinterAbort);
    // The value read in the loop is not used; Esc is seen through rt.last_key(). Any other key
    // leads to a fresh check of the printer.
    while (!rt.printer().ready() && rt.last_key() != key::kEsc) {
      rt.tone(660, 1);
      rt.tone(660, 1);
      ui::read_one_key(rt);
    }
    put_back(rt, under);
    // Tested again because the loop also ends when the printer becomes ready; Esc wins even then.
    // A printer ready at the start skips this test, so an earlier Esc does not matter.
    if (rt.last_key() == key::kEsc) return false;
  }
  // Routing comes after the box is closed, since the prompt's own text would otherwise follow
  // positioned output to the printer.
  if (output == PrintOutput::kPositioned)
    rt.route_to_printer(true);
  else
    rt.echo_to_printer(true);
  return true;
}

}  // namespace vortel::toolkit
