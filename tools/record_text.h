// How vortel-db writes the fields of a record: the display form of the desk (text as
// stored, numbers in their field's width, dates mm/dd/yy, logicals .T./.F.) for reading,
// and plain values for CSV (RFC 4180). Table text is code page 437 and goes out as
// UTF-8, every byte as its glyph, so that bytes stored in a table can never act as
// control codes on the terminal reading the output. Memo text keeps its line structure
// in CSV; in the display form its line ends become blanks, so a record stays on one line.
#pragma once

#include <string>
#include <string_view>

#include "platform/table/table.h"

namespace vortel::tools {

// Field `field` of the table's current record.
std::string display_text(const table::Table& t, int field);
std::string csv_value(const table::Table& t, int field);

// A CSV field: as it is, or in double quotes (quotes doubled) when it holds a comma, a
// double quote, a CR or a LF.
std::string csv_quoted(std::string_view utf8);

// Memo text as UTF-8. Soft returns (141 10, written by word wrap) join their lines with
// one blank, unless a blank or tab stands before them already. With `keep_line_ends`
// hard line ends (CR LF, a lone CR or LF) and tabs stay as they are; without it each
// hard line end becomes one blank.
std::string memo_utf8(std::string_view cp437, bool keep_line_ends);

}  // namespace vortel::tools
