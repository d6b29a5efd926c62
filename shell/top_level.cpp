/*
 * Runs the desk and turns a platform failure into an exit status and a text. run_desk reduces
 * three exception types to one PlatformFailure, so a single path handles them all. It shows the
 * failure, then copies its text into the result, and closes the files last.
 */
#include "shell/top_level.h"

#include <optional>

#include "platform/expr/eval_context.h"
#include "platform/screen/screen.h"
#include "platform/table/table_error.h"
#include "shell/main_menu.h"

namespace vortel::shell {
namespace {

using runtime::PlatformFailure;

PlatformFailure as_failure(Runtime& rt, const std::string& description) {
  return PlatformFailure(rt.current_operation(), 0, description);
}

void show(Runtime& rt, const PlatformFailure& failure) {
  screen::Screen& s = rt.screen();
  s.set_colours("");
  s.erase_to_end_of_line(0, 0);
  s.say(0, 0, failure.text());
  rt.inkey(kFailureSeconds);
}

// Closes every file; a failure to write one out is added to the text.
void close_files(Runtime& rt, std::string& failure) {
  try {
    rt.tables().close_all();
  } catch (const table::TableError& e) {
    failure += "\n" + e.error().describe();
  }
}

}  // namespace

DeskEnd run_desk(Runtime& rt) {
  std::optional<PlatformFailure> failure;
  try {
    VORTEL(rt);
    // The defaults of DeskEnd give status 0 and an empty text.
    return {};
  } catch (const PlatformFailure& f) {
    failure = f;
  } catch (const table::TableError& e) {
    failure = as_failure(rt, e.error().describe());
  } catch (const expr::EvalError& e) {
    failure = as_failure(rt, e.what());
  }
  show(rt, *failure);
  DeskEnd end{1, failure->text()};
  // Appends to the copy in end, so a closing error reaches the caller but not row 0.
  close_files(rt, end.failure);
  return end;
}

}  // namespace vortel::shell
