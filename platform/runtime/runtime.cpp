/*
 * Ties the desk's services together and runs named operations on them. Operation guards keep a
 * stack of running names, from which failures and hot keys learn who is at work. Keys reach a wait
 * from the pushed queue, then the type-ahead, then the terminal, and wait_key() runs a bound
 * operation inside contain() before it goes on waiting. A print job stays open while routing, echo
 * or a hold still needs it. Table and expression errors leave as PlatformFailures, with a retry
 * question for files that cannot be opened and for printer faults.
 */
#include "platform/runtime/runtime.h"

#include <array>

#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/input/keys.h"
#include "platform/table/table_error.h"

namespace vortel::runtime {
namespace {

const std::string kStartOperation = "VORTEL";

std::unique_ptr<devices::Clock> or_real(std::unique_ptr<devices::Clock> clock) {
  if (clock) return clock;
  return std::make_unique<devices::RealClock>();
}

std::unique_ptr<devices::PrintDevice> or_env(std::unique_ptr<devices::PrintDevice> device) {
  if (device) return device;
  return devices::print_device_from_env();
}

devices::SerialPorts ports_for(devices::SerialPorts::Opener opener) {
  if (opener) return devices::SerialPorts(std::move(opener));
  return devices::SerialPorts();
}

}  // namespace

// Members are built in the order the class declares them, not the order written here. speaker_
// needs clock_, and workspace_ needs env_ and settings_, so those declarations must stay ahead of
// them. The terminal has no fallback and is used at once: it must not be null.
Runtime::Runtime(Platform platform)
    : terminal_(std::move(platform.terminal)),
      clock_(or_real(std::move(platform.clock))),
      env_(platform.env != nullptr ? platform.env : &files::Env::posix()),
      speaker_(clock_.get()),
      printer_(or_env(std::move(platform.print_device))),
      serial_(ports_for(std::move(platform.open_serial))),
      vars_([this](const std::string& description) { fail(description); }),
      workspace_(*env_, settings_.table, this) {
  screen_.set_colour_display(terminal_->has_colour());
  speaker_.set_bell([this] { terminal_->bell(); });
  settings_.expr.epoch = default_epoch(clock_->today().year());
}

Runtime::~Runtime() = default;

// --- Named operations and failures -------------------------------------------------

const std::string& Runtime::current_operation() const {
  // The reference points into the stack of running operations: starting or ending an operation can
  // invalidate it, so copy the name to keep it longer.
  return operations_.empty() ? kStartOperation : operations_.back().name;
}

// Walks outward from the innermost operation. With ORDERS (own place) running BROWSE (caller's
// place), current_operation() is BROWSE and this gives ORDERS.
const std::string& Runtime::waiting_operation() const {
  for (auto it = operations_.rbegin(); it != operations_.rend(); ++it)
    if (it->own_place) return it->name;
  return kStartOperation;
}

void Runtime::fail(std::string description, FailureKind kind, std::source_location where) {
  throw PlatformFailure(current_operation(), static_cast<int>(where.line()), std::move(description),
                        kind);
}

Value Runtime::invoke(std::string_view name, std::span<const Value> args,
                      std::source_location where) {
  const OperationEntry* entry = registry_.find(name);
  if (entry == nullptr) fail(upper(name) + " does not exist", FailureKind::kGeneral, where);
  const auto count = static_cast<int>(args.size());
  if (count > entry->max_args)
    fail("Too many arguments for " + std::string(entry->name), FailureKind::kGeneral, where);
  if (count < entry->min_args)
    fail("Too few arguments for " + std::string(entry->name), FailureKind::kGeneral, where);
  // Args keeps a view, not a copy: the caller's values must live until the function returns.
  return entry->fn(*this, Args(*this, args));
}

bool Runtime::ask_retry(PlatformFailure& failure) {
  const std::string saved = screen_.save(0, 0, 0, screen::kColumns - 1);
  const int row = screen_.row(), col = screen_.col();
  const std::string colours = screen_.set_colours("");
  screen_.erase_to_end_of_line(0, 0);
  // At most 64 characters, columns 0 to 63, so column 64 stays free before the question at 65.
  screen_.say(0, 0, std::string_view(failure.text()).substr(0, 64));
  screen_.say(0, 65, "Retry? (Y/N)");
  bool retry = false;
  for (;;) {
    // inkey(), not wait_key(): no hot key may run while the question is up.
    const int k = inkey(std::nullopt);
    if (k == 'Y' || k == 'y') {
      retry = true;
      break;
    }
    if (k == 'N' || k == 'n') break;
  }
  screen_.set_colours(colours);
  screen_.restore(0, 0, 0, screen::kColumns - 1, saved);
  screen_.move_to(row, col);
  if (!retry) failure.set_answered();
  return retry;
}

// `body` starts again from the top after each Y, so it must be fit to run more than once.
// Expression errors are converted too, but without a retry question.
void Runtime::guarded(const std::function<void()>& body, std::source_location where) {
  for (;;) {
    try {
      body();
      return;
    } catch (const table::TableError& e) {
      PlatformFailure failure(current_operation(), static_cast<int>(where.line()),
                              e.error().describe(),
                              e.open_failure() ? FailureKind::kFileOpen : FailureKind::kGeneral);
      if (failure.retryable() && ask_retry(failure)) continue;
      throw failure;
    } catch (const expr::EvalError& e) {
      fail(e.what(), FailureKind::kGeneral, where);
    }
  }
}

void Runtime::put_back_when_contained(std::function<void()> put_back) {
  // Guards unwind from the inside out, so appending keeps the innermost one first, the order
  // contain() relies on.
  put_backs_.push_back(std::move(put_back));
}

bool Runtime::contain(const std::function<void()>& body) {
  const bool routed = device_printer_, echoing = print_echo_, console = console_;
  // What the guards inside leave to be put back is this call's, whatever way it ends.
  struct PutBacks {
    std::vector<std::function<void()>>& list;
    // Calls nest, so each handles only the entries from its own mark on. If two entries were
    // already there, mark is 2, run() starts at index 2 and the destructor cuts the list back to
    // two.
    const std::size_t mark;
    ~PutBacks() { list.resize(mark); }
    void run() {
      // Innermost first: the outermost guard's screen is the one left showing.
      for (std::size_t i = mark; i < list.size(); ++i) list[i]();
    }
  } put_backs{put_backs_, put_backs_.size()};
  // Filled by whichever handler below matches; other exception types leave contain() unhandled.
  // Success returns early, so `failure` is set whenever control gets past the handlers.
  std::optional<PlatformFailure> failure;
  try {
    body();
    return true;
  } catch (const PlatformFailure& f) {
    failure = f;
  } catch (const table::TableError& e) {
    // The guards inside `body` have already popped their names, so this names the operation around
    // contain(). The line is 0 because no call site is known here.
    failure.emplace(current_operation(), 0, e.error().describe(),
                    e.open_failure() ? FailureKind::kFileOpen : FailureKind::kGeneral);
  } catch (const expr::EvalError& e) {
    failure.emplace(current_operation(), 0, e.what());
  }
  // The flags are set directly, since route_to_printer(false) could hand the unfinished job to the
  // printer. If either switch was on before `body`, the outer work is still printing and the job
  // is kept.
  if (device_printer_ != routed || print_echo_ != echoing) {
    device_printer_ = routed;
    print_echo_ = echoing;
    if (!routed && !echoing) printer_.discard_job();
  }
  console_ = console;
  // Before the message, so that the row saved below comes from the screen underneath and not from
  // the accessory.
  put_backs.run();
  if (!failure->answered()) {
    const std::string saved = screen_.save(0, 0, 0, screen::kColumns - 1);
    const screen::ColourSetting colours = screen_.colours();
    const int row = screen_.row(), col = screen_.col();
    screen_.set_colours("");
    screen_.erase_to_end_of_line(0, 0);
    screen_.say(0, 0, std::string_view(failure->text()).substr(0, screen::kColumns));
    inkey(std::nullopt);
    screen_.set_colours(colours);
    screen_.restore(0, 0, 0, screen::kColumns - 1, saved);
    screen_.move_to(row, col);
  }
  return false;
}

// --- Tables -------------------------------------------------------------------------

bool Runtime::use(std::string_view name, std::span<const std::string> indexes, int area,
                  std::source_location where) {
  bool opened = false;
  guarded([&] { opened = workspace_.use(name, indexes, area); }, where);
  return opened;
}

table::Table& Runtime::current_table(std::source_location where) {
  table::Table* t = workspace_.current();
  if (t == nullptr) fail("No table in use", FailureKind::kGeneral, where);
  return *t;
}

// --- Keys ---------------------------------------------------------------------------

void Runtime::show() {
  terminal_->show(screen_);
}

int Runtime::next_key(std::optional<double> seconds) {
  const int typed = next_key_as_typed(seconds);
  if (typed == key::kNone) return typed;
  typed_key_ = typed;
  // For Ctrl-A, typed_key_ keeps kCtrlA, while callers and last_key() get the code of Home.
  const int k = key::shared_code(typed);
  keys_.set_last_key(k);
  return k;
}

int Runtime::next_key_as_typed(std::optional<double> seconds) {
  // Pushed keys win over typed-ahead ones. Either kind returns at once, without showing the screen
  // or using `seconds`.
  if (auto pushed = keys_.take()) return *pushed;
  if (!typeahead_.empty()) {
    const int k = typeahead_.front();
    typeahead_.pop_front();
    return k;
  }
  show();
  return read_terminal(seconds);
}

int Runtime::wait_key(std::string_view variable, std::source_location where) {
  for (;;) {
    const int k = next_key(std::nullopt);
    if (k == key::kNone) continue;
    const OperationRef* bound = hot_keys_.find(k);
    if (bound == nullptr) return k;
    const OperationRef operation = *bound;  // the operation may rebind its own key
    // Three arguments go to every hot key, so invoke() turns away an operation whose table row
    // does not accept three.
    const std::array<Value, 3> args{Value::character(waiting_operation()),
                                    Value::number(static_cast<double>(where.line())),
                                    Value::character(upper(variable))};
    // Insert mode is the waiting screen's: the accessory's own fields may switch it.
    // A failure inside it ends only the accessory: the waiting screen goes on.
    const bool insert = settings_.insert;
    ++hot_key_runs_;
    contain([&] { operation(*this, args); });
    settings_.insert = insert;
  }
}

int Runtime::inkey(std::optional<double> seconds) {
  return next_key(seconds);
}

bool Runtime::key_waiting() {
  if (keys_.has_keys() || !typeahead_.empty()) return true;
  // A look that finds a key takes it from the terminal, so it is parked in typeahead_ for the next
  // read. Both queues are empty at this point, so the order of keys is kept.
  const int k = terminal_->read_key(0.0);
  if (k == key::kNone) return false;
  typeahead_.push_back(k);
  return true;
}

bool Runtime::stop_key_waiting(int stop) {
  if (!key_waiting()) return false;
  const std::optional<int> pushed = keys_.peek();
  // Same order as next_key_as_typed(). With nothing pushed, key_waiting() has made sure that
  // typeahead_ has a key to look at.
  const int next = pushed ? *pushed : typeahead_.front();
  if (next != stop) return false;
  (void)next_key(0.0);
  return true;
}

void Runtime::push_keys(std::span<const int> keys) {
  // Keys the user typed ahead stay, after the pushed ones, whether a look has taken them
  // from the terminal already or not.
  keys_.push(keys);
}

void Runtime::clear_keys() {
  typeahead_.clear();
  keys_.clear();
}

void Runtime::pause(double seconds) {
  // Shown first, or the user would look at the old picture during the sleep.
  show();
  clock_->sleep(seconds);
}

// --- Output -------------------------------------------------------------------------

void Runtime::say(int row, int col, std::string_view text) {
  if (device_printer_)
    printer_.write_at(row, col, text);
  else
    screen_.say(row, col, text);
}

void Runtime::say(int row, int col, const Value& value, std::string_view picture) {
  if (device_printer_) {
    printer_.write_at(row, col, transform(value, picture));
  } else {
    screen_.say_picture(row, col, value, picture);
  }
}

void Runtime::line_out(std::string_view text) {
  if (console_) {
    int row = screen_.row() + 1;
    // From the bottom row, `row` comes out as kRows: everything moves up one line and the text
    // goes on the freed row, kRows - 1.
    if (row >= screen::kRows) {
      screen_.scroll(0, 0, screen::kRows - 1, screen::kColumns - 1, 1);
      row = screen::kRows - 1;
    }
    screen_.say(row, 0, text);
  }
  if (print_echo_) {
    printer_.new_line();
    printer_.write(text);
  }
}

void Runtime::line_out_same(std::string_view text) {
  if (console_) screen_.say(text);
  if (print_echo_) printer_.write(text);
}

void Runtime::eject() {
  printer_.form_feed();
}

void Runtime::route_to_printer(bool on) {
  // Set before the call below, which tests this flag.
  device_printer_ = on;
  if (!on) end_print_job_if_done();
}

void Runtime::echo_to_printer(bool on) {
  print_echo_ = on;
  if (!on) end_print_job_if_done();
}

void Runtime::release_print_job(bool end_now) {
  // Stops at zero, so an extra release cannot upset the count for the next hold. Going from 2 to 1
  // ends nothing, as one hold is left.
  if (print_holds_ > 0) --print_holds_;
  if (end_now) end_print_job_if_done();
}

void Runtime::end_print_job_if_done() {
  if (device_printer_ || print_echo_ || print_holds_ > 0) return;
  retry_printing([this] { return printer_.end_job([this] { return print_stop_pressed(); }); });
}

void Runtime::pass_print_output(std::size_t at_least) {
  // With the default of 65,536, a job of 65,535 bytes waits and one of 65,536 goes out.
  if (printer_.job().size() < at_least) return;
  retry_printing([this] { return printer_.pass_on([this] { return print_stop_pressed(); }); });
}

bool Runtime::print_stop_pressed() {
  // While a job is handed over, keys typed are dropped and Esc stops it.
  for (;;) {
    const int k = next_key(0.0);
    if (k == key::kNone) return false;
    if (k == key::kEsc) return true;
  }
}

void Runtime::retry_printing(const std::function<Status()>& attempt) {
  for (;;) {
    Status done = attempt();
    if (done.ok()) return;
    PlatformFailure failure(current_operation(), 0, "Printer error: " + done.error().describe(),
                            FailureKind::kPrinter);
    if (ask_retry(failure)) continue;
    // Dropped before the throw: a job left in place would be offered to the failing printer again
    // at the next routing back.
    printer_.discard_job();
    throw failure;
  }
}

// --- Expressions --------------------------------------------------------------------

expr::ProgramPtr Runtime::compile(std::string_view text, std::source_location where) {
  table::Table* t = workspace_.current();
  const std::uint64_t layout = t != nullptr ? t->layout_id() : 0;
  try {
    return programs_.get(text, layout, *this);
  } catch (const expr::EvalError& e) {
    fail(e.what(), FailureKind::kGeneral, where);
  }
}

Value Runtime::evaluate(const expr::Program& program, std::source_location where) {
  table::Table* t = workspace_.current();
  // Text fields as the desk sees them: in code page 437, whatever the table keeps.
  const expr::Frame frame{this, t != nullptr ? t->shown_record() : nullptr};
  try {
    // A program reads fields at the offsets of the layout it was compiled for; the cache
    // hands back the one compiled for the current table (the same program when nothing
    // changed), so a program kept across a change of work area never reads another layout.
    const std::uint64_t layout = t != nullptr ? t->layout_id() : 0;
    return programs_.get(program.text(), layout, *this)->evaluate(frame);
  } catch (const expr::EvalError& e) {
    fail(e.what(), FailureKind::kGeneral, where);
  } catch (const table::TableError& e) {
    // Evaluation can reach table data, a memo for one, so table errors turn up here too; they are
    // not offered a retry.
    fail(e.error().describe(), FailureKind::kGeneral, where);
  }
}

Value Runtime::eval(std::string_view text, std::source_location where) {
  expr::ProgramPtr program = compile(text, where);
  return evaluate(*program, where);
}

bool Runtime::eval_logical(std::string_view text, std::source_location where) {
  Value v = eval(text, where);
  if (!v.is_logical())
    fail("Type mismatch: " + std::string(text) + " is not logical", FailureKind::kGeneral, where);
  return v.as_bool();
}

std::optional<expr::FieldRef> Runtime::find_field(std::string_view alias, std::string_view name) {
  return workspace_.find_field(alias, name);
}

bool Runtime::has_function(std::string_view name) {
  return registry_.contains(name);
}

const std::uint8_t* Runtime::record(int source) {
  return workspace_.record(source);
}

std::string Runtime::memo(const expr::FieldRef& field, const std::uint8_t* record) {
  return workspace_.memo(field, record);
}

const Value* Runtime::find_variable(std::string_view name) {
  return vars_.find(name);
}

Value Runtime::call(std::string_view name, std::span<const Value> args) {
  // A function in an expression takes the same path as a hot key: same name lookup, same argument
  // count check.
  return invoke(name, args);
}

Value Runtime::table_fact(expr::TableFact fact, int source) {
  return workspace_.table_fact(fact, source);
}

// --- Operation guard ----------------------------------------------------------------

Operation::Operation(Runtime& rt, std::string_view name, Place place) : rt_(rt) {
  // Guards must nest strictly, as locals do: the destructor takes off whatever entry is last,
  // without checking that it is its own.
  rt_.operations_.push_back({upper(name), place == Place::kOwn});
  rt_.vars_.push_frame();
}

Operation::~Operation() {
  rt_.vars_.pop_frame();
  rt_.operations_.pop_back();
}

}  // namespace vortel::runtime
