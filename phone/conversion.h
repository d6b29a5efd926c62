// The one-time conversion of a phone table of the earlier layout, whose PHONE_NO is 12
// wide (numbers typed as 215-555-1234), to the layout of today (13 wide, a blank first:
// " 215-555-1234"), keeping the table as it was under phone.old.
//
// A crash at any moment leaves either the old table or the converted one: the converted
// table is made complete beside the old one (NEWPHONE.DBF) and made durable; then, as one
// step under an intent marker that the next open of a table finishes, a copy of the old
// table takes the name phone.old, the converted one the name phone.dbf, and the old index
// goes. A table still 12 wide is never changed. An existing phone.old is never overwritten:
// the old table takes the first free name of phone.old, phone.o01 ... phone.o99.
#pragma once

#include <optional>
#include <string>

#include "phone/state.h"
#include "platform/runtime/runtime.h"

namespace vortel::phone {

enum class Conversion {
  kDone,            // converted; the table is open with its new index in the selected area
  kInUse,           // another station holds a table the conversion needs; nothing changed
  kStructureError,  // the table has no PHONE_NO; nothing changed
  kNoOldName,       // phone.old and every other name for the old table are taken
};

// Converts the phone table open in the selected area. The wait box shows meanwhile; the
// failures are reported on the screen before returning.
Conversion convert_earlier_layout(runtime::Runtime& rt, const Directory& d);

// The name the old table is kept under (a path beside the table), or nothing when all are
// taken.
std::optional<std::string> free_old_name(runtime::Runtime& rt, const Directory& d);

inline constexpr std::string_view kModifying = "Modifying phone database... please wait";
inline constexpr std::string_view kStructureError = "Phone.dbf structure error";
inline constexpr std::string_view kNoRoomForOld =
    "No free name for the old phone table, phone.dbf not converted";

}  // namespace vortel::phone
