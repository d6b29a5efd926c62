/*
 * Holds the built-in functions of expression text and turns a call to one of them into a node of
 * the compiled tree. While compiling, make_builtin looks the name up in a sorted table, checks the
 * argument count and types, and then picks a specialised node, a constant computed at once, or a
 * general node that calls the table's function. During evaluation that function evaluates its own
 * argument nodes and returns a Scalar. Text results are views, either slices of an argument or
 * bytes held by the Eval, and most carry a flag telling whether the text came from table data.
 */
#include "platform/expr/functions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/expr/expr.h"
#include "platform/expr/ops.h"

namespace vortel::expr {
namespace {

using Args = const NodePtr*;
using Impl = Scalar (*)(Eval&, Args, std::size_t);

// ---- Helpers ----------------------------------------------------------------------------

// A whole number argument, kept within a range any text function can use.
long long whole(Eval& e, const NodePtr& a) {
  // The bound of 10^12 leaves room for sums such as size + start + 1 in a long long.
  return whole_within(a->num(e), 1'000'000'000'000LL);
}

// Number results are made here unless a function returns an argument's Scalar unchanged or has a
// Number already, as VAL() does.
Scalar number_result(double v, int decimals = 0) {
  return Scalar::of_number(Number::computed(v, decimals));
}

// Copies nothing, so the bytes must outlive the call: a slice of an argument's text, or memory
// from e.allocate. Text built in a local variable has to go through kept instead.
Scalar text_result(std::string_view s, bool data) {
  return Scalar::of_text({s, data});
}

// For text in a local string or buffer that ends with the calling function; the Eval keeps the
// bytes, and the result views those.
Scalar kept(Eval& e, std::string_view s, bool data = false) {
  return text_result(e.keep(s), data);
}

// Takes a signed length, so callers can test a requested width before they narrow it or allocate
// for it.
void check_length(long long n) {
  if (n > static_cast<long long>(kMaxText)) fail("String too long");
}

// Changes ASCII letters only and ignores the locale; any other byte passes through as it is.
char upper_char(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char lower_char(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ---- Text -------------------------------------------------------------------------------

Scalar fn_at(Eval& e, Args a, std::size_t) {
  const Text needle = a[0]->text(e);
  const Text hay = a[1]->text(e);
  // find would report an empty needle at position 0, which would come out as 1; here it counts as
  // not found.
  if (needle.s.empty()) return number_result(0);
  const std::size_t p = hay.s.find(needle.s);
  // Positions count from 1, so 0 is free to mean not found: "b" in "abc" is found at 1 and gives
  // 2.
  return number_result(p == std::string_view::npos ? 0 : static_cast<double>(p + 1));
}

Scalar fn_rat(Eval& e, Args a, std::size_t) {
  const Text needle = a[0]->text(e);
  const Text hay = a[1]->text(e);
  // Without this an empty needle would be found at the very end, giving the length plus 1.
  if (needle.s.empty()) return number_result(0);
  const std::size_t p = hay.s.rfind(needle.s);
  return number_result(p == std::string_view::npos ? 0 : static_cast<double>(p + 1));
}

Scalar fn_substr(Eval& e, Args a, std::size_t n) {
  const Text t = a[0]->text(e);
  const long long size = static_cast<long long>(t.s.size());
  long long start = whole(e, a[1]);
  // With "abcde" and a start of -2 this gives 5 - 2 + 1 = 4, so the result is "de".
  if (start < 0) start = size + start + 1;  // counted from the end
  // Catches a start of 0 and a negative one reaching back past the first character: -9 on "abcde"
  // gives -3, then 1.
  if (start < 1) start = 1;
  // Also ends the call for an empty text, where start is 1 and size 0; the substr below would
  // throw for a start further past the end.
  if (start > size) return text_result({}, t.data);
  long long count = n > 2 ? whole(e, a[2]) : size - start + 1;
  if (count <= 0) return text_result({}, t.data);
  count = std::min(count, size - start + 1);
  return text_result(t.s.substr(start - 1, count), t.data);
}

// A count beyond the end gives the whole text, since substr cuts it to what is there.
Scalar fn_left(Eval& e, Args a, std::size_t) {
  const Text t = a[0]->text(e);
  const long long count = whole(e, a[1]);
  if (count <= 0) return text_result({}, t.data);
  return text_result(t.s.substr(0, static_cast<std::size_t>(count)), t.data);
}

Scalar fn_right(Eval& e, Args a, std::size_t) {
  const Text t = a[0]->text(e);
  const long long count = whole(e, a[1]);
  if (count <= 0) return text_result({}, t.data);
  // Must come before the subtraction below, which is unsigned and would wrap round for a count
  // larger than the text.
  if (count >= static_cast<long long>(t.s.size())) return text_result(t.s, t.data);
  return text_result(t.s.substr(t.s.size() - count), t.data);
}

Scalar fn_rtrim(Eval& e, Args a, std::size_t) {
  const Text t = a[0]->text(e);
  return text_result(trim_right(t.s), t.data);
}

Scalar fn_ltrim(Eval& e, Args a, std::size_t) {
  const Text t = a[0]->text(e);
  return text_result(trim_left(t.s), t.data);
}

Scalar fn_alltrim(Eval& e, Args a, std::size_t) {
  const Text t = a[0]->text(e);
  return text_result(trim(t.s), t.data);
}

// One body for UPPER and LOWER. Convert maps one byte to one byte, so the result has the
// argument's length, and the argument's own bytes stay untouched.
template <char (*Convert)(char)>
Scalar fn_case(Eval& e, Args a, std::size_t) {
  const Text t = a[0]->text(e);
  if (t.s.empty()) return text_result({}, t.data);
  char* p = e.allocate(t.s.size());
  std::transform(t.s.begin(), t.s.end(), p, Convert);
  return text_result({p, t.s.size()}, t.data);
}

// Counts bytes, trailing blanks included.
Scalar fn_len(Eval& e, Args a, std::size_t) {
  return number_result(static_cast<double>(a[0]->text(e).s.size()));
}

Scalar fn_space(Eval& e, Args a, std::size_t) {
  const long long n = whole(e, a[0]);
  if (n <= 0) return text_result({}, false);
  // Tested before allocating, so an oversized request fails without taking the memory.
  check_length(n);
  char* p = e.allocate(n);
  std::memset(p, ' ', n);
  return text_result({p, static_cast<std::size_t>(n)}, false);
}

Scalar fn_replicate(Eval& e, Args a, std::size_t) {
  const Text t = a[0]->text(e);
  const long long times = whole(e, a[1]);
  if (times <= 0 || t.s.empty()) return text_result({}, t.data);
  // Divides instead of multiplying, so the product formed below can neither overflow nor exceed
  // kMaxText. The line above has ruled out an empty text, and with it a division by zero.
  if (times > static_cast<long long>(kMaxText / t.s.size())) fail("String too long");
  const std::size_t n = t.s.size() * times;
  char* p = e.allocate(n);
  for (long long i = 0; i < times; ++i) t.s.copy(p + i * t.s.size(), t.s.size());
  return text_result({p, n}, t.data);
}

// Shared by STR and STRZERO. With one argument the width is left to str; with two, the decimals
// stay unset and str chooses them; with three, they are held to 0 to 30.
std::string str_of(Eval& e, Args a, std::size_t n) {
  const Number v = a[0]->number(e);
  if (n == 1) return str(v);
  // A width of 0 or less gives the empty text; it is narrowed to int only once in range.
  const long long width = std::max<long long>(whole(e, a[1]), 0);
  check_length(width);
  std::optional<int> decimals;
  if (n > 2) decimals = static_cast<int>(std::clamp<long long>(whole(e, a[2]), 0, 30));
  return str(v, static_cast<int>(width), decimals);
}

Scalar fn_str(Eval& e, Args a, std::size_t n) {
  return kept(e, str_of(e, a, n));
}

// Replaces the leading blanks of the STR text with zeros and keeps its length. A text without
// leading blanks, or of blanks alone, stays as it is.
Scalar fn_strzero(Eval& e, Args a, std::size_t n) {
  std::string s = str_of(e, a, n);
  const std::size_t k = s.find_first_not_of(' ');
  if (k != std::string::npos && k > 0) {
    // The sign has to move to the front of the zeros: "  -5" has k = 2 and becomes "-", "00" and
    // "5", that is "-005".
    if (s[k] == '-') {
      std::string zeros(1, '-');
      zeros.append(k, '0');
      zeros.append(s, k + 1);
      s = std::move(zeros);
    } else {
      std::fill(s.begin(), s.begin() + k, '0');
    }
  }
  return kept(e, s);
}

Scalar fn_val(Eval& e, Args a, std::size_t) {
  return Scalar::of_number(val(a[0]->text(e).s));
}

Scalar fn_transform(Eval& e, Args a, std::size_t) {
  const Scalar v = a[0]->eval(e);
  const Text picture = a[1]->text(e);
  // Only a character value passes on its data flag; a formatted number, date or logical counts as
  // the program's own text.
  return kept(e, transform(to_value(v), picture.s), v.type == Type::kText && v.data);
}

Scalar fn_soundex(Eval& e, Args a, std::size_t) {
  const Text t = a[0]->text(e);
  char code[4];
  // soundex_code fills the buffer and returns how many characters it wrote, so n can be less than
  // 4.
  const std::size_t n = soundex_code(t.s, code);
  return kept(e, {code, n}, t.data);
}

// Replaces occurrences from number `first` on, at most `count` of them; a negative count, also the
// default, means no limit. Without a third argument the occurrences are deleted. "aaaa" with "a"
// to "b", first 2 and count 2 gives "abba".
Scalar fn_strtran(Eval& e, Args a, std::size_t n) {
  const Text t = a[0]->text(e);
  const Text find = a[1]->text(e);
  const Text with = n > 2 ? a[2]->text(e) : Text{};
  const long long first = n > 3 ? std::max<long long>(whole(e, a[3]), 1) : 1;
  const long long count = n > 4 ? whole(e, a[4]) : -1;
  // Set as soon as either text is data, even if nothing is replaced. The search text adds no bytes
  // that the source does not already hold.
  const bool data = t.data || with.data;
  // An empty search text must leave here: it would match at pos without moving it on, and the loop
  // would never end.
  if (find.s.empty() || count == 0) return text_result(t.s, data);
  std::string out;
  long long seen = 0, done = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = t.s.find(find.s, pos);
    if (hit == std::string_view::npos) break;
    out.append(t.s.substr(pos, hit - pos));
    ++seen;
    // `seen` numbers every occurrence, `done` only the replaced ones; those outside the range are
    // copied back unchanged.
    if (seen >= first && (count < 0 || done < count)) {
      out.append(with.s);
      ++done;
    } else {
      out.append(find.s);
    }
    // Tested in every round, so a long replacement fails soon after passing the limit instead of
    // growing the string to the end.
    check_length(static_cast<long long>(out.size()));
    // Goes on behind the match in the source text, so matches do not overlap and replacement text
    // is not searched again.
    pos = hit + find.s.size();
  }
  out.append(t.s.substr(pos));
  check_length(static_cast<long long>(out.size()));
  return kept(e, out, data);
}

Scalar fn_stuff(Eval& e, Args a, std::size_t) {
  const Text t = a[0]->text(e);
  const long long size = static_cast<long long>(t.s.size());
  // A start of size + 1 is allowed and appends. The start is settled first because the number of
  // characters left to delete depends on it.
  const long long start = std::clamp<long long>(whole(e, a[1]), 1, size + 1);
  const long long del = std::clamp<long long>(whole(e, a[2]), 0, size - start + 1);
  const Text ins = a[3]->text(e);
  std::string out(t.s.substr(0, start - 1));
  out.append(ins.s);
  // "abcdef" with start 2, delete 3 and insert "X" keeps "a", adds "X" and goes on at offset 4,
  // giving "aXef".
  out.append(t.s.substr(start - 1 + del));
  check_length(static_cast<long long>(out.size()));
  return kept(e, out, t.data || ins.data);
}

// Pads text, numbers and dates to a fixed width; numbers are trimmed first and dates go through
// dtoc. The side is a template argument, so the three table entries share this body.
template <int Side>  // 0 PADR, 1 PADL, 2 PADC
Scalar fn_pad(Eval& e, Args a, std::size_t n) {
  const Scalar v = a[0]->eval(e);
  // Owns the text made from a number or a date. `s` views it, so it has to live until the bytes
  // are copied into the result.
  std::string own;
  std::string_view s;
  bool data = false;
  switch (v.type) {
    case Type::kText:
      s = v.text;
      data = v.data;
      break;
    case Type::kNumber:
      own = std::string(trim(to_text(v.number)));
      s = own;
      break;
    case Type::kDate:
      own = dtoc(Date::from_julian(v.date));
      s = own;
      break;
    default:
      type_mismatch();
  }
  const long long width = whole(e, a[1]);
  if (width <= 0) return text_result({}, data);
  check_length(width);
  // Only the first character of the fill text is used; a missing or empty one means a blank.
  const char fill = n > 2 ? [&] {
    const Text f = a[2]->text(e);
    return f.s.empty() ? ' ' : f.s[0];
  }()
                          : ' ';
  const std::size_t w = static_cast<std::size_t>(width);
  // Text that is too long loses its right end for all three functions, PADL included. It is copied
  // because `s` may view the local `own`.
  if (s.size() >= w) return kept(e, s.substr(0, w), data);
  const std::size_t extra = w - s.size();
  // When centring leaves an odd number of fill characters, the extra one goes to the right: "abc"
  // in width 6 has 3 over, 1 before and 2 after.
  const std::size_t before = Side == 0 ? 0 : Side == 1 ? extra : extra / 2;
  char* p = e.allocate(w);
  std::memset(p, fill, w);
  s.copy(p + before, s.size());
  return text_result({p, w}, data);
}

Scalar fn_chr(Eval& e, Args a, std::size_t) {
  const long long v = whole(e, a[0]);
  // Brings any whole number into 0 to 255, negative ones too, as % keeps the sign of its left
  // side: 256 gives 0 and -1 gives 255.
  const char c = static_cast<char>(((v % 256) + 256) % 256);
  return kept(e, {&c, 1});
}

Scalar fn_asc(Eval& e, Args a, std::size_t) {
  const Text t = a[0]->text(e);
  // Read as unsigned, so bytes above 127 give 128 to 255 and not negative numbers.
  return number_result(t.s.empty() ? 0 : static_cast<unsigned char>(t.s[0]));
}

// Looks at the first character only, and an empty text gives false.
template <int Kind>  // 0 alpha, 1 digit, 2 upper, 3 lower
Scalar fn_is(Eval& e, Args a, std::size_t) {
  const Text t = a[0]->text(e);
  if (t.s.empty()) return Scalar::of_logical(false);
  const char c = t.s[0];
  const bool r = Kind == 0   ? is_letter(c)
                 : Kind == 1 ? (c >= '0' && c <= '9')
                 : Kind == 2 ? (c >= 'A' && c <= 'Z')
                             : (c >= 'a' && c <= 'z');
  return Scalar::of_logical(r);
}

// ---- Dates and time ---------------------------------------------------------------------

Date date_arg(Eval& e, const NodePtr& a) {
  return Date::from_julian(a->date(e));
}

Scalar fn_dtos(Eval& e, Args a, std::size_t) {
  return kept(e, dtos(date_arg(e, a[0])));
}
Scalar fn_dtoc(Eval& e, Args a, std::size_t) {
  return kept(e, dtoc(date_arg(e, a[0])));
}
// Depends on the SET EPOCH value in force, which is why the table marks CTOD as not pure.
Scalar fn_ctod(Eval& e, Args a, std::size_t) {
  return Scalar::of_date(ctod(a[0]->text(e).s, e.settings().epoch).julian());
}
Scalar fn_date(Eval& e, Args, std::size_t) {
  return Scalar::of_date(e.context().today().julian());
}
Scalar fn_time(Eval& e, Args, std::size_t) {
  const double s = e.context().seconds_since_midnight();
  // Held to one day, so that each position below is a single digit: 86399 gives 23:59:59. A value
  // that is not finite must not reach the cast and counts as midnight.
  long long t = std::isfinite(s) ? static_cast<long long>(std::clamp(s, 0.0, 86399.0)) : 0;
  char buf[8] = {
      static_cast<char>('0' + t / 36000),      static_cast<char>('0' + t / 3600 % 10), ':',
      static_cast<char>('0' + t % 3600 / 600), static_cast<char>('0' + t % 600 / 60),  ':',
      static_cast<char>('0' + t % 60 / 10),    static_cast<char>('0' + t % 10)};
  return kept(e, {buf, 8});
}
Scalar fn_day(Eval& e, Args a, std::size_t) {
  return number_result(date_arg(e, a[0]).day());
}
Scalar fn_month(Eval& e, Args a, std::size_t) {
  return number_result(date_arg(e, a[0]).month());
}
Scalar fn_year(Eval& e, Args a, std::size_t) {
  return number_result(date_arg(e, a[0]).year());
}
Scalar fn_dow(Eval& e, Args a, std::size_t) {
  return number_result(date_arg(e, a[0]).dow());
}
Scalar fn_cdow(Eval& e, Args a, std::size_t) {
  return kept(e, cdow(date_arg(e, a[0])));
}
Scalar fn_cmonth(Eval& e, Args a, std::size_t) {
  return kept(e, cmonth(date_arg(e, a[0])));
}

// ---- Numbers ----------------------------------------------------------------------------

double round_to(double v, int decimals) {
  if (!std::isfinite(v)) return v;
  if (decimals < 0) {
    // Negative decimals round to tens, hundreds and so on: 1270 with -2 becomes 12.7, then 13,
    // then 1300.
    const double scale = std::pow(10.0, -decimals);
    return round_to(v / scale, 0) * scale;
  }
  // Rounds by way of decimal text, so the result is the number that text reads as. The sign is put
  // back from v, which takes r as a magnitude.
  const double r = read_number(fixed_text(v, decimals));
  return v < 0 ? -r : r;
}

Scalar fn_int(Eval& e, Args a, std::size_t) {
  // Cuts towards zero, so -2.7 gives -2.
  return number_result(std::trunc(a[0]->num(e)));
}
Scalar fn_round(Eval& e, Args a, std::size_t) {
  const double v = a[0]->num(e);
  const int d = static_cast<int>(std::clamp<long long>(whole(e, a[1]), -15, 15));
  // The result shows as many decimals as were asked for, and none when rounding to tens or beyond.
  return number_result(round_to(v, d), std::max(d, 0));
}
Scalar fn_abs(Eval& e, Args a, std::size_t) {
  const Number n = a[0]->number(e);
  return number_result(std::fabs(n.value), n.decimals);
}
Scalar fn_mod(Eval& e, Args a, std::size_t) {
  const Number x = a[0]->number(e), y = a[1]->number(e);
  if (y.value == 0) fail("Division by zero");
  double r = std::fmod(x.value, y.value);
  // fmod takes the sign of the dividend, whereas MOD follows the divisor: for -7 and 3 the
  // remainder -1 becomes 2, and for 7 and -3 the remainder 1 becomes -2.
  if (r != 0 && (r < 0) != (y.value < 0)) r += y.value;
  return number_result(r, std::max(x.decimals, y.decimals));
}
// Returns the chosen argument itself, so a number keeps its decimals; on a tie the first one wins.
// Types are tested here too, because compiling cannot tell them for variables.
template <bool Max>
Scalar fn_minmax(Eval& e, Args a, std::size_t) {
  const Scalar x = a[0]->eval(e), y = a[1]->eval(e);
  if (x.type != y.type) type_mismatch();
  if (x.type == Type::kNumber) {
    const bool first =
        Max ? !(x.number.value < y.number.value) : !(y.number.value < x.number.value);
    return first ? x : y;
  }
  if (x.type == Type::kDate) return (Max ? x.date >= y.date : x.date <= y.date) ? x : y;
  type_mismatch();
}

// ---- Logical and table facts ------------------------------------------------------------

Scalar fn_iif(Eval& e, Args a, std::size_t) {
  // Evaluates only the chosen branch, so an error in the other one does not show.
  return a[0]->test(e) ? a[1]->eval(e) : a[2]->eval(e);
}

// Blank text, zero, a date of 0 and false are empty, and so is a value of any type not listed
// here.
Scalar fn_empty(Eval& e, Args a, std::size_t) {
  const Scalar v = a[0]->eval(e);
  switch (v.type) {
    case Type::kText:
      return Scalar::of_logical(v.text.find_first_not_of(" \t\r\n") == std::string_view::npos);
    case Type::kNumber:
      return Scalar::of_logical(v.number.value == 0);
    case Type::kDate:
      return Scalar::of_logical(v.date == 0);
    case Type::kLogical:
      return Scalar::of_logical(!v.logical);
    default:
      return Scalar::of_logical(true);
  }
}

Scalar fn_deleted(Eval& e, Args, std::size_t) {
  // Gives false when no table is open; the deletion flag is the record's first byte.
  return Scalar::of_logical(e.record() != nullptr && e.record()[0] == '*');
}

template <TableFact Fact>
Scalar fn_fact(Eval& e, Args, std::size_t) {
  const Value v = e.context().table_fact(Fact, kCurrentSource);
  return from_value(v, e);
}

// TYPE(): the type letter of the text's value, "U" when the text does not compile or
// evaluate. Text that came from table data is never compiled.
thread_local int type_nesting = 0;

Scalar fn_type(Eval& e, Args a, std::size_t) {
  const Text t = a[0]->text(e);
  auto letter = [&](char c) { return kept(e, {&c, 1}); };
  // The depth counter is kept per thread and stops TYPE() texts that call TYPE() in turn; the
  // ninth level answers "U".
  if (t.data || type_nesting >= 8 || !e.has_context()) return letter('U');
  ++type_nesting;
  char result = 'U';
  try {
    NodePtr tree = parse(t.s, e.context());
    // Evaluates against the same context and record but with an Eval of its own; only the type
    // letter leaves this block.
    Eval inner(e.frame());
    const Scalar v = tree->eval(inner);
    result = to_value(v).type_letter();
    if (result == 'C') {
      // A memo field reads as character but is of type M.
      auto field = e.context().find_field("", trim(t.s));
      if (field && field->type == 'M') result = 'M';
    }
  } catch (const EvalError&) {
    result = 'U';
  }
  --type_nesting;
  return letter(result);
}

// ---- The table --------------------------------------------------------------------------

struct Entry {
  // In capitals; find_builtin compares it byte for byte.
  std::string_view name;
  std::uint8_t min_args, max_args;
  // Needs a letter for each position up to max_args, since make_builtin indexes it by argument
  // number.
  std::string_view arg_types;  // C N D L, or * for any, per position
  Type result;                 // kAny: worked out from the arguments
  bool pure;                   // same arguments, same result: computed once for constants
  Impl impl;
};

// Must stay sorted by name, because find_builtin searches it by halves and would miss an entry out
// of order. Entries that depend on the record, the clock, settings or variables must not be marked
// pure, or their value would be fixed when compiling.
constexpr Entry kBuiltins[] = {
    {"ABS", 1, 1, "N", Type::kNumber, true, fn_abs},
    {"ALLTRIM", 1, 1, "C", Type::kText, true, fn_alltrim},
    {"ASC", 1, 1, "C", Type::kNumber, true, fn_asc},
    {"AT", 2, 2, "CC", Type::kNumber, true, fn_at},
    {"BOF", 0, 0, "", Type::kLogical, false, fn_fact<TableFact::kBof>},
    {"CDOW", 1, 1, "D", Type::kText, true, fn_cdow},
    {"CHR", 1, 1, "N", Type::kText, true, fn_chr},
    {"CMONTH", 1, 1, "D", Type::kText, true, fn_cmonth},
    {"CTOD", 1, 1, "C", Type::kDate, false, fn_ctod},
    {"DATE", 0, 0, "", Type::kDate, false, fn_date},
    {"DAY", 1, 1, "D", Type::kNumber, true, fn_day},
    {"DELETED", 0, 0, "", Type::kLogical, false, fn_deleted},
    {"DOW", 1, 1, "D", Type::kNumber, true, fn_dow},
    {"DTOC", 1, 1, "D", Type::kText, true, fn_dtoc},
    {"DTOS", 1, 1, "D", Type::kText, true, fn_dtos},
    {"EMPTY", 1, 1, "*", Type::kLogical, true, fn_empty},
    {"EOF", 0, 0, "", Type::kLogical, false, fn_fact<TableFact::kEof>},
    {"FOUND", 0, 0, "", Type::kLogical, false, fn_fact<TableFact::kFound>},
    {"IF", 3, 3, "L**", Type::kAny, true, fn_iif},
    {"IIF", 3, 3, "L**", Type::kAny, true, fn_iif},
    {"INT", 1, 1, "N", Type::kNumber, true, fn_int},
    {"ISALPHA", 1, 1, "C", Type::kLogical, true, fn_is<0>},
    {"ISDIGIT", 1, 1, "C", Type::kLogical, true, fn_is<1>},
    {"ISLOWER", 1, 1, "C", Type::kLogical, true, fn_is<3>},
    {"ISUPPER", 1, 1, "C", Type::kLogical, true, fn_is<2>},
    {"LEFT", 2, 2, "CN", Type::kText, true, fn_left},
    {"LEN", 1, 1, "C", Type::kNumber, true, fn_len},
    {"LOWER", 1, 1, "C", Type::kText, true, fn_case<lower_char>},
    {"LTRIM", 1, 1, "C", Type::kText, true, fn_ltrim},
    {"MAX", 2, 2, "**", Type::kAny, true, fn_minmax<true>},
    {"MIN", 2, 2, "**", Type::kAny, true, fn_minmax<false>},
    {"MOD", 2, 2, "NN", Type::kNumber, true, fn_mod},
    {"MONTH", 1, 1, "D", Type::kNumber, true, fn_month},
    {"PADC", 2, 3, "*NC", Type::kText, true, fn_pad<2>},
    {"PADL", 2, 3, "*NC", Type::kText, true, fn_pad<1>},
    {"PADR", 2, 3, "*NC", Type::kText, true, fn_pad<0>},
    {"RAT", 2, 2, "CC", Type::kNumber, true, fn_rat},
    {"RECCOUNT", 0, 0, "", Type::kNumber, false, fn_fact<TableFact::kReccount>},
    {"RECNO", 0, 0, "", Type::kNumber, false, fn_fact<TableFact::kRecno>},
    {"REPLICATE", 2, 2, "CN", Type::kText, true, fn_replicate},
    {"RIGHT", 2, 2, "CN", Type::kText, true, fn_right},
    {"ROUND", 2, 2, "NN", Type::kNumber, true, fn_round},
    {"RTRIM", 1, 1, "C", Type::kText, true, fn_rtrim},
    {"SOUNDEX", 1, 1, "C", Type::kText, true, fn_soundex},
    {"SPACE", 1, 1, "N", Type::kText, true, fn_space},
    {"STR", 1, 3, "NNN", Type::kText, true, fn_str},
    {"STRTRAN", 2, 5, "CCCNN", Type::kText, true, fn_strtran},
    {"STRZERO", 1, 3, "NNN", Type::kText, true, fn_strzero},
    {"STUFF", 4, 4, "CNNC", Type::kText, true, fn_stuff},
    {"SUBSTR", 2, 3, "CNN", Type::kText, true, fn_substr},
    {"TIME", 0, 0, "", Type::kText, false, fn_time},
    {"TRANSFORM", 2, 2, "*C", Type::kText, true, fn_transform},
    {"TRIM", 1, 1, "C", Type::kText, true, fn_rtrim},
    {"TYPE", 1, 1, "C", Type::kText, false, fn_type},
    {"UPPER", 1, 1, "C", Type::kText, true, fn_case<upper_char>},
    {"VAL", 1, 1, "C", Type::kNumber, true, fn_val},
    {"YEAR", 1, 1, "D", Type::kNumber, true, fn_year},
};

const Entry* find_builtin(std::string_view name) {
  auto it = std::lower_bound(std::begin(kBuiltins), std::end(kBuiltins), name,
                             [](const Entry& e, std::string_view n) { return e.name < n; });
  // lower_bound gives the first entry not less than the name, which may be a different one, so
  // equality still has to be tested.
  return it != std::end(kBuiltins) && it->name == name ? it : nullptr;
}

}  // namespace

// The name must come in capitals, as the table holds it.
bool is_builtin(std::string_view name) {
  return find_builtin(name) != nullptr;
}

namespace {

Type type_for(char desc) {
  switch (desc) {
    case 'C':
      return Type::kText;
    case 'N':
      return Type::kNumber;
    case 'D':
      return Type::kDate;
    case 'L':
      return Type::kLogical;
    default:
      // Stands for "*": make_builtin then accepts any argument type.
      return Type::kAny;
  }
}

// The general call node. It owns its argument nodes and passes them on unevaluated, which lets IIF
// skip a branch. The functions index their arguments without testing the count, so nodes have to
// be built through make_builtin.
class Builtin final : public Node {
 public:
  Builtin(Type type, Impl impl, std::vector<NodePtr> args)
      : Node(type), impl_(impl), args_(std::move(args)) {}
  Scalar eval(Eval& e) const override { return impl_(e, args_.data(), args_.size()); }

 private:
  Impl impl_;
  std::vector<NodePtr> args_;
};

// CTOD() of a constant text: read once for the epoch in force when compiled, again only
// when the epoch has changed since.
class ConstantCtod final : public DateNode {
 public:
  ConstantCtod(std::string text, int epoch)
      : text_(std::move(text)), epoch_(epoch), julian_(ctod(text_, epoch).julian()) {}
  std::int32_t date(Eval& e) const override {
    const int epoch = e.settings().epoch;
    // A date read for another epoch is not stored, so evaluation leaves the node unchanged.
    return epoch == epoch_ ? julian_ : ctod(text_, epoch).julian();
  }

 private:
  // Has to stay declared before julian_: members are initialised in this order, and julian_ is
  // read from text_.
  std::string text_;
  int epoch_;
  std::int32_t julian_;
};

}  // namespace

// Gives nullptr for an unknown name and leaves args alone, so the caller can try something else.
// When a general node is built, the arguments are moved out of the caller's vector.
NodePtr make_builtin(std::string_view name, std::vector<NodePtr>& args, EvalContext& context) {
  const Entry* entry = find_builtin(name);
  if (entry == nullptr) return nullptr;
  const std::string fname(name);
  if (args.size() < entry->min_args || args.size() > entry->max_args)
    fail("Wrong number of arguments: " + fname + "()");
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Type want = type_for(entry->arg_types[i]);
    const Type have = args[i]->type();
    // An argument whose type is not known yet, such as a variable, passes here and is tested when
    // the function reads it.
    if (want != Type::kAny && have != Type::kAny && have != want)
      fail("Argument error: " + fname + "()");
  }
  Type result = entry->result;
  // Compares the function and not the name, which covers both IF and IIF. The result type is known
  // only when both branches agree.
  if (entry->impl == fn_iif) {
    const Type a = args[1]->type(), b = args[2]->type();
    result = a == b ? a : Type::kAny;
  } else if (result == Type::kAny) {  // MIN and MAX
    const Type a = args[0]->type(), b = args[1]->type();
    // With both types known, a mismatch or a type other than number and date is refused while
    // compiling. Otherwise the result stays kAny and fn_minmax decides.
    if (a != Type::kAny && b != Type::kAny) {
      if (a != b || (a != Type::kNumber && a != Type::kDate))
        fail("Argument error: " + fname + "()");
      result = a;
    }
  }
  // Tries a node that works on the field in place; a null answer means the arguments do not suit
  // it, and the general path goes on. AT is treated alike below.
  if (entry->impl == fn_soundex)
    if (NodePtr in_place = make_soundex_of_field(*args[0])) return in_place;
  if (entry->impl == fn_at)
    if (NodePtr in_place = make_at_in_field(*args[0], *args[1])) return in_place;
  // CTOD is not pure, so the folding below would pass it by; this node spares reading a constant
  // text again at each evaluation.
  if (entry->impl == fn_ctod && args[0]->constant() != nullptr)
    return std::make_unique<ConstantCtod>(args[0]->constant()->text(), context.settings().epoch);

  bool all_constant = true;
  // Has to run before the arguments are moved into the node. It stays true for a call without
  // arguments, so DATE() or RECNO() are kept from folding only by their pure flag.
  for (const auto& a : args) all_constant = all_constant && a->constant() != nullptr;
  NodePtr node = std::make_unique<Builtin>(result, entry->impl, std::move(args));
  if (entry->pure && all_constant) {
    try {
      // No record is needed, since a pure function of constants reads none. LEFT("abcdef", 2) is
      // thus replaced by the constant "ab".
      Eval e(Frame{&context, nullptr});
      return make_constant(to_value(node->eval(e)));
    } catch (const EvalError&) {
      // Left to fail when evaluated (a division by zero in a branch never taken).
    }
  }
  return node;
}

}  // namespace vortel::expr
