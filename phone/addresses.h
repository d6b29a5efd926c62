// The directory's function keys over the highlighted contact: F2 the address card, F3 the
// printed phone list, F4 the form letters, F5 the dialer; and the address card itself.
#pragma once

#include <string_view>

#include "platform/runtime/runtime.h"

namespace vortel::phone {

using runtime::Runtime;

// The browser's function for the keys its callback does not handle: 1 (go on), or 2
// (read the list again) after a printout, which leaves the table on another contact.
int ADDRESSES(Runtime& rt);

// The address card of the current contact: street, city, state and postal code entered
// and stored with Ctrl-W, under a record lock that stays until another record is locked.
void VIEWADDR(Runtime& rt);

inline constexpr std::string_view kAddressHeading = "<< ADDRESS INFORMATION >>";
inline constexpr std::string_view kCannotEditAddress =
    "Could not lock record, not edited at this time";
// The dialer, called by name with the number and the port.
inline constexpr std::string_view kDialer = "DIALER";

}  // namespace vortel::phone
