/*
 * Converts between the bytes of a record and typed values, and judges whether stored bytes are
 * sound. Reading is lenient: bytes that make no number come out as 0, and field_problem() uses the
 * same parsers to report what read_field() passes over. Writing is strict about type and checks
 * the value before it changes the record. Memo fields hold a block number and are set through
 * write_memo_block() instead of write_field().
 */
#include "platform/table/field_codec.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/core/date.h"
#include "platform/core/number.h"

namespace vortel::table {

namespace {

// Zero bytes count as blanks here, as they do in the number and memo parsers.
bool blank(const std::uint8_t* p, int width) {
  for (int i = 0; i < width; ++i)
    if (p[i] != ' ' && p[i] != 0) return false;
  return true;
}

const char* type_name(char type) {
  switch (type) {
    case 'C':
      return "character";
    case 'N':
      return "numeric";
    case 'D':
      return "date";
    case 'L':
      return "logical";
    case 'M':
      return "memo";
    default:
      return "unknown";
  }
}

Error mismatch(const Field& f, const std::string& table) {
  return Error::invalid(table,
                        "Data type mismatch: " + f.name + " is a " + type_name(f.type) + " field");
}

}  // namespace

std::optional<std::string> format_number(double value, int width, int decimals) {
  if (!std::isfinite(value) || width <= 0) return std::nullopt;
  std::string s = str(Number::computed(value, decimals), width, decimals);
  // Text of another width or with an asterisk in it counts as not fitting. Callers may therefore
  // copy exactly `width` bytes of any result.
  if (s.size() != static_cast<std::size_t>(width) || s.find('*') != std::string::npos)
    return std::nullopt;
  return s;
}

// Blanks are trimmed at both ends, but one between digits makes the field unreadable. "  -12.5 "
// is cut to "-12.5", the sign is taken off, "12.5" is parsed and the result is -12.5.
std::optional<double> parse_number(const std::uint8_t* bytes, int width) {
  int a = 0, b = width;
  while (a < b && (bytes[a] == ' ' || bytes[a] == 0)) ++a;
  while (b > a && (bytes[b - 1] == ' ' || bytes[b - 1] == 0)) --b;
  if (a == b) return 0.0;
  const char* s = reinterpret_cast<const char*>(bytes) + a;
  const char* end = reinterpret_cast<const char*>(bytes) + b;
  bool negative = false;
  // The sign is handled by hand because std::from_chars does not accept a leading plus.
  if (*s == '+' || *s == '-') {
    negative = *s == '-';
    ++s;
  }
  // Digits with at most one point, nothing else.
  bool digit = false, point = false;
  // Checking the characters first also keeps out "inf" and "nan", which std::from_chars would
  // take.
  for (const char* q = s; q < end; ++q) {
    if (*q >= '0' && *q <= '9') {
      digit = true;
    } else if (*q == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // Catches a lone sign or a lone point.
  if (!digit) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(s, end, v, std::chars_format::fixed);
  if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return negative ? -v : v;
}

Value read_field(const Field& f, const std::uint8_t* record) {
  const std::uint8_t* p = record + f.offset;
  switch (f.type) {
    case 'N':
      return Value::number(
          Number::field(parse_number(p, f.length).value_or(0.0), f.length, f.decimals));
    case 'D':
      // This stod reads a date from text; it is not std::stod.
      return Value::date(stod(std::string_view(reinterpret_cast<const char*>(p), f.length)));
    case 'L':
      return Value::logical(p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y');
    // Text keeps its full width, trailing blanks included. A memo field also lands here and yields
    // the characters of its block number.
    default: {
      std::string text(reinterpret_cast<const char*>(p), f.length);
      for (char& c : text)
        if (c == '\0') c = ' ';
      return Value::character(std::move(text), Origin::kData);
    }
  }
}

Status write_field(const Field& f, const Value& v, std::uint8_t* record, const std::string& table) {
  std::uint8_t* p = record + f.offset;
  switch (f.type) {
    case 'C': {
      if (!v.is_character()) return mismatch(f, table);
      const std::string& t = v.text();
      // Text longer than the field is cut without an error; shorter text is padded, so "abc" in a
      // field of 5 is stored as "abc" and two blanks.
      const std::size_t n = std::min<std::size_t>(t.size(), f.length);
      std::memcpy(p, t.data(), n);
      std::memset(p + n, ' ', f.length - n);
      return {};
    }
    case 'N': {
      if (!v.is_number()) return mismatch(f, table);
      // The number is formatted before any byte is copied, so an overflow leaves the record as it
      // was.
      auto text = format_number(v.as_double(), f.length, f.decimals);
      if (!text)
        return Error::invalid(table, "Numeric overflow: " + to_text(v.num()) + " does not fit " +
                                         f.name + " (" + std::to_string(f.length) + "," +
                                         std::to_string(f.decimals) + ")");
      std::memcpy(p, text->data(), f.length);
      return {};
    }
    case 'D': {
      if (!v.is_date()) return mismatch(f, table);
      // Eight bytes are copied below, so any other width has to be refused first.
      if (f.length != 8) return Error::invalid(table, f.name + " is not 8 wide: no date fits it");
      std::string s = dtos(v.as_date());
      std::memcpy(p, s.data(), 8);
      return {};
    }
    case 'L':
      if (!v.is_logical()) return mismatch(f, table);
      p[0] = v.as_bool() ? 'T' : 'F';
      return {};
    default:
      return mismatch(f, table);
  }
}

std::optional<std::uint32_t> memo_block(const Field& f, const std::uint8_t* record) {
  const std::uint8_t* p = record + f.offset;
  int a = 0, b = f.length;
  while (a < b && (p[a] == ' ' || p[a] == 0)) ++a;
  while (b > a && (p[b - 1] == ' ' || p[b - 1] == 0)) --b;
  if (a == b) return 0u;
  std::uint64_t n = 0;
  for (int i = a; i < b; ++i) {
    if (p[i] < '0' || p[i] > '9') return std::nullopt;
    n = n * 10 + (p[i] - '0');
    // Testing after each digit keeps n far from overflowing 64 bits, however wide the field.
    // 4294967295 is accepted, 4294967296 is not.
    if (n > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

void write_memo_block(const Field& f, std::uint32_t block, std::uint8_t* record) {
  std::uint8_t* p = record + f.offset;
  // Blanking the whole field first clears the digits of an older, longer number. Block 42 in a
  // field of 10 becomes eight blanks and "42"; block 0 leaves only blanks.
  std::memset(p, ' ', f.length);
  if (block == 0) return;
  const std::string s = std::to_string(block);  // at most 10 digits: memo fields are 10 wide
  if (s.size() > static_cast<std::size_t>(f.length)) return;
  std::memcpy(p + (f.length - s.size()), s.data(), s.size());
}

std::string field_problem(const Field& f, const std::uint8_t* record) {
  const std::uint8_t* p = record + f.offset;
  switch (f.type) {
    case 'N':
      if (!parse_number(p, f.length)) return "not a number";
      return {};
    case 'D': {
      if (blank(p, f.length)) return {};
      std::string_view s(reinterpret_cast<const char*>(p), f.length);
      if (s == "00000000") return {};
      // Blank and all-zero dates have returned by now, so an empty result means the text is no
      // date.
      if (stod(s).is_empty()) return "not a date";
      return {};
    }
    case 'L': {
      // N, n, F, f, the blank and "?" are all sound, though read_field() gives false for each of
      // them.
      constexpr std::string_view kKnown = "TtYyFfNn ?";
      if (kKnown.find(static_cast<char>(p[0])) == std::string_view::npos)
        return "not a logical value";
      return {};
    }
    case 'M':
      if (!memo_block(f, record)) return "not a memo block number";
      return {};
    default:
      return {};
  }
}

}  // namespace vortel::table
