#include "platform/expr/expr.h"
#include "platform/expr/functions.h"

namespace vortel::expr {
namespace {

char upper_char(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The digit group of a letter after the first.
char group_of(char letter) {
  switch (letter) {
    case 'B':
    case 'F':
    case 'P':
    case 'V':
      return '1';
    case 'C':
    case 'G':
    case 'J':
    case 'K':
    case 'Q':
    case 'S':
    case 'X':
    case 'Z':
      return '2';
    case 'D':
    case 'T':
      return '3';
    case 'L':
      return '4';
    case 'M':
    case 'N':
      return '5';
    case 'R':
      return '6';
    default:
      return '0';
  }
}

}  // namespace

// The sound code: the first character as it is (upper-cased), then the digit groups of
// the next three letters taken, padded with "0". Blanks, vowels, H, W and Y are passed
// over, and so is a letter equal to the last one taken; any other character that is not
// a letter makes the whole code empty.
std::size_t soundex_code(std::string_view text, char out[4]) {
  if (text.empty()) return 0;
  char last = upper_char(text[0]);
  out[0] = last;
  std::size_t n = 1;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = upper_char(text[i]);
    if (c == ' ') continue;
    if (c < 'A' || c > 'Z') return 0;
    if (c == last) continue;
    switch (c) {
      case 'A':
      case 'E':
      case 'H':
      case 'I':
      case 'O':
      case 'U':
      case 'W':
      case 'Y':
        continue;
      default:
        break;
    }
    if (n < 4) out[n++] = group_of(c);
    last = c;
  }
  while (n < 4) out[n++] = '0';
  return 4;
}

std::string soundex(std::string_view text) {
  char code[4];
  const std::size_t n = soundex_code(text, code);
  return std::string(code, n);
}

}  // namespace vortel::expr
