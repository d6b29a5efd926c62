/*
 * Turns one field of a table's current record into UTF-8 text, in a form for reading and in a form
 * for CSV. Both switch on the field's type letter and start from the same view of the record's
 * bytes, except for memo text, which goes through one decoder whose flag says whether line ends
 * survive. CSV values come back unquoted; quoting is a separate, last step for the caller.
 */
#include "tools/record_text.h"

#include <cstdio>

#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/number.h"
#include "platform/table/field_codec.h"

namespace vortel::tools {

namespace {

constexpr std::uint8_t kSoftReturn = 141;

// Copies nothing: the view points at the bytes record_bytes() returns and must not outlive them.
std::string_view raw_bytes(const table::Table& t, int field) {
  const table::Field& f = t.fields()[static_cast<std::size_t>(field)];
  return {reinterpret_cast<const char*>(t.record_bytes()) + f.offset,
          static_cast<std::size_t>(f.length)};
}

// Blanks and NULs go from the end, but only blanks from the start, so a leading NUL stops the
// trim.
std::string_view trim_stored(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\0')) --end;
  std::size_t start = 0;
  while (start < end && s[start] == ' ') ++start;
  return s.substr(start, end - start);
}

std::string_view trim_right_stored(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\0')) --end;
  return s.substr(0, end);
}

bool is_blank(std::string_view s) {
  return trim_stored(s).empty();
}

std::string iso_date(std::string_view raw) {
  const Date d = vortel::stod(raw);
  if (d.is_empty()) return {};
  char iso[16];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", d.year(), d.month(), d.day());
  return iso;
}

// A number field stored in the shape its display has: right-aligned in the field's width,
// an optional minus, at most 15 digits without a leading zero (a lone 0 before the point
// aside), and exactly the field's decimals after a point. Such bytes are their own
// display form.
bool shown_as_stored(std::string_view raw, int decimals) {
  // With two decimals "  -1.50" passes. "007.00" fails for its leading zeros, "1.5" for its single
  // decimal, "-0.00" for its minus before zero; those go the longer way through display().
  std::size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  const bool negative = i < raw.size() && raw[i] == '-';
  if (negative) ++i;
  const std::size_t whole_start = i;
  while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i;
  const std::size_t whole = i - whole_start;
  if (whole == 0 || (whole > 1 && raw[whole_start] == '0')) return false;
  std::size_t digits = whole;
  bool all_zero = whole == 1 && raw[whole_start] == '0';
  if (decimals > 0) {
    if (i >= raw.size() || raw[i] != '.') return false;
    ++i;
    const std::size_t from = i;
    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') {
      if (raw[i] != '0') all_zero = false;
      ++i;
    }
    if (i - from != static_cast<std::size_t>(decimals)) return false;
    digits += i - from;
  }
  return i == raw.size() && digits <= 15 && !(negative && all_zero);
}

}  // namespace

std::string memo_utf8(const CodePage& cp, std::string_view text, bool keep_line_ends) {
  std::string out;
  out.reserve(text.size());
  std::size_t run = 0;  // start of the ordinary text not yet decoded
  auto flush = [&](std::size_t end) {
    if (end > run) out += cp.to_utf8(text.substr(run, end - run));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    // In another code page byte 141 is a character like others, so it is a soft return only in 437
    // and only before a LF. "ab", 141, 10, "cd" gives "ab cd".
    const bool soft = c == kSoftReturn && cp.is_437() && i + 1 < text.size() && text[i + 1] == '\n';
    if (!soft && c != '\r' && c != '\n' && c != '\t') continue;
    flush(i);
    if (soft) {
      if (out.empty() || (out.back() != ' ' && out.back() != '\t')) out += ' ';
      ++i;
    } else if (c == '\r' || c == '\n') {
      const bool pair = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
      if (keep_line_ends) {
        out += static_cast<char>(c);
        if (pair) out += '\n';
      } else {
        out += ' ';
      }
      // The LF of a CR LF pair is used up here; left to the loop it would count as a second line
      // end.
      if (pair) ++i;
    } else {
      out += '\t';
    }
    run = i + 1;
  }
  // The text after the last special byte has not been decoded yet.
  flush(text.size());
  return out;
}

std::string display_text(const table::Table& t, int field) {
  const table::Field& f = t.fields()[static_cast<std::size_t>(field)];
  switch (f.type) {
    case 'M':
      return memo_utf8(t.code_page(), t.stored_text(field), false);
    case 'C':
      return t.code_page().to_utf8(raw_bytes(t, field));
    case 'D':
      return iso_date(raw_bytes(t, field));
    default: {
      const std::string_view raw = raw_bytes(t, field);
      if (f.type == 'N' && shown_as_stored(raw, f.decimals)) return std::string(raw);
      return cp437::to_utf8(display(t.get(field)));
    }
  }
}

std::string csv_value(const table::Table& t, int field) {
  const table::Field& f = t.fields()[static_cast<std::size_t>(field)];
  const std::string_view raw = raw_bytes(t, field);
  switch (f.type) {
    case 'C':  // leading blanks are data (" 215-555-1234", "  :  ")
      return t.code_page().to_utf8(trim_right_stored(raw));
    case 'M':
      return memo_utf8(t.code_page(), t.stored_text(field), true);
    case 'D':
      return iso_date(raw);
    case 'L':
      // An empty field is read as a blank, and a blank or an unlisted letter gives an empty CSV
      // value, neither true nor false.
      switch (raw.empty() ? ' ' : raw[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
          return "T";
        case 'F':
        case 'f':
        case 'N':
        case 'n':
          return "F";
        default:
          return {};
      }
    default: {  // N (and F of later writers)
      if (is_blank(raw)) return {};
      auto value = table::parse_number(t.record_bytes() + f.offset, f.length);
      // Bytes that are not a number (asterisks of an overflow) are shown as they are.
      if (!value) return cp437::to_utf8(trim_stored(raw));
      std::string text = fixed_text(*value, f.decimals);
      // A text made only of zeros and the point gets no minus, so -0.004 that comes out as "0.00"
      // is not written "-0.00".
      const bool zero = text.find_first_not_of("0.") == std::string::npos;
      return (*value < 0 && !zero) ? "-" + text : text;
    }
  }
}

std::string csv_quoted(std::string_view s) {
  // The text a"b, in which only the quote calls for quoting, becomes "a""b"; leading blanks alone
  // do not bring quotes.
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace vortel::tools
