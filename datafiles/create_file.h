// Create a File, the main menu's sixth choice: the user designs a new table field by field
// on one form (name, type C, N or D, width and, for numbers, decimals), names it, and it is
// made in the data directory with a first query, "All Records for" the new file, in the
// catalogue.
//
// The form shows five rows at a time; after the fifth the rows are cleared and the next
// five follow ("Fields 6 to 10" and so on), up to the 128 fields a table may hold. Esc on a
// blank name ends the design. What the table format cannot hold is refused as it is typed:
// field names that are no dBASE names, numbers wider than 19 or with more decimals than
// their width leaves room for, records longer than 4000 bytes. A date field is always 8
// wide, whatever width was typed.
//
// The file's name is a plain DOS name of up to eight characters (letters, digits and
// _ - $ ! # % & ' ( ) @ ^ { } ~ `), never a path; the names of the desk's own files are
// refused, so that a new table is never taken for one of them.
#pragma once

#include <optional>
#include <string_view>

#include "platform/runtime/runtime.h"

namespace vortel::datafiles {

using runtime::Runtime;

inline constexpr std::string_view kDuplicateField = "Field name a duplicate in this file";
inline constexpr std::string_view kBadType = "Bad Type - Must be D,C or N";
inline constexpr std::string_view kBadFieldName =
    "Bad Name - A letter first, then letters, digits or _";
inline constexpr std::string_view kNumberTooWide = "Bad Length - Numbers are 1 to 19 wide";
inline constexpr std::string_view kTooManyDecimals =
    "Bad Decimals - At most 15, and 2 less than the length";
inline constexpr std::string_view kRecordTooLong =
    "Bad Length - The fields together may be 3999 wide at most";
inline constexpr std::string_view kBadFileName =
    "Bad Name - Only letters, digits and _-$!#%&'()@^{}~` please";
inline constexpr std::string_view kReservedName = "Sorry that name belongs to the desk's own files";
inline constexpr std::string_view kNoFieldDefined = "No field defined - no file created";
inline constexpr std::string_view kFileExists = "File already exist";
inline constexpr std::string_view kDefinitionsInUse = "File in use, not opened at this time";
inline constexpr std::string_view kNoCatalogueEntry =
    "Query file in use - no query made for the new file";

// The option itself.
void CREATEFILE(Runtime& rt);

// The check of a field name on the form ("checknm(field_name)"): on the first row any
// name may stay, blank included; on later rows a blank name is refused silently; a name
// that is no dBASE name or repeats an earlier row's is refused with a message.
bool CHECKNM(Runtime& rt, std::string_view name);

// The check of a field type ("checkty(field_type)"): any type on a row without a name,
// else D, C or N.
bool CHECKTY(Runtime& rt, std::string_view type);

// Why `name` (as typed, trailing blanks ignored) cannot name a field, or nothing.
std::optional<std::string_view> field_name_problem(std::string_view name);
// Why `name` (as typed, trailing blanks ignored, before ".DBF" is added) cannot name a new
// table, or nothing.
std::optional<std::string_view> file_name_problem(std::string_view name);

}  // namespace vortel::datafiles
