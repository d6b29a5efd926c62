// Applying a query: the search of the data table with the query's filter, with the offer
// to add records when a query that selects everything finds none; then, for the records
// found, the choice between the printed listing and the record editor.
#pragma once

#include <string_view>

#include "platform/runtime/runtime.h"

namespace vortel::datafiles {

using runtime::Runtime;

inline constexpr std::string_view kSearching = "Searching records.. please wait";
inline constexpr std::string_view kNothingFound = "No records meet those criteria.";
inline constexpr std::string_view kOfferAdd = "Do you wish to ADD new records ";
// In place of the offer while the setup forbids changes: the editor could only look.
inline constexpr std::string_view kAddingSwitchedOff =
    "To add records, set UPDATE on in System Setup";
inline constexpr std::string_view kAskPrint = "Do you wish to Print";
inline constexpr std::string_view kUnusableQuery =
    "Sorry this query does not fit the fields of this file";

// Searches the data table (the query session's data area) with the program-wide MFILTER.
// True when records were found: the filter stays in force, the table is on its first
// selected record and its area is selected. False when none were: the catalogue is
// selected again, on its first record, in the query list's colours.
bool search_records(Runtime& rt);

// For the records found: the listing, or the record editor with the current title. The
// data table stays open; the caller closes it.
void print_or_browse(Runtime& rt);

}  // namespace vortel::datafiles
