// The query builder, F10 on the query list: the user picks a field, an operator and a
// value, joins such conditions with AND or OR and with parentheses, and names the query,
// which is stored in the catalogue with its filter and its words (filter_text.h) and the
// name of the table being queried.
//
// The value box sits right of the field name and operator and ends at column 72. A wide
// character field whose box would not fit shows fewer columns of its entry (it scrolls
// within them), so that the box starts at column 1.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"

namespace vortel::datafiles {

using runtime::Runtime;

// Builds a query on the data table (the query session's data area) and appends it to the
// catalogue, which is current on return. Does nothing to the program-wide MFILTER.
void NEWQUERY(Runtime& rt);

// Adds one condition on the field chosen in the running builder, then a connector; false
// when the connector was "<<done>>".
bool ADDFILT(Runtime& rt);

// The entry picture of a value for the field `field` of the current table.
std::string PICTEMP(Runtime& rt, std::string_view field);

// Shows the words of the query being built in the criteria box; returns an empty text.
std::string SHOWFILT(Runtime& rt);

}  // namespace vortel::datafiles
