// The pop-up calculator: a small movable window over whatever screen is showing, working
// left to right like a pocket calculator with one pending operation, one memory register
// and a paper tape on the printer. It reads its keys by direct poll, so no other hot key
// can open on top of it, and on leaving it puts back the screen area it covered, the
// colour setting, the cursor position and the cursor shape.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/number.h"
#include "platform/runtime/runtime.h"

namespace vortel::calculator {

using runtime::Runtime;

// The host settings a calling context may hold: the calculator's hot key (a number,
// default F6) and the value the display starts with and receives on leaving (a number).
inline constexpr runtime::Var<double> CALCKEY{"CALCKEY"};
inline constexpr runtime::Var<Value> PASTE_NO{"PASTE_NO"};

// What the display shows while a result could not be computed (a division by zero, by
// the display or by the memory, or a result beyond the range of numbers). Only C clears
// it; digits, the point, operations, E and M are ignored meanwhile.
inline constexpr std::string_view kErrorText = "Error";

// The window's place: always 16 rows by 25 columns.
struct Window {
  int top = 5, left = 28, bottom = 20, right = 52;
};

// The calculator's state, made on entry and dropped on leaving.
struct Calculator {
  Number num;               // NUM: the entry being typed or the last result
  Number num1;              // NUM1: the pending first operand; 0 means none
  int op = 0;               // OP: position of the pending operation in kOperations
  int decplace = 0;         // DECPLACE: 0 while whole digits are typed, k for the k-th decimal
  bool justcalced = false;  // JUSTCALCED: the display holds a result just computed
  Number mem;               // MEM: the memory register
  bool papertape = false;   // PAPERTAPE: the tape is on
  bool error = false;       // the display shows kErrorText
  Window window;
  std::string window_colour;  // MWINCOL: the display and the key labels
  std::string under;          // OLDSCR: what lies under the window and its shadow
};

// The operations in order: 1 add, 2 subtract, 3 multiply, 4 divide, 5 power.
inline constexpr std::string_view OPSTR = "+-*/^";

// Runs the calculator until Esc. `hot_key` is true when it was entered by a hot key (the
// hot-key arguments were passed): then CALCKEY is unbound while it runs.
void POPCALC(Runtime& rt, bool hot_key);

// 1 multiplied by `mant` once for each whole number from 1 up to `exponent`: exponents
// below 1 give 1, a fractional exponent counts its whole part. The shape follows the
// repeated product. Ends promptly for any exponent; a result beyond the range of numbers
// is not finite.
Number POWER(const Number& mant, const Number& exponent);

// Writes the six memory key letters at their places for the window, in the current colour.
bool MEMKEYS(Runtime& rt, const Window& window);

// Prints `mvar` on the next printer row, column 1, when the tape is on and the printer is
// ready; otherwise the line is dropped without a word. Returns the empty text.
std::string PAPER_TAPE(Runtime& rt, const Calculator& calc, std::string_view mvar);

// Hands PASTE_NO to the field being edited: assigns it to the variable named `var` when
// that is numeric, else types its default number text. Nothing when PASTE_NO does not
// exist as a number.
void PASTE(Runtime& rt, std::string_view var);

}  // namespace vortel::calculator
