// Output pictures: the function letters after "@" and the template that shape a value
// for the screen's positioned output and for TRANSFORM(). "@!" upper-cases, "@D" shows a
// date in its mm/dd/yy form, "@B" left-justifies a number, "@Z" shows zero as blanks. In
// the template "9" and "#" are digit positions and "." the decimal point of a number (a
// number that does not fit shows asterisks in every digit position), "!" upper-cases one
// character, "X" "A" "N" "L" take a character as it is, "Y" shows a logical as Y or N,
// and any other character is a literal kept in place ("XXXX-XXX-XXXX", "XX:XX").
#pragma once

#include <string>
#include <string_view>

#include "platform/core/value.h"

namespace vortel {

struct Picture {
  bool upper = false;         // @!
  bool date_form = false;     // @D
  bool left_justify = false;  // @B
  bool blank_zero = false;    // @Z
  // Entry-field functions, kept for the form service; output ignores them.
  bool clear_on_first_key = false;  // @K
  int scroll_width = 0;             // @S<n>
  std::string mask;                 // the template; empty when there is none

  // "@!", "@KS20", "###########.####", "@! XXXX" (functions, one blank, template).
  static Picture parse(std::string_view text);
};

// Whether a template character stands for a position of the value (rather than a literal).
bool is_mask_position(char c);

// The value as the picture shows it. Character values through a template take one
// character per position (the value's character at a literal position is passed over);
// numbers through a template of digit positions are right-aligned with the template's
// decimals.
std::string apply_picture(const Value& value, const Picture& picture);

// TRANSFORM(value, picture).
std::string transform(const Value& value, std::string_view picture);

}  // namespace vortel
