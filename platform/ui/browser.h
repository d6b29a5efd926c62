// The table browser: the records of the table in the selected work area, in the order of
// its controlling index and through its filter and the deleted-record switch, one per row
// of a rectangle, one column per expression text (evaluated for every record shown). The
// top row holds the headings when any column has one, the next the heading separator when
// there is one; the highlighted cell shows in the enhanced colour, the rest in the
// standard colour, the column separator between the columns.
//
// Keys of its own: Up and Down a record, PgUp and PgDn a rectangle's worth, Ctrl-PgUp and
// Ctrl-PgDn the first and last record; Left and Right a column, Home and End the first and
// last column in view, Ctrl-Home and Ctrl-End (which is also Ctrl-W) the first and last
// column, Ctrl-Left and Ctrl-Right pan one column. Columns that do not fit are reached by
// panning.
//
// The callback, called by name with (state, column from 1) as numbers and the cursor on
// the highlighted cell, is told: 0 idle (after every key, once it is done and the screen
// drawn, before the next key is read, whether or not more keys wait, so that a burst of
// keys does what the same keys typed one by one do), 1 an attempt to move above the first
// record, 2 below the last, 3 the table shows no record (in place of idle), 4 a key the
// browser does not handle, which is then the last key. Its number result: 0 ends the
// browse, 1 goes on, redrawing the highlighted row from the current record (which the
// callback may have moved), 2 reads the records again and repaints, 3 does so with the
// current record on the top row (where a list held to a block of records starts the
// block, so that no record before it shows); any other result goes on as 1. After a callback that
// leaves the table past its end, or on a record the filter or the deleted switch hides, the browser
// moves to the next record it can show, or to the last one. Without a callback Esc and Enter end
// the browse and other keys are passed over.
//
// Only the rows shown are read: paging through a table of a million records costs what it
// costs on a hundred. A column expression that fails is a platform failure. Every wait is
// the run-time's hot-key-aware wait with no variable.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/registry.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/callback_answer.h"
#include "platform/ui/rect.h"

namespace vortel::ui {

// What the browser tells its callback, the callback's first argument.
enum class BrowseState : int {
  kIdle = 0,
  kTopPassed = 1,     // an attempt to move above the first record
  kBottomPassed = 2,  // below the last
  kEmpty = 3,         // the table shows no record (in place of idle)
  kKey = 4,           // a key the browser does not handle, now the last key
};

// What the callback answers. A callback called by name answers a number: any number is
// kept as it is, and one that is none of these goes on as kGoOn.
enum class BrowseResult : int {
  kStop = 0,            // ends the browse
  kGoOn = 1,            // redraws the highlighted row from the current record
  kRepaint = 2,         // reads the records again and repaints
  kRepaintFromTop = 3,  // the same, with the current record on the top row
};

// The number that stands for a state or a result, for a callback called by name.
constexpr int code(BrowseState s) {
  return static_cast<int>(s);
}
constexpr int code(BrowseResult r) {
  return static_cast<int>(r);
}

// The result a callback's value stands for: a number as it is (cut to a whole number),
// anything else, and a number too large to stand for any result, kGoOn.
inline BrowseResult browse_result(const Value& v) {
  constexpr int kGoOn = code(BrowseResult::kGoOn);
  return static_cast<BrowseResult>(answered_number(v, kGoOn).value_or(kGoOn));
}

struct BrowseColumn {
  BrowseColumn() = default;
  BrowseColumn(std::string expression, std::string heading = {}, std::string picture = {})
      : expression(std::move(expression)),
        heading(std::move(heading)),
        picture(std::move(picture)) {}

  std::string expression;  // expression text, evaluated for each record shown
  std::string heading;     // may be empty
  std::string picture;     // output picture; empty for the value's display form
};

struct BrowseSpec {
  Rect rect;
  std::vector<BrowseColumn> columns;
  std::string heading_separator;       // repeated under the headings; empty for none
  std::string column_separator = " ";  // between two columns
  runtime::OperationRef callback;      // empty for none
};

// Runs the browse until the callback returns 0 (or, without one, until Esc or Enter).
// Returns the last key. The table stays on the highlighted record.
int browse(runtime::Runtime& rt, const BrowseSpec& desc);

}  // namespace vortel::ui
