// The run-time: the one context object every operation of the desk takes first. It holds
// the workspace of tables, the program-wide variables, the registry of named operations,
// the SET switches, the screen and terminal, the keyboard with its hot keys, the printer,
// speaker, clock and serial ports. There are no globals: a test builds a Runtime on the
// headless terminal with fake devices.
//
// Keys. Waits that honour hot keys (forms, menus, pickers, the browser, the memo editor,
// one-key reads) call wait_key(); it runs a bound key's operation with the waiting
// operation's name, the line and the variable being read, then goes on waiting. inkey()
// is the direct poll: it never runs hot keys. The screen is shown on the terminal whenever
// the desk waits for a key or pauses.
//
// Output. say() is positioned output (row, column): on the screen, or on the printer when
// output is routed there. line_out() is line output, shown on the screen and echoed to the
// printer while echoing is on. When output goes back to the screen, the print job ends.
//
// Failures. fail() raises a PlatformFailure naming the innermost running operation (the
// Operation guard) and the line it was called from. contain() keeps a failure inside an
// accessory: a hot key's operation always runs contained, so a failure in a pop-up opened
// over another screen ends only the pop-up and the user goes on where they were.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/value.h"
#include "platform/devices/clock.h"
#include "platform/devices/printer.h"
#include "platform/devices/serial_ports.h"
#include "platform/devices/speaker.h"
#include "platform/expr/eval_context.h"
#include "platform/expr/expr.h"
#include "platform/files/env.h"
#include "platform/input/key_queue.h"
#include "platform/runtime/failure.h"
#include "platform/runtime/hot_keys.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/vars.h"
#include "platform/screen/screen.h"
#include "platform/table/workspace.h"
#include "platform/term/terminal.h"

namespace vortel::runtime {

// What a Runtime runs on. Every member has a default except the terminal.
struct Platform {
  std::unique_ptr<term::Terminal> terminal;
  std::unique_ptr<devices::Clock> clock;               // default: the real clock
  std::unique_ptr<devices::PrintDevice> print_device;  // default: from VORTEL_PRINTER
  devices::SerialPorts::Opener open_serial;            // default: the real ports
  files::Env* env = nullptr;                           // default: the POSIX file system
};

class Runtime final : public expr::EvalContext {
 public:
  explicit Runtime(Platform platform);
  ~Runtime() override;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // --- Services --------------------------------------------------------------------
  screen::Screen& screen() { return screen_; }
  term::Terminal& terminal() { return *terminal_; }
  input::KeyQueue& keys() { return keys_; }
  devices::Clock& clock() { return *clock_; }
  devices::Printer& printer() { return printer_; }
  devices::Speaker& speaker() { return speaker_; }
  devices::SerialPort& serial(int port) { return serial_.port(port); }
  devices::SerialPorts& serial_ports() { return serial_; }
  files::Env& env() { return *env_; }
  table::Workspace& tables() { return workspace_; }
  Vars& vars() { return vars_; }
  Registry& registry() { return registry_; }
  HotKeys& hot_keys() { return hot_keys_; }
  Settings& set() { return settings_; }

  // State a module keeps for the whole run (the wait box's saved rectangle, say): one
  // object of each type T, made on first use with T's default constructor.
  template <class T>
  T& module_state() {
    auto& slot = module_state_[std::type_index(typeid(T))];
    if (!slot) slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
    return *static_cast<T*>(slot.get());
  }

  // --- Named operations and failures -------------------------------------------------
  // Calls the registered operation `name`; a name that is not registered is a platform
  // failure ("NAME does not exist"), as is a call with more arguments than it takes.
  Value invoke(std::string_view name, std::span<const Value> args = {},
               std::source_location where = std::source_location::current());
  // The innermost running operation (VORTEL until the first guard is set up: the program
  // is always inside its start-up operation).
  const std::string& current_operation() const;
  // The operation a wait belongs to, as a hot key is told it: the innermost one that is
  // not a service waiting for its caller (Place::kCaller), such as the record browser
  // that each accessory opens for its own list.
  const std::string& waiting_operation() const;
  [[noreturn]] void fail(std::string description, FailureKind kind = FailureKind::kGeneral,
                         std::source_location where = std::source_location::current());
  // Shows "Proc ... line ..., description" on row 0 and "Retry? (Y/N)" at row 0, column
  // 65 and waits for Y or N (other keys are ignored). True on Y; on N the failure is
  // marked answered (it need not be shown again). The row is put back.
  bool ask_retry(PlatformFailure& failure);
  // Runs `body`, turning the table engine's and the expression layer's errors into
  // platform failures, and offering "Retry? (Y/N)" for a file that cannot be opened:
  // on Y the body runs again.
  void guarded(const std::function<void()>& body,
               std::source_location where = std::source_location::current());
  // Runs an accessory's action `body` so that a failure of the platform raised inside it
  // ends only that action: the print job it left open is dropped and output goes back to
  // where it went before, the failure's text is shown on row 0 until a key is pressed (not
  // again when the user has already answered "Retry? (Y/N)" with N), the row is put back,
  // and false is returned. The accessory's own guard has put back the screen by then.
  bool contain(const std::function<void()>& body);
  // For an accessory's guard unwound by an exception: `put_back` (its screen) is done by
  // contain() when it catches the failure, so the screen underneath is shown again; a
  // failure that ends the desk leaves the screen as it was, its message on top.
  void put_back_when_contained(std::function<void()> put_back);

  // --- Tables ---------------------------------------------------------------------------
  // Opens a table in `area` (0: the selected one) as Workspace::use does; a file that
  // cannot be opened for another reason than another station holding it is a platform
  // failure with "Retry? (Y/N)". False with NETERR() when another station holds it.
  bool use(std::string_view name, std::span<const std::string> indexes = {}, int area = 0,
           std::source_location where = std::source_location::current());
  // The table of the selected area, or a platform failure when the area holds none.
  table::Table& current_table(std::source_location where = std::source_location::current());

  // --- Keys -----------------------------------------------------------------------------
  // The hot-key-aware wait for one key (no time-out). `variable` is the name of the
  // variable being read (blank when none); it is passed to a hot key in capitals.
  int wait_key(std::string_view variable = {},
               std::source_location where = std::source_location::current());
  // The direct poll: waits at most `seconds` (0: only looks; nothing: until a key comes)
  // and returns the key, or key::kNone on a time-out. Hot keys are not run.
  int inkey(std::optional<double> seconds);
  // True when a key waits (pushed, typed ahead, or at the terminal); takes no key.
  bool key_waiting();
  // How many hot-key operations the waits have run so far: a screen that keeps what it
  // has read across a wait sees by it that something else may have run meanwhile.
  std::uint64_t hot_key_runs() const { return hot_key_runs_; }
  // The poll of long work (printing) for its stop key: true when the next key waiting is
  // `stop`, which is then taken (and is the last key). Any other key waiting stays where it
  // is, for the screen after the work: keys typed ahead are never lost to the poll.
  bool stop_key_waiting(int stop);
  int last_key() const { return keys_.last_key(); }
  // The last key read as it was typed: Ctrl-A and Ctrl-F (key::kCtrlA, key::kCtrlF) told
  // apart from Home and End, whose codes every read hands out for them.
  int typed_key() const { return typed_key_; }
  // KEYBOARD: replaces the pushed keys waiting to be read; they come before the keys
  // typed ahead, which stay.
  void push_keys(std::span<const int> keys);
  void push_keys(std::initializer_list<int> keys) {
    push_keys(std::span<const int>(keys.begin(), keys.size()));
  }
  // Drops pushed and typed-ahead keys (CLEAR TYPEAHEAD).
  void clear_keys();
  // Shows the screen and pauses for `seconds` (wipes and explosions pause this way).
  void pause(double seconds);
  // Shows the screen on the terminal now.
  void show();
  // While waiting: runs `hook` each time a wait for a key (any wait, direct polls
  // included) has lasted `every_seconds` without one, then waits on; on the headless
  // terminal, at each scripted pause. The hook may draw and read keys of its own; it is
  // not run from inside itself, and the screen is shown again after it. One hook at a
  // time; an empty one takes it away.
  void set_while_waiting(std::function<void(Runtime&)> hook, double every_seconds);
  // Sounds a tone (hz, ticks of 1/18.2 s).
  void tone(double hz, double ticks) { speaker_.tone(hz, ticks); }

  // CLEAR GETS from inside a hot key: the read that is waiting ends at its next key
  // without storing. Forms call take_clear_gets() after each key.
  void request_clear_gets() { clear_gets_ = true; }
  bool take_clear_gets() {
    bool requested = clear_gets_;
    clear_gets_ = false;
    return requested;
  }

  // --- Output -----------------------------------------------------------------------
  // Positioned output: the text at (row, col) in the standard colour on the screen, or on
  // the printer while positioned output is routed there.
  void say(int row, int col, std::string_view text);
  void say(int row, int col, const Value& value, std::string_view picture);
  // Line output ("?"): a new line, then the text; shown on the screen unless the console
  // is off, and echoed to the printer while echo is on. line_out_same() is "??".
  void line_out(std::string_view text);
  void line_out_same(std::string_view text);
  // EJECT.
  void eject();
  // SET DEVICE TO PRINTER / SCREEN.
  void route_to_printer(bool on);
  bool routed_to_printer() const { return device_printer_; }
  // SET PRINT ON / OFF: line output echoed to the printer.
  void echo_to_printer(bool on);
  bool echoing_to_printer() const { return print_echo_; }
  // A print job kept open over several routings to the printer (a calculator's paper
  // tape is one job from its first line until the calculator closes): while held, output
  // routed back to the screen does not end the job. Releasing the last hold ends it, as
  // routing back does, when output is no longer routed to the printer.
  // `end_now` false lets go of the hold without ending the job (on the way out of a
  // failure): the job ends at the next routing back to the screen.
  void hold_print_job() { ++print_holds_; }
  void release_print_job(bool end_now = true);
  // For a printout that runs on (a listing of every selected record): once the job has
  // collected `at_least` bytes they go to the print device now, the job staying open, so
  // memory stays flat and a print command starts receiving at once. A refusal is a
  // printer fault with "Retry? (Y/N)", as at the end of a job.
  void pass_print_output(std::size_t at_least = std::size_t{1} << 16);
  // SET CONSOLE ON / OFF: line output shown on the screen.
  void set_console(bool on) { console_ = on; }

  // --- Expressions --------------------------------------------------------------------
  // Compiles (once, cached by text and the current table's layout) and evaluates text
  // against the current record; errors are platform failures.
  Value eval(std::string_view text, std::source_location where = std::source_location::current());
  bool eval_logical(std::string_view text,
                    std::source_location where = std::source_location::current());
  expr::ProgramPtr compile(std::string_view text,
                           std::source_location where = std::source_location::current());
  // Evaluates a compiled program against the current record (of the table now in the
  // selected area: the text is compiled anew for it when its layout is not the one the
  // program was compiled for).
  Value evaluate(const expr::Program& program,
                 std::source_location where = std::source_location::current());

  // expr::EvalContext.
  std::optional<expr::FieldRef> find_field(std::string_view alias, std::string_view name) override;
  bool has_function(std::string_view name) override;
  const std::uint8_t* record(int source) override;
  std::string memo(const expr::FieldRef& field, const std::uint8_t* record) override;
  const Value* find_variable(std::string_view name) override;
  Value call(std::string_view name, std::span<const Value> args) override;
  Value table_fact(expr::TableFact fact, int source) override;
  const expr::EvalSettings& settings() override { return settings_.expr; }
  Date today() override { return clock_->today(); }
  double seconds_since_midnight() override { return clock_->seconds_since_midnight(); }

 private:
  friend class Operation;
  void end_print_job_if_done();
  void retry_printing(const std::function<Status()>& attempt);
  // The interruption test of a print job being handed over: Esc stops it, other keys go.
  bool print_stop_pressed();
  int next_key(std::optional<double> seconds);
  int next_key_as_typed(std::optional<double> seconds);
  // The terminal's read, with the while-waiting hook when there is one.
  int read_terminal(std::optional<double> seconds);

  std::unique_ptr<term::Terminal> terminal_;
  std::unique_ptr<devices::Clock> clock_;
  files::Env* env_;
  screen::Screen screen_;
  input::KeyQueue keys_;
  std::deque<int> typeahead_;
  devices::Speaker speaker_;
  devices::Printer printer_;
  devices::SerialPorts serial_;
  Settings settings_;
  Vars vars_;
  Registry registry_;
  HotKeys hot_keys_;
  table::Workspace workspace_;
  expr::ProgramCache programs_;
  struct Running {
    std::string name;
    bool own_place;  // its waits are places of its own
  };
  std::vector<Running> operations_;               // the running operations, innermost last
  std::vector<std::function<void()>> put_backs_;  // of guards a failure has unwound
  std::unordered_map<std::type_index, std::shared_ptr<void>> module_state_;
  std::function<void(Runtime&)> while_waiting_;
  double while_waiting_every_ = 0;
  bool in_while_waiting_ = false;
  bool clear_gets_ = false;
  std::uint64_t hot_key_runs_ = 0;
  bool device_printer_ = false;
  bool print_echo_ = false;
  int print_holds_ = 0;
  int typed_key_ = 0;
  bool console_ = true;
};

// Whose waits are those of an operation, as hot keys are told: its own, or (a service that
// each caller opens for a screen of its own) its caller's.
enum class Place { kOwn, kCaller };

// Marks a running operation: pushes its name (for hot keys and failures) and a frame of
// private variables, and pops both on every exit, exceptions included.
class Operation {
 public:
  Operation(Runtime& rt, std::string_view name, Place place = Place::kOwn);
  ~Operation();
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  Runtime& rt_;
};

}  // namespace vortel::runtime
