// The SET switches of the run-time: what the table engine, expression text, forms and the
// memo editor read while the desk runs.
#pragma once

#include "platform/expr/eval_context.h"
#include "platform/table/table_settings.h"

namespace vortel::runtime {

struct Settings {
  table::TableSettings table;  // SET DELETED, SET SOFTSEEK
  expr::EvalSettings expr;     // SET EXACT, SET DECIMALS, SET EPOCH
  bool insert = false;         // the program-wide insert mode of entry fields and editors
  bool scoreboard = true;      // SET SCOREBOARD: row 0 indicators and messages of forms
};

}  // namespace vortel::runtime
