#include "calculator/calculator.h"

#include <cmath>
#include <optional>
#include <vector>

#include "platform/core/text.h"
#include "platform/input/keys.h"
#include "platform/screen/screen.h"
#include "toolkit/native.h"
#include "toolkit/pop_up.h"

namespace vortel::calculator {
namespace {

using runtime::Operation;
using screen::Screen;

constexpr int kWindowRows = 16;
constexpr int kWindowColumns = 25;
constexpr int kScreenBottom = screen::kRows - 1;    // 24
constexpr int kScreenRight = screen::kColumns - 1;  // 79
constexpr int kLowestBottom = kScreenBottom - 1;    // the shadow takes the row below
constexpr int kRightmostRight = kScreenRight - 2;   // and the two columns to the right

constexpr std::string_view kFrameColour = "+W/RB";
constexpr std::string_view kPendingColour = "W/RB";
constexpr std::string_view kBlinkingColour = "+W*/RB";
constexpr screen::Attribute kShadow = 8;

// The outer frame, clockwise from the top-left corner, with a blank fill.
constexpr std::string_view kFrame = "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA ";

constexpr std::string_view kPicture = "###########.####";
constexpr int kPictureWidth = 16;

// Typed digits stop at 11 whole digits and 4 decimals.
constexpr double kWholeDigitsLimit = 10'000'000'000.0;
constexpr int kMaxDecimals = 4;
// Quotients computed in the calculator carry four decimals.
constexpr int kQuotientDecimals = 4;
// POWER repeats the multiplication up to this many times and takes the power directly
// beyond: the value is then at the ends of the range or carries nine decimals anyway.
constexpr double kRepeatedProductLimit = 64;

struct Text {
  int row, col;  // offsets from the window's top row and left column
  std::string_view text;
};

// The static texts, in the frame's colour.
constexpr Text kStatic[] = {
    {5, 1, "\xC4 Mem \xC4\xC2\xC4\xC4\xC4 Numeric \xC4\xC4\xC4"},
    {6, 4, "R C \xB3"},
    {7, 2, "M + - \xB3"},
    {8, 4, "* / \xB3"},
    {9, 1, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB3"},
    {10, 8, "\xB3"},
    {11, 2, "C     \xB3"},
    {12, 3, "rint \xB3"},
    {13, 8, "\xB3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
    {14, 8, "\xB3      to move "},
};

// The key labels, in the window colour.
constexpr Text kLabels[] = {
    {7, 2, "M"},
    {6, 10, "="},
    {6, 13, "7"},
    {6, 16, "8"},
    {6, 19, "9"},
    {6, 22, "-"},
    {8, 10, "/"},
    {8, 13, "4"},
    {8, 16, "5"},
    {8, 19, "6"},
    {8, 22, "+"},
    {10, 10, "*"},
    {10, 13, "1"},
    {10, 16, "2"},
    {10, 19, "3"},
    {12, 13, "^"},
    {12, 16, "0"},
    {12, 19, "."},
    {10, 2, "C"},
    {11, 3, "E"},
    {12, 2, "P"},
    {13, 2, "Esc"},
    {14, 10, "\x1B\x18\x19\x1A"},
};

// The memory key letters.
constexpr Text kMemoryKeys[] = {
    {6, 4, "R"}, {6, 6, "C"}, {7, 4, "+"}, {7, 6, "-"}, {8, 4, "*"}, {8, 6, "/"},
};

constexpr int kDisplayRow = 3;      // the display line
constexpr int kNumberCol = 4;       // NUM through the picture
constexpr int kMemoryCol = 21;      // "M" while the memory holds a value
constexpr int kTapeCol = 23;        // "P" while the tape is on
constexpr int kPendingRow = 1;      // NUM1 and its operation
constexpr int kPendingBlanks = 18;  // the pending line when nothing is pending

bool is_zero(const Number& n) {
  return n.value == 0;
}

// A typed digit: a number one position wide, so that the tape writes it as that digit.
Number typed_digit(int digit) {
  return Number::field(digit, 1, 0);
}

void say_at(Runtime& rt, const Window& w, const Text& t) {
  rt.screen().say(w.top + t.row, w.left + t.col, t.text);
}

void paint_shadow(Runtime& rt, const Window& w) {
  toolkit::SETATTR(rt, w.top + 1, w.right + 1, w.bottom, w.right + 2, kShadow);
  toolkit::SETATTR(rt, w.bottom + 1, w.left + 2, w.bottom + 1, w.right + 2, kShadow);
}

std::string save_under(Runtime& rt, const Window& w) {
  return rt.screen().save(w.top, w.left, w.bottom + 1, w.right + 2);
}

void put_back_under(Runtime& rt, const Calculator& calc) {
  const Window& w = calc.window;
  rt.screen().restore(w.top, w.left, w.bottom + 1, w.right + 2, calc.under);
}

void draw_window(Runtime& rt, Calculator& calc) {
  Screen& s = rt.screen();
  const Window& w = calc.window;
  s.box(w.top, w.left, w.bottom, w.right, kFrame);
  paint_shadow(rt, w);
  s.frame(w.top + 2, w.left + 2, w.top + 4, w.left + 22, screen::Frame::kDouble);
  for (const Text& t : kStatic) say_at(rt, w, t);
  MEMKEYS(rt, w);
  s.set_colours(calc.window_colour);
  s.say(w.top + kDisplayRow, w.left + 3, std::string(19, ' '));
  for (const Text& t : kLabels) say_at(rt, w, t);
}

void draw_display(Runtime& rt, const Calculator& calc) {
  Screen& s = rt.screen();
  const Window& w = calc.window;
  s.set_colours(calc.window_colour);
  s.say(w.top + kDisplayRow, w.left + kMemoryCol, is_zero(calc.mem) ? " " : "M");
  if (calc.error) {
    std::string text(kPictureWidth - kErrorText.size(), ' ');
    text += kErrorText;
    s.say(w.top + kDisplayRow, w.left + kNumberCol, text);
  } else {
    s.say_picture(w.top + kDisplayRow, w.left + kNumberCol, Value::number(calc.num), kPicture);
  }
  s.set_colours(kPendingColour);
  if (!is_zero(calc.num1)) {
    s.say_picture(w.top + kPendingRow, w.left + kNumberCol, Value::number(calc.num1), kPicture);
    s.say(w.top + kPendingRow, w.left + kMemoryCol, OPSTR.substr(calc.op - 1, 1));
  } else {
    s.say(w.top + kPendingRow, w.left + kNumberCol, std::string(kPendingBlanks, ' '));
  }
}

// The tape's text of a number: the default number-to-text form.
void tape_number(Runtime& rt, const Calculator& calc, const Number& n, char op) {
  std::string line = to_text(n);
  line += ' ';
  line += op;
  PAPER_TAPE(rt, calc, line);
}

// A result that could not be computed: the display shows the error until C.
void enter_error(Calculator& calc) {
  calc.error = true;
  calc.num = Number{};
  calc.num1 = Number{};
  calc.op = 0;
  calc.decplace = 0;
  calc.justcalced = false;
}

// The value of applying operation `op` (1-5) to a and b; nothing when it has no value
// within the range of numbers.
std::optional<Number> apply(int op, const Number& a, const Number& b) {
  std::optional<Number> r;
  switch (op) {
    case 1:
      r = add(a, b);
      break;
    case 2:
      r = subtract(a, b);
      break;
    case 3:
      r = multiply(a, b);
      break;
    case 4:
      r = divide(a, b, kQuotientDecimals);
      break;
    default:
      r = POWER(a, b);
      break;
  }
  if (r && !std::isfinite(r->value)) r.reset();
  return r;
}

int operation_of(int key) {
  if (key <= 0 || key > 127) return 0;
  const auto at = OPSTR.find(static_cast<char>(key));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Completes the pending operation with the display as second operand; `key` is the key
// that completed it: = or Enter, or an operation that chains on the result.
void complete(Runtime& rt, Calculator& calc, int key) {
  tape_number(rt, calc, calc.num, OPSTR[calc.op - 1]);
  const std::optional<Number> result = apply(calc.op, calc.num1, calc.num);
  if (!result) {
    enter_error(calc);
    std::string line(10 - kErrorText.size(), ' ');
    line += kErrorText;
    PAPER_TAPE(rt, calc, line);
    PAPER_TAPE(rt, calc, "");
    return;
  }
  calc.num = *result;
  calc.decplace = 0;
  calc.op = operation_of(key);
  calc.justcalced = true;
  if (calc.op == 0) {
    calc.num1 = Number{};
    tape_number(rt, calc, calc.num, '=');
    PAPER_TAPE(rt, calc, "");
  } else {
    // The result is the pending operand of the chained operation from now on.
    calc.num1 = calc.num;
  }
}

void start_operation(Runtime& rt, Calculator& calc, int op) {
  calc.num1 = calc.num;
  calc.num = Number{};
  calc.decplace = 0;
  calc.op = op;
  calc.justcalced = false;
  tape_number(rt, calc, calc.num1, OPSTR[op - 1]);
}

void type_digit(Calculator& calc, int digit) {
  Number& num = calc.num;
  if ((is_zero(num) || calc.justcalced) && calc.decplace == 0) {
    num = typed_digit(digit);
    calc.justcalced = false;
    return;
  }
  // A digit joins a negative value (a recalled memory) on its side of zero, as it is
  // read: -8 then 3 is -83.
  const Number signed_digit = typed_digit(num.value < 0 ? -digit : digit);
  if (calc.decplace == 0) {
    if (std::fabs(num.value) < kWholeDigitsLimit)
      num = add(multiply(num, Number::computed(10)), signed_digit);
  } else if (calc.decplace <= kMaxDecimals) {
    const Number place = POWER(Number::computed(10), Number::computed(calc.decplace));
    num = add(num, *divide(signed_digit, place, kQuotientDecimals));
    ++calc.decplace;
  }
}

void type_point(Calculator& calc) {
  if (calc.decplace != 0) return;
  // A point typed over a result starts a new entry: 0 and its decimals.
  if (calc.justcalced) {
    calc.num = Number{};
    calc.justcalced = false;
  }
  calc.decplace = 1;
}

void memory_operation(Runtime& rt, Calculator& calc) {
  Screen& s = rt.screen();
  s.set_colours(kBlinkingColour);
  MEMKEYS(rt, calc.window);
  const int key = rt.inkey(std::nullopt);
  std::optional<Number> result;
  bool changes_memory = true;
  switch (key) {
    case '+':
      result = add(calc.mem, calc.num);
      break;
    case '-':
      result = subtract(calc.mem, calc.num);
      break;
    case '*':
      result = multiply(calc.mem, calc.num);
      break;
    case '/':
      result = divide(calc.mem, calc.num, kQuotientDecimals);
      break;
    case 'C':
    case 'c':
      result = Number{};
      break;
    case 'R':
    case 'r':
      calc.num = calc.mem;
      changes_memory = false;
      break;
    default:
      changes_memory = false;
      break;
  }
  if (changes_memory) {
    if (result && std::isfinite(result->value))
      calc.mem = *result;
    else
      enter_error(calc);
  }
  s.set_colours(kFrameColour);
  MEMKEYS(rt, calc.window);
}

// The new place for a move key, or nothing when the key does not move the window (or
// would take it or its shadow off the screen).
std::optional<Window> moved(const Window& w, int key) {
  auto at = [](int top, int left) {
    return Window{top, left, top + kWindowRows - 1, left + kWindowColumns - 1};
  };
  constexpr int kLowestTop = kLowestBottom - kWindowRows + 1;           // 8
  constexpr int kRightmostLeft = kRightmostRight - kWindowColumns + 1;  // 53
  switch (key) {
    case key::kUp:
      if (w.top > 0) return at(w.top - 1, w.left);
      return std::nullopt;
    case key::kDown:
      if (w.bottom < kLowestBottom) return at(w.top + 1, w.left);
      return std::nullopt;
    case key::kLeft:
      if (w.left > 0) return at(w.top, w.left - 1);
      return std::nullopt;
    case key::kRight:
      if (w.right < kRightmostRight) return at(w.top, w.left + 1);
      return std::nullopt;
    case key::kHome:
      return at(0, 0);
    case key::kEnd:
      return at(kLowestTop, kRightmostLeft);
    case key::kPgUp:
      return at(0, w.left);
    case key::kPgDn:
      return at(kLowestTop, w.left);
    case key::kCtrlLeft:
      return at(w.top, 0);
    case key::kCtrlRight:
      return at(w.top, kRightmostLeft);
    default:
      return std::nullopt;
  }
}

void move_window(Runtime& rt, Calculator& calc, const Window& to) {
  Screen& s = rt.screen();
  const Window& w = calc.window;
  const std::string image = s.save(w.top, w.left, w.bottom, w.right);
  put_back_under(rt, calc);
  calc.window = to;
  calc.under = save_under(rt, to);
  paint_shadow(rt, to);
  s.restore(to.top, to.left, to.bottom, to.right, image);
}

// Acts on one key; false for Esc.
bool act(Runtime& rt, Calculator& calc, int key) {
  if (std::optional<Window> to = moved(calc.window, key)) {
    move_window(rt, calc, *to);
    return true;
  }
  if (key == key::kEsc) return false;
  switch (key) {
    case 'C':
    case 'c':
      calc.op = calc.decplace = 0;
      calc.num1 = calc.num = Number{};
      calc.error = false;
      return true;
    case 'P':
    case 'p': {
      calc.papertape = !calc.papertape;
      Screen& s = rt.screen();
      s.set_colours(kPendingColour);
      s.say(calc.window.top + kDisplayRow, calc.window.left + kTapeCol, calc.papertape ? "P" : " ");
      PAPER_TAPE(rt, calc, "");
      return true;
    }
    default:
      break;
  }
  if (calc.error) return true;  // only C clears the error
  const int op = operation_of(key);
  if (key >= '0' && key <= '9') {
    type_digit(calc, key - '0');
  } else if (key == '.') {
    type_point(calc);
  } else if (op > 0 && calc.op == 0 && is_zero(calc.num1)) {
    start_operation(rt, calc, op);
  } else if ((op > 0 || key == '=' || key == key::kEnter) && calc.op > 0) {
    complete(rt, calc, key);
  } else if (key == 'E' || key == 'e') {
    calc.decplace = 0;
    calc.num = Number{};
  } else if (key == 'M' || key == 'm') {
    memory_operation(rt, calc);
  }
  return true;
}

// The paper tape is one print job from its first line until the calculator closes.
class TapeJob {
 public:
  explicit TapeJob(Runtime& rt) : rt_(rt) { rt_.hold_print_job(); }
  // On the way out of a failure the hold goes; the job ends at the next printing.
  ~TapeJob() {
    if (!closed_) rt_.release_print_job(false);
  }
  // Ends the job now (a printer fault asks "Retry? (Y/N)" here).
  void close() {
    closed_ = true;
    rt_.release_print_job();
  }
  TapeJob(const TapeJob&) = delete;
  TapeJob& operator=(const TapeJob&) = delete;

 private:
  Runtime& rt_;
  bool closed_ = false;
};

int whole_key(double v) {
  if (!std::isfinite(v) || std::fabs(v) > 1e6) return key::kF6;
  return static_cast<int>(v);
}

}  // namespace

void POPCALC(Runtime& rt, bool hot_key) {
  Operation operation(rt, "POPCALC");
  Screen& s = rt.screen();
  runtime::Vars& vars = rt.vars();

  Calculator calc;
  const int calckey = whole_key(vars.get_or(CALCKEY, static_cast<double>(key::kF6)));
  if (const Value* paste = vars.find(PASTE_NO.name); paste != nullptr && paste->is_number())
    calc.num = paste->num();
  // Whatever way the calculator ends, the screen it opened over comes back as it was.
  toolkit::PopUp underneath(rt);
  if (hot_key) underneath.take_key(calckey);

  s.set_colours(kFrameColour);
  calc.under = save_under(rt, calc.window);
  calc.window_colour = s.colour_display() ? "+W/N" : "I";
  toolkit::hide_cursor(rt);
  draw_window(rt, calc);

  TapeJob tape(rt);
  for (;;) {
    draw_display(rt, calc);
    const int key = rt.inkey(std::nullopt);
    // A failure in a key's action (the tape's printer) ends only that action.
    bool open = true;
    toolkit::run_action(rt, [&] { open = act(rt, calc, key); });
    if (!open) break;
    s.set_colours(calc.window_colour);
  }
  tape.close();

  if (const Value* paste = vars.find(PASTE_NO.name); paste != nullptr && paste->is_number())
    vars.assign(PASTE_NO.name, Value::number(calc.num));
}

Number POWER(const Number& mant, const Number& exponent) {
  Number result = Number::computed(1);
  if (!(exponent.value >= 1)) return result;
  const double times = std::floor(exponent.value);
  if (times <= kRepeatedProductLimit) {
    for (int i = 0; i < static_cast<int>(times) && std::isfinite(result.value); ++i)
      result = multiply(result, mant);
    return result;
  }
  result.value = std::pow(mant.value, times);
  result.decimals = mant.decimals > 0 ? 9 : 0;
  return result;
}

bool MEMKEYS(Runtime& rt, const Window& window) {
  for (const Text& t : kMemoryKeys) say_at(rt, window, t);
  return true;
}

std::string PAPER_TAPE(Runtime& rt, const Calculator& calc, std::string_view mvar) {
  if (!calc.papertape || !rt.printer().ready()) return {};
  rt.route_to_printer(true);
  rt.say(rt.printer().row() + 1, 1, mvar);
  rt.route_to_printer(false);
  return {};
}

void PASTE(Runtime& rt, std::string_view var) {
  runtime::Vars& vars = rt.vars();
  const Value* paste = vars.find(PASTE_NO.name);
  if (paste == nullptr || !paste->is_number()) return;
  const Value value = *paste;
  const std::string name(trim(var));
  if (!name.empty()) {
    if (const Value* target = vars.find(name); target != nullptr && target->is_number()) {
      vars.assign(name, value);
      return;
    }
  }
  const std::string text = to_text(value.num());
  std::vector<int> keys(text.begin(), text.end());
  rt.push_keys(keys);
}

}  // namespace vortel::calculator
