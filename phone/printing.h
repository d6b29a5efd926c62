// What the directory prints: the phone list in one of three orders, with a heading on
// every page of 19 contacts, and form letters to every contact or to those marked for
// mailing, each letter a page: date, address block, salutation and the text of a body
// file the user picks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/runtime/vars.h"

namespace vortel::phone {

using runtime::Runtime;

namespace vars {
// The page number of the phone list being printed.
inline constexpr runtime::Var<int> PAGE{"PAGE"};
}  // namespace vars

// The phone list: the sort question, then the list on the printer, sorted by last name
// (the directory's order), company or number through a temporary index of the station's
// own (PHONETMP_n.NTX), which is erased afterwards. The table is left in the directory's
// order on its first record.
void PRINTPHONE(Runtime& rt);
// The heading of a page of the phone list; counts the page.
void PH_HEAD(Runtime& rt);

// The form letters: selected contacts only or all, the body file picked from the names
// matching MASS_MASK, the left margin (0-20), then one letter a page.
void PHONEMAIL(Runtime& rt);

// The names offered as letter bodies: those whose first three characters after the first
// dot (or first three characters, for a name without a dot) do not occur in the text
// "EXECOMDBFNTXDBTNDXOBJ", letter case ignored, sorted.
std::vector<std::string> letter_bodies(std::vector<std::string> names);

inline constexpr std::string_view kSortQuestion =
    "Sort report by (1) last name, (2) company, (3) phone no";
inline constexpr std::string_view kSortEscape = "(Press Esc to exit without printing)";
inline constexpr std::string_view kSelectedOnly = "Send letters to selected names only";
inline constexpr std::string_view kPickBody = "Move highlight bar to desired file and press Enter";
inline constexpr std::string_view kPickEscape = "Press Esc to abort this process";
inline constexpr std::string_view kMarginPrompt = "Enter left margin";
inline constexpr std::string_view kSortIndex = "PHONETMP";

}  // namespace vortel::phone
