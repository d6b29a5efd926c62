// How vortel-db writes the fields of a record: the display form of the desk (text as
// stored, numbers in their field's width, logicals .T./.F.; dates with their century,
// YYYY-MM-DD) for reading, and plain values for CSV (RFC 4180). Table text is decoded from
// the table's code page and goes out as UTF-8, control bytes as their screen glyphs, so
// that bytes stored in a table can never act as control codes on the terminal reading the
// output. Memo text keeps its line structure
// in CSV; in the display form its line ends become blanks, so a record stays on one line.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/code_page.h"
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
std::string memo_utf8(const CodePage& cp, std::string_view text, bool keep_line_ends);

}  // namespace vortel::tools
