// The dialog helpers every screen of the desk uses, so that all of them look, sound and
// behave alike: framed boxes with a dark shadow, the yes/no question, the error message
// with its buzz, the wait box with its chirps, the printer-ready prompt, and the text
// operations they need (centring, padding, dates in words), the whole-screen wipe and the
// retrying append of a blank record.
//
// Each dialog saves exactly the rectangle its box and shadow cover, and puts it back
// together with the colour setting and the cursor position before it returns, so the
// caller's screen is left as it was. Parameters that may be left off are optionals; where
// leaving one off and passing an empty text mean different things, the optional tells
// them apart. Columns computed as a difference halved stay fractional (23.5) and are cut
// to a whole column only where something is placed, saved or restored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/date.h"
#include "platform/core/value.h"
#include "platform/runtime/runtime.h"

namespace vortel::toolkit {

using runtime::Runtime;

// The real duration of one counting step of the box explosion and the screen wipe.
inline constexpr double kCountingStepSeconds = 0.0005;

// The box string (eight border characters clockwise from the top-left corner, then a
// space as fill) of box number 1 (double lines), 2 (single lines), 3 (double top and
// bottom, single sides), 4 (single top and bottom, double sides) or 5 (solid blocks);
// nine spaces for any other number (6 is the borderless panel).
std::string BOXTYPE(Runtime& rt, int box_no);

// Draws a box with the border of `box_no` in the current colour. `delay` > 0 explodes it
// from its centre on a colour display, pausing that many counting steps between frames.
// The first character of `fill` fills the inside (a space when omitted or empty). With
// `shadow`, on a colour display and only when bottom < 23 and right < 78, the two cells to
// the right and the row below get attribute 8 (dark grey), their characters kept. A
// non-empty `title` is written centred on the top border.
void EXBOX(Runtime& rt, double top, double left, double bottom, double right, int box_no,
           double delay, std::optional<std::string_view> fill = {}, std::optional<bool> shadow = {},
           std::optional<std::string_view> title = {});

// Asks a yes/no question in a box near the bottom of the screen: `question` + "? Y/N " on
// rows 20-22, or with a non-empty `second` line, `question` above `second` + "? Y/N " on
// rows 19-22. Only Y, y, N and n answer; every other key is ignored. True for Y.
// `box_colour` omitted or empty: "W/RB" on a colour display, "W/N" on monochrome.
// `text_colour` omitted: "+W/RB" or "+W/N"; given, it is set as it is ("" is white on
// black).
bool YES_NO(Runtime& rt, std::string_view question, std::optional<std::string_view> second = {},
            std::optional<std::string_view> box_colour = {},
            std::optional<std::string_view> text_colour = {});

// Shows `message` in a box headed "<< ERROR >>" with "**Press Any Key To Continue**",
// sounds the error buzz (60 Hz then 40 Hz) unless `sound` is false, and waits for any key.
// `box_colour` omitted: "W/G" on colour, "W/N" on monochrome; given but empty: "W/RB" on
// colour, "W/N" on monochrome. `text_colour` omitted: "+W/G" or "+W/N"; given, it is set
// as it is.
void ERR_MSG(Runtime& rt, std::string_view message, std::optional<std::string_view> box_colour = {},
             std::optional<std::string_view> text_colour = {}, std::optional<bool> sound = {});

// Opens the wait box around `message` (omitted: "Now printing... please wait") in
// blinking yellow, with a rising chirp, and shows the screen on the terminal at once (the
// work that follows paints nothing). The box stays on the screen until WAITOFF, which
// puts back what was under it with a falling chirp. Only one wait box is open at a time:
// a second WAITON replaces the saved rectangle of the first. WAITOFF before any WAITON
// does nothing.
void WAITON(Runtime& rt, std::optional<std::string_view> message = {});
void WAITOFF(Runtime& rt);

// Writes `text` centred in a line of `row_len` columns (omitted: 80) starting at column
// 0 of `row`, on whatever device positioned output goes to. A text as long as the line or
// longer is refused: output goes back to the screen and ERR_MSG says "Length of string
// passed to CENTER() exceeds length of row"; nothing is written.
void CENTER(Runtime& rt, int row, std::string_view text, std::optional<double> row_len = {});
// The same with the row length as called by name: a value that is not a number is
// refused with "Length parameter for CENTER() must be type numeric".
void CENTER(Runtime& rt, int row, std::string_view text, const Value& row_len);

// `text` followed by as many spaces as bring it to `length` characters; a text already
// as long or longer comes back unchanged, never cut.
std::string STRPAD(Runtime& rt, std::string_view text, double length);

// Wipes the whole screen in the current colour in one of six patterns (omitted: 1),
// pausing `delay` counting steps (omitted: 20) after each step: 1 rows top to bottom,
// 2 rows bottom to top, 3 columns left to right, 4 columns right to left, 5 column pairs
// from the middle outwards, 6 column pairs from both edges inwards. Any other pattern
// leaves the screen as it is.
void CLRSCR(Runtime& rt, std::optional<int> pattern = {}, std::optional<double> delay = {});
// One step of the wipe: blanks the rectangle in the current colour, then pauses for the
// delay of the wipe in progress (none outside a wipe).
void CLEARIT(Runtime& rt, int top, int left, int bottom, int right);

// A date for display: mm/dd/yy, or eight spaces for the empty date.
std::string DATEST(Runtime& rt, Date date);

// A date in words: "April 5, 1989"; today when omitted. The empty date gives " 0, 0".
std::string DATEWORD(Runtime& rt, std::optional<Date> date = {});
// The same for a date written as text (month/day/year).
std::string DATEWORD(Runtime& rt, std::string_view date_text);

// Appends a blank record to the table of the current work area and makes it current.
// While another station blocks the append it retries: without `wait_seconds` until the
// user presses Esc (the keyboard is polled between attempts), with it for that many
// seconds; then ERR_MSG says "Cannot add record at this time". False when no record was
// added; false at once, with no message, when no table is open in the current area.
bool ADD_REC(Runtime& rt, std::optional<double> wait_seconds = {});

// What PRINTOK routes to the printer once it is ready.
enum class PrintOutput {
  kPositioned,  // row and column output (called with no argument)
  kLines,       // line output echoed to the printer (called with any argument)
};

// Makes sure the printer is ready: while it is not, a box asks to switch it on and press
// a key, or Esc to give up, with two 660 Hz tones before each key. True, with output
// routed to the printer as `output` says, when printing may go on; false when the user
// gave up (also when the last key read before the call was Esc).
bool PRINTOK(Runtime& rt, PrintOutput output = PrintOutput::kPositioned);

}  // namespace vortel::toolkit
