// The one exception type of the table engine. Work-area operations (Workspace, Table)
// throw it for failures of the platform itself: a table that cannot be opened for a reason
// other than another station holding it, a damaged file, a failed read or write. Expected
// refusals are not errors: an open or append refused because another station holds the
// table sets NETERR() and returns false, a refused lock returns false, and a value that
// does not fit its field comes back from Table::put as a Status. Expression text that does
// not compile or evaluate raises expr::EvalError as everywhere else.
#pragma once

#include <stdexcept>
#include <utility>

#include "platform/core/result.h"

namespace vortel::table {

class TableError : public std::runtime_error {
 public:
  // `open_failure` marks a table, memo or index file that could not be opened: the desk
  // offers "Retry? (Y/N)" for those before it gives up.
  explicit TableError(Error error, bool open_failure = false)
      : std::runtime_error(error.describe()),
        error_(std::move(error)),
        open_failure_(open_failure) {}

  const Error& error() const { return error_; }
  ErrorCode code() const { return error_.code; }
  bool open_failure() const { return open_failure_; }

 private:
  Error error_;
  bool open_failure_;
};

}  // namespace vortel::table
