// vortel-db: the desk's table engine on the command line, for users' scripts and the
// benchmarks. See commands.h for the commands and their exit status.
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/output.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  int status;
  {
    // Text for a terminal is shown safely; data for a file or a pipe stays byte-exact.
    vortel::tools::Output out(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
    vortel::tools::Output err(STDERR_FILENO, true);
    status = vortel::tools::run_vortel_db(words, out, err, STDIN_FILENO);
    if (!out.flush()) {
      err << "vortel-db: standard output could not be written: " << out.error() << '\n';
      status = vortel::tools::kExitFailed;
    }
    err.flush();
  }
  return status;
}
