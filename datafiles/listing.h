// The printed listing of the records a query selected: the user chooses up to five fields
// (memo fields and repeats are passed over; the choice ends after the fifth field), then
// every selected record prints one line of their values, in display form and separated by
// one blank, under the page heading, followed by the totals of the numeric columns and one
// form feed. Line output shows on the screen as it prints.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/runtime.h"

namespace vortel::datafiles {

using runtime::Runtime;

inline constexpr int kListingColumns = 5;
inline constexpr std::string_view kTotalRule = "----------";

// One column of the listing: the field printed and its type letter.
struct ListingColumn {
  std::string field;
  char type = 'C';
};

// The field choice screen over the table of the selected work area; at most five
// columns, in the order chosen. Esc ends the choice.
std::vector<ListingColumn> choose_fields(Runtime& rt);

// Prints the listing from the current record of the table of the selected work area to
// its end, through the program-wide MFILTER, which is cleared afterwards.
void print_listing(Runtime& rt, const std::vector<ListingColumn>& columns);

}  // namespace vortel::datafiles
