// The heading and notice routines of the desk's own screens: the boxed screen heading with
// the time, the screen heading SHD, the title and today's date in words; the same heading
// on a printed page; and the one-line error notice at the foot of the screen.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"

namespace vortel::shell {

using runtime::Runtime;

// Clears the screen and draws the heading: a double box from (1, 20) to (5, 60), the time
// as hh:mm:ss at (1, 2), then SHD on row 2, TITLE on row 3 and today's date in words on
// row 4, each written as held from column (80 - its trimmed length) / 2.
void SCRHEAD(Runtime& rt);

// The heading of a printed page, while positioned output goes to the printer: the time at
// line 2, column 2; PHD, TITLE and the date in words on lines 2 to 4, centred on 132
// columns by the same rule; 122 "-" from column 10 on line 5; then one line break.
void PRTHEAD(Runtime& rt);

// The one-line notice: `message` + " Hit any key ..." in black on white at (23, 1), the
// bell, a direct wait of at most three seconds for a key, then the default colours and
// rows 23 and 24 erased.
void ERROR(Runtime& rt, std::string_view message);

// The time of day as hh:mm:ss.
std::string time_text(Runtime& rt);

}  // namespace vortel::shell
