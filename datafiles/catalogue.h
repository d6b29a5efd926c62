// The query catalogue queries.dbf (with queries.dbt): one record per stored query, with
// its description, its filter, the filter in words and the name of the table it belongs
// to. Here: its structure, its creation through the field-definition table TMPQUERY, its
// opening in a free work area and the tidying that removes the queries whose description
// is blank or begins with a blank.
//
// Table names are kept as the directory listing shows them ("address.dbf" stays
// "address.dbf", "ADDRESS.DBF" stays "ADDRESS.DBF"), blank-padded to 12 characters, and
// compared exactly; a table is known to its queries by that name alone.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"
#include "platform/table/field.h"
#include "platform/table/table.h"

namespace vortel::datafiles {

using runtime::Runtime;

// The name the catalogue is created and opened under (queries.dbf, queries.dbt).
inline constexpr std::string_view kCatalogueFile = "queries";
inline constexpr std::string_view kCatalogueDefinitions = "TMPQUERY";

inline constexpr std::string_view kDescripField = "DESCRIP";
inline constexpr std::string_view kFilterField = "MFILTER";
inline constexpr std::string_view kWordsField = "MEFILTER";
inline constexpr std::string_view kFileNameField = "FILENAME";
inline constexpr int kDescripWidth = 50;
inline constexpr int kFileNameWidth = 12;

// DESCRIP C 50, MFILTER M 10, MEFILTER M 10, FILENAME C 12, in this order.
std::span<const table::FieldSpec> catalogue_fields();

// True when queries.dbf exists (in any case of its name).
bool catalogue_exists(Runtime& rt);

// Creates the empty catalogue: an empty TMPQUERY in a free work area, one row per field,
// the catalogue created from it and closed, TMPQUERY.DBF erased. The selected work area and
// its table are left as they were.
void create_catalogue(Runtime& rt);

// Opens the catalogue in the first free work area and selects it; returns the area, or 0
// when the catalogue is held by another station or already open here (as the table being
// queried), leaving the selected area as it was.
int open_catalogue(Runtime& rt);

// Marks deleted every query whose description is blank or begins with a blank, then packs
// the catalogue, which is left on its first record.
void tidy_catalogue(Runtime& rt, table::Table& catalogue);

// A stored query, as its record holds it.
struct Query {
  std::string description;
  std::string filter;
  std::string words;
  std::string file_name;  // as listed, blank-padded to 12
};

// The current record of the catalogue (blanks past its end).
Query read_query(Runtime& rt, const table::Table& catalogue);
// Stores the query into the current record of the catalogue and writes it.
void write_query(Runtime& rt, table::Table& catalogue, const Query& query);

// A table name as the catalogue holds it: blank-padded to 12 characters.
std::string catalogue_name(std::string_view listed);

}  // namespace vortel::datafiles
