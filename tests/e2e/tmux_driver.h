// Drives a real program in a detached tmux session for the end-to-end runs: start it at a
// given size in a given directory, type keys by the names the scenario tests use, read the
// pane, and wait (within a bound) for text to appear or the program to end.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vortel::testing {

class TmuxSession {
 public:
  // Starts `program` (an argument vector) in `dir` in a new detached session of the given
  // size. Throws std::runtime_error when tmux cannot start it.
  TmuxSession(std::vector<std::string> program, const std::string& dir, int columns = 80,
              int rows = 25);
  ~TmuxSession();  // ends the session and its server
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static bool available();  // tmux is installed

  // Types keys by name ("Enter", "Alt-R", "text:ADDRESS", "7").
  void keys(std::initializer_list<std::string_view> names);
  // The same keys (named keys, no texts) in one send, so that the program reads them in
  // one go, as a paste, a fast autorepeat or a slow link brings them.
  void keys_at_once(std::initializer_list<std::string_view> names);
  // The pane as text, one line per row.
  std::vector<std::string> pane() const;
  std::string pane_text() const;
  // The pane with its colours: the text with the terminal's colour sequences in it.
  std::string pane_with_colours() const;
  // Waits until `text` is on the pane; false after `timeout`.
  bool wait_for(std::string_view text,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
  // Waits until `text` is no longer on the pane; false after `timeout`.
  bool wait_gone(std::string_view text,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
  // Waits until the program has ended; false after `timeout`.
  bool wait_for_exit(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
  bool running() const;
  // True while the pane shows the terminal's alternate screen (a full-screen program has it
  // until it gives the terminal back).
  bool alternate_on() const;

 private:
  std::string tmux(std::vector<std::string> args) const;  // a command to this session's server

  std::string name_;
  std::string socket_;  // the server's socket file
};

// The directory the build puts programs in (VORTEL_BUILD_DIR), and a program in it.
std::string build_dir();
std::string program_path(std::string_view name);

// Runs a command (argument vector, never a shell) and returns its standard output; the exit
// status goes to *status when given.
std::string run_command(const std::vector<std::string>& argv, int* status = nullptr,
                        const std::string& input = {});

// True when python3 can import `module` (another dBASE reader the runs check files with).
bool python_module_available(const std::string& module);

}  // namespace vortel::testing

// In a GoogleTest test: waits for `text` in the pane, failing the test with the pane when it
// does not come.
#define WAIT_FOR(desk, text) ASSERT_TRUE((desk).wait_for(text)) << (desk).pane_text()
