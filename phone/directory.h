// The phone directory: a pop-up list of contacts (name, company, number and extension,
// postal address, a mailing flag) kept in phone.dbf with its index phone.ntx, in the
// accessories' record browser. POPPHONE opens it from the main menu or its hot key,
// creating the table and index on first use and converting a table of the earlier layout
// once; PHONEMAINT is the add/edit form over the highlighted row.
#pragma once

#include <string_view>

#include "platform/runtime/runtime.h"

namespace vortel::phone {

using runtime::Runtime;

// Runs the directory. `from_hot_key` when the hot key called it: its own key is unbound
// while it runs, so it cannot open inside itself; F4 is taken from whatever holds it (the
// notepad) so that it reaches the list, and both get their bindings back afterwards. The
// screen, colours, cursor and work area are left as found.
void POPPHONE(Runtime& rt, bool from_hot_key);

// The add/edit form over the highlighted row (MODE "A" or "E", CUR_ROW from the browse).
void PHONEMAINT(Runtime& rt);

// The texts of the directory.
inline constexpr std::string_view kInitializing = "Initializing phone database... please wait";
inline constexpr std::string_view kListHeading =
    "CONTACT NAME                    COMPANY NAME         PHONE NUMBER  EXT MAIL";
inline constexpr std::string_view kListColumn =
    "strpad(trim(fname)+' '+lname,32)+COMPANY+' '+PHONE_NO+' '+EXT+IF(SELECTED,' YES',' NO ')";
inline constexpr std::string_view kFunctionKeyWords =
    "address info         print report         mass mailing        dial";
inline constexpr std::string_view kTitle = "PHONE NUMBERS";
inline constexpr std::string_view kCannotAdd = "Could not lock file, record not added at this time";
inline constexpr std::string_view kCannotEdit =
    "Could not lock record, record not edited at this time";
// The directory's table held by another station: nothing is opened.
inline constexpr std::string_view kTableInUse =
    "Phone database in use by another station, not opened";

}  // namespace vortel::phone
