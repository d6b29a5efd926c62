/*
 * Reads, computes and prints numbers that carry their display shape. One scanner serves literals,
 * VAL and field bytes, and the arithmetic works on plain doubles, choosing the decimals of the
 * result separately. Printing goes through make_fixed, which rounds on decimal digits, so the text
 * forms agree on how a value rounds. Decimals only affect the text: the stored value is not
 * rounded to them.
 */
#include "platform/core/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vortel {
namespace {

constexpr int kMaxDecimals = 30;
constexpr int kMaxProductDecimals = 9;

// Ends at 1e22, the largest power of ten a double holds exactly. scan_number relies on that for
// its exact division, and its limit of 22 decimals must match this table.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The digit routines use the count as a string length, so a negative one must not reach them.
int clamp_decimals(int d) {
  return std::clamp(d, 0, kMaxDecimals);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal digits of |value| rounded half away from zero to `decimals` places. The
// value is taken at 15 significant digits, the precision a double holds, so that 2.675
// rounds to 2.68 as it was typed and not as its binary neighbour 2.67499999...
struct Fixed {
  std::string whole;     // at least "0"
  std::string fraction;  // exactly `decimals` digits
  bool zero = true;      // every digit is 0
};

// Needs decimals of 0 or more. Zero, infinity and NaN all come out as zeros, so to_text and str
// test for non-finite values before they get here.
Fixed make_fixed(double value, int decimals) {
  Fixed f;
  const double a = std::fabs(value);
  if (a == 0 || !std::isfinite(a)) {
    f.whole.assign(1, '0');
    f.fraction.assign(decimals, '0');
    return f;
  }
  char buf[64];
  // Fourteen places after the first digit make the 15 significant digits; 2.675 gives
  // 2.67500000000000e+00.
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
  *res.ptr = '\0';
  // buf holds d.ddddddddddddddde[+-]x...
  std::string digits;
  digits.push_back(buf[0]);
  digits.append(buf + 2, 14);
  const char* e = std::strchr(buf, 'e');
  int exp10 = 0;
  // from_chars does not accept a plus sign, so it is stepped over; a minus is left for it to read.
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, res.ptr, exp10);
  int point = exp10 + 1;  // digits before the decimal point
  // The number of digits that survive rounding. For 2.675 at 2 decimals it is 3, and the '5' at
  // index 3 lifts 267 to 268. It is negative when the value is too small to round up to the last
  // place, as 0.001 at 0 decimals.
  const int keep = point + decimals;
  if (keep < 0) {
    digits.clear();
  } else if (keep < static_cast<int>(digits.size())) {
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
      // With keep at 0 there is no digit to raise, so 0.5 at 0 decimals goes straight to the
      // inserted 1 and prints as 1.
      int i = keep - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        // Every kept digit was a 9, so the number grows by one place: 9.99 at 1 decimal turns "99"
        // into "100" with the point after two digits, and prints as 10.0.
        digits.insert(digits.begin(), '1');
        ++point;
      }
    }
  }
  // Places outside the kept digits read as 0. This fills the zeros after the point in 0.05, where
  // point is -1, and those past the 15th digit.
  auto digit_at = [&](int i) {
    return i >= 0 && i < static_cast<int>(digits.size()) ? digits[i] : '0';
  };
  if (point <= 0) {
    f.whole.assign(1, '0');
  } else {
    f.whole.reserve(point);
    for (int i = 0; i < point; ++i) f.whole.push_back(digit_at(i));
  }
  f.fraction.reserve(decimals);
  for (int i = point; i < point + decimals; ++i) f.fraction.push_back(digit_at(i));
  f.zero = digits.find_first_not_of('0') == std::string::npos;
  return f;
}

// "-12.50": the signed text with exactly `decimals` decimals; no sign when it rounds to 0.
std::string signed_text(double value, int decimals) {
  Fixed f = make_fixed(value, decimals);
  std::string s;
  // Testing the rounded digits keeps -0.004 at 2 decimals from printing as "-0.00".
  if (value < 0 && !f.zero) s.push_back('-');
  s += f.whole;
  if (decimals > 0) {
    s.push_back('.');
    s += f.fraction;
  }
  return s;
}

// Reads blanks, a sign, digits and one point from the start of `text`.
struct Scan {
  double value = 0;
  std::size_t taken = 0;  // characters read, leading blanks included
  int decimals = 0;
};

Scan scan_number(std::string_view text) {
  Scan r;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  std::uint64_t mantissa = 0;
  int significant = 0;
  bool any_digit = false;
  while (i < text.size() && is_digit(text[i])) {
    any_digit = true;
    // Nineteen digits always fit in 64 bits. Later digits are left out of the mantissa but still
    // counted, which sends the text to from_chars below. Leading zeros are not counted.
    if (significant < 19) mantissa = mantissa * 10 + static_cast<unsigned>(text[i] - '0');
    if (mantissa != 0) ++significant;
    ++i;
  }
  int frac = 0;
  if (i < text.size() && text[i] == '.') {
    std::size_t j = i + 1;
    while (j < text.size() && is_digit(text[j])) {
      if (significant < 19) mantissa = mantissa * 10 + static_cast<unsigned>(text[j] - '0');
      if (mantissa != 0) ++significant;
      ++frac;
      ++j;
    }
    any_digit = any_digit || frac > 0;
    i = j;
  }
  // Set before the test for digits, so VAL of two blanks still reports a width of 2. A point is
  // taken even when no digit follows it.
  r.taken = i;
  r.decimals = frac;
  if (!any_digit) return r;
  const std::string_view body = text.substr(start, i - start);
  double v;
  if (significant <= 15 && frac <= 22) {
    // Exact: an integer below 2^53 divided by an exact power of ten rounds once.
    v = static_cast<double>(mantissa) / kPow10[frac];
  } else {
    v = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::fixed);
    if (res.ec == std::errc::result_out_of_range) v = significant > 0 ? HUGE_VAL : 0;
  }
  r.value = negative ? -v : v;
  return r;
}

std::string stars(int width) {
  return std::string(std::max(width, 1), '*');
}

}  // namespace

std::optional<Number> Number::from_literal(std::string_view text) {
  Scan s = scan_number(text);
  // The scanner skips leading blanks and stops at the first foreign character, so both are refused
  // here: " 12", "12 " and "12a" are not literals.
  if (s.taken != text.size() || text.empty() || text.front() == ' ') return std::nullopt;
  bool any_digit = std::any_of(text.begin(), text.end(), is_digit);
  if (!any_digit) return std::nullopt;
  return Number{s.value, static_cast<int>(text.size()), s.decimals};
}

double read_number(std::string_view bytes) {
  return scan_number(bytes).value;
}

Number add(const Number& a, const Number& b) {
  return Number::computed(a.value + b.value, std::max(a.decimals, b.decimals));
}

Number subtract(const Number& a, const Number& b) {
  return Number::computed(a.value - b.value, std::max(a.decimals, b.decimals));
}

Number multiply(const Number& a, const Number& b) {
  return Number::computed(a.value * b.value,
                          std::min(a.decimals + b.decimals, kMaxProductDecimals));
}

std::optional<Number> divide(const Number& a, const Number& b, int set_decimals) {
  if (b.value == 0) return std::nullopt;
  return Number::computed(a.value / b.value, clamp_decimals(set_decimals));
}

std::optional<Number> modulo(const Number& a, const Number& b) {
  if (b.value == 0) return std::nullopt;
  // fmod gives the result the sign of a: -7 and 3 leave -1.
  return Number::computed(std::fmod(a.value, b.value), std::max(a.decimals, b.decimals));
}

Number power(const Number& a, const Number& b, int set_decimals) {
  int decimals = clamp_decimals(set_decimals);
  // A whole exponent of 0 or more counts as repeated multiplication: 1.5 to the power 3 gets 3
  // decimals, 3.375. Other exponents use set_decimals, so 2 to the power -1 shows 0.50 when that
  // is 2.
  if (b.value >= 0 && b.value == std::floor(b.value)) {
    decimals = a.decimals == 0 ? 0
               : b.value >= kMaxProductDecimals
                   ? kMaxProductDecimals
                   : std::min(a.decimals * static_cast<int>(b.value), kMaxProductDecimals);
  }
  return Number::computed(std::pow(a.value, b.value), decimals);
}

Number negate(const Number& a) {
  return Number::computed(-a.value, a.decimals);
}

std::string fixed_text(double value, int decimals) {
  decimals = clamp_decimals(decimals);
  Fixed f = make_fixed(value, decimals);
  return decimals > 0 ? f.whole + "." + f.fraction : f.whole;
}

std::string to_text(const Number& n) {
  const int decimals = clamp_decimals(n.decimals);
  if (!std::isfinite(n.value)) return stars(n.width > 0 ? n.width : 10);
  std::string s = signed_text(n.value, decimals);
  if (n.width > 0) {
    if (static_cast<int>(s.size()) > n.width) return stars(n.width);
    return std::string(n.width - s.size(), ' ') + s;
  }
  // The sign counts as part of the integer part. 12.5 with 1 decimal has 2 such characters, gets 8
  // blanks and is 12 long in all, so points line up down a column. Past 20 characters there is no
  // padding and no overflow.
  const std::size_t whole = decimals > 0 ? s.size() - decimals - 1 : s.size();
  const std::size_t field = whole <= 10 ? 10 : whole <= 20 ? 20 : whole;
  return std::string(field - whole, ' ') + s;
}

std::string str(const Number& n, std::optional<int> width, std::optional<int> decimals) {
  // Without a width the decimals argument is ignored.
  if (!width) return to_text(n);
  const int w = *width;
  if (w <= 0) return std::string();
  const int d = clamp_decimals(decimals.value_or(0));
  if (!std::isfinite(n.value)) return stars(w);
  std::string s = signed_text(n.value, d);
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(w - s.size(), ' ') + s;
}

Number val(std::string_view text) {
  Scan s = scan_number(text);
  return Number{s.value, std::max<int>(static_cast<int>(s.taken), 1), s.decimals};
}

}  // namespace vortel
