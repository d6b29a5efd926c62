/*
 * Formats values for display through a picture, which is an optional '@' function list followed by
 * a template. Picture::parse splits the two, and apply_picture then chooses a path by the type of
 * the value. Text and numbers are laid over a copy of the template, so characters that are not
 * positions stay where they are. Dates ignore the picture, and logicals look only at whether the
 * template starts with 'Y'.
 */
#include "platform/core/picture.h"

#include <cmath>

#include "platform/core/text.h"

namespace vortel {
namespace {

char upper_char(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_digit_position(char c) {
  return c == '9' || c == '#';
}

// A number through a template: digit positions before and after the first point.
std::string number_through_mask(const Number& n, const std::string& mask) {
  const std::size_t point = mask.find('.');
  const std::size_t before_end = point == std::string::npos ? mask.size() : point;
  // The sign needs a digit position of its own, so -12 does not fit "99" and shows as "**".
  int before = 0, after = 0;
  for (std::size_t i = 0; i < mask.size(); ++i)
    if (is_digit_position(mask[i])) (i < before_end ? before : after) += 1;

  std::string whole, fraction;
  bool fits = std::isfinite(n.value);
  if (fits) {
    // Rounding happens here, before the fit is judged, so 9.99 in "9.9" becomes 10.0 and is too
    // wide. Text that overflows even this width comes back as asterisks, which the search for '*'
    // below catches.
    std::string s = str(n, 64 + after, after);  // wide enough for any finite double
    s = std::string(trim_left(s));
    const std::size_t dot = s.find('.');
    whole = s.substr(0, dot);
    if (dot != std::string::npos) fraction = s.substr(dot + 1);
    // A template with no position before the point, such as ".99", drops the lone zero and shows
    // 0.5 as ".50".
    if (whole == "0" && before == 0) whole.clear();
    if (whole == "-0" && before == 0) whole = "-";
    fits = static_cast<int>(whole.size()) <= before && s.find('*') == std::string::npos;
  }

  std::string out = mask;
  if (!fits) {
    for (char& c : out)
      if (is_digit_position(c)) c = '*';
    return out;
  }
  // Whole part, right to left.
  std::size_t remaining = whole.size();
  // Filling from the right leaves the unused positions on the left blank: 12.5 in "999.99" gives "
  // 12.50".
  for (std::size_t i = before_end; i-- > 0;) {
    if (is_digit_position(mask[i])) {
      out[i] = remaining > 0 ? whole[--remaining] : ' ';
    } else if (mask[i] == ',') {
      // A comma shows only with a digit to its left: in "9,999", 123 gives "  123" and -123 gives
      // "- 123".
      out[i] = remaining > 0 && whole[remaining - 1] != '-' ? ',' : ' ';
    }
  }
  // Decimals, left to right.
  std::size_t next = 0;
  for (std::size_t i = before_end; i < mask.size(); ++i)
    if (is_digit_position(mask[i])) out[i] = next < fraction.size() ? fraction[next++] : '0';
  return out;
}

std::string text_through_mask(std::string_view text, const std::string& mask) {
  std::string out = mask;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    // Text and template advance together, so a literal hides the character beneath it: "555x1234"
    // in "999-9999" gives "555-1234". Short text is filled with blanks and long text is cut at the
    // end of the template.
    const char c = i < text.size() ? text[i] : ' ';
    const char m = mask[i];
    if (m == '!' || m == 'Y') {
      out[i] = upper_char(c);
    } else if (is_mask_position(m)) {
      out[i] = c;
    }
  }
  return out;
}

}  // namespace

bool is_mask_position(char c) {
  switch (c) {
    case '9':
    case '#':
    case '!':
    case 'X':
    case 'A':
    case 'N':
    case 'L':
    case 'Y':
      return true;
    default:
      return false;
  }
}

Picture Picture::parse(std::string_view text) {
  Picture p;
  if (!text.empty() && text.front() == '@') {
    std::size_t i = 1;
    while (i < text.size() && text[i] != ' ') {
      const char f = upper_char(text[i++]);
      switch (f) {
        case '!':
          p.upper = true;
          break;
        case 'D':
          p.date_form = true;
          break;
        case 'B':
          p.left_justify = true;
          break;
        case 'Z':
          p.blank_zero = true;
          break;
        case 'K':
          p.clear_on_first_key = true;
          break;
        case 'S': {
          int width = 0;
          // The bound stops the width from overflowing; digits left over fall to the default case
          // and are ignored. "@S10 XXX" gives width 10 and template "XXX".
          while (i < text.size() && text[i] >= '0' && text[i] <= '9' && width < 10000)
            width = width * 10 + (text[i++] - '0');
          p.scroll_width = width;
          break;
        }
        default:
          break;  // functions the desk does not use
      }
    }
    // Just one blank is skipped; further ones belong to the template.
    if (i < text.size()) ++i;  // the blank before the template
    p.mask = std::string(text.substr(i));
  } else {
    p.mask = std::string(text);
  }
  return p;
}

std::string apply_picture(const Value& value, const Picture& picture) {
  std::string out;
  switch (value.type()) {
    case ValueType::kNil:
      return out;
    case ValueType::kCharacter:
      out = picture.mask.empty() ? value.text() : text_through_mask(value.text(), picture.mask);
      // Runs after the template, so letters that are literals in it are raised too.
      if (picture.upper) out = upper(out);
      return out;
    case ValueType::kDate:
      return dtoc(value.as_date());
    case ValueType::kLogical: {
      const bool yes_no = !picture.mask.empty() && picture.mask.front() == 'Y';
      if (yes_no) return value.as_bool() ? "Y" : "N";
      return value.as_bool() ? "T" : "F";
    }
    case ValueType::kNumeric: {
      const Number& n = value.num();
      bool has_digits = false;
      for (char c : picture.mask) has_digits = has_digits || is_digit_position(c);
      // A template without '9' or '#' has no place for a number and is set aside for the default
      // form.
      out = has_digits ? number_through_mask(n, picture.mask) : to_text(n);
      // The value itself must be 0, so 0.001 in "99" still shows " 0". The blanks keep the width
      // of the text.
      if (picture.blank_zero && n.value == 0) return std::string(out.size(), ' ');
      if (picture.left_justify) {
        const std::string_view t = trim_left(out);
        // Padding back to the old length keeps the width of the field.
        out = pad_right(t, out.size());
      }
      return out;
    }
  }
  return out;
}

std::string transform(const Value& value, std::string_view picture) {
  return apply_picture(value, Picture::parse(picture));
}

}  // namespace vortel
