// The commands of vortel-db: info, count, list, index, seek, pack and check of a dBASE III
// table, each with its own --help. Results go to standard output, errors to standard
// error; the exit status is 0 when done, 1 when the answer is "no" (seek found nothing,
// check found problems) and 2 on bad usage or a file that cannot be opened or written.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/env.h"
#include "platform/table/dbf_header.h"
#include "platform/table/table_settings.h"
#include "platform/table/workspace.h"
#include "tools/args.h"
#include "tools/output.h"
#include "tools/tool_context.h"

namespace vortel::tools {

inline constexpr int kExitDone = 0;
inline constexpr int kExitNo = 1;
inline constexpr int kExitFailed = 2;

// Runs vortel-db on the words after the program name; returns the exit status. Files are
// reached through `env` (the real file system unless a test gives another).
int run_vortel_db(std::span<const std::string> words, Output& out, Output& err, int in_fd,
                  files::Env& env = files::Env::posix());

// What one command works with.
struct Session {
  Output& out;
  Output& err;
  int in_fd;
  files::Env& env;
  table::TableSettings settings;
  ToolContext context;
};

// A command that cannot go on: the message for standard error and the exit status.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message, int status = kExitFailed)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Opens `name` with `indexes` in the workspace's selected area; a table held by another
// program is a Failure. Warnings noted while opening go to standard error unless the
// command shows them itself.
enum class Warnings { kToStandardError, kShownByCommand };
table::Table& open_table(Session& s, table::Workspace& ws, const std::string& name,
                         std::span<const std::string> indexes = {},
                         Warnings warnings = Warnings::kToStandardError);

// The header of the table file at `path`, read as the engine reads it; a TableError when
// the file cannot be read or is no table.
table::ParsedHeader read_table_header(files::Env& env, const std::string& path);

int check_command(Session& s, const Args& args);
// For a query catalogue (a table with the memo MFILTER and the field FILENAME): each live
// query whose stored filter writes a date with a two-digit year, which is read in the
// window of `epoch` and so means another day as the years pass, one line each. Nothing for
// any other table.
std::vector<std::string> two_digit_year_queries(table::Table& t, int epoch);
// The records as a listing or (--csv) as CSV.
int list_command(Session& s, const Args& args);

}  // namespace vortel::tools
