/*
 * Builds a Runtime from headless and fake devices inside a temporary working directory and drives
 * it with scripted keys. The Runtime owns the devices, while the Scenario keeps plain pointers to
 * them for the test to use. keys() fills the terminal's script, run() consumes it, and the
 * remaining methods read the screens. The SNAP and COVER operations leave their results in the
 * Runtime's module state, where snaps() and covered_context() find them.
 */
#include "tests/support/scenario.h"

#include <unistd.h>

#include <climits>
#include <stdexcept>

#include "platform/core/cp437.h"
#include "tests/support/key_names.h"

namespace vortel::testing {

Scenario::Scenario(ScenarioOptions options) {
  char buf[PATH_MAX];
  // Stays empty if getcwd() fails, and the destructor then does not change back.
  if (::getcwd(buf, sizeof buf) != nullptr) old_cwd_ = buf;
  if (::chdir(dir_.path().c_str()) != 0) throw std::runtime_error("cannot enter " + dir_.path());

  auto terminal = std::make_unique<term::HeadlessTerminal>(options.colour);
  auto clock = std::make_unique<devices::FixedClock>(options.year, options.month, options.day,
                                                     options.seconds_since_midnight);
  auto printer = std::make_unique<devices::CapturedPrintDevice>();
  // Taken before the moves below empty the unique_ptrs; the pointers are valid only while rt_
  // lives.
  terminal_ = terminal.get();
  clock_ = clock.get();
  printer_ = printer.get();

  runtime::Platform platform;
  platform.terminal = std::move(terminal);
  platform.clock = std::move(clock);
  platform.print_device = std::move(printer);
  platform.env = options.env;
  devices::FixedClock* fixed = clock_;
  // Captures the clock pointer by value, so every fake port shares the scenario's clock whatever
  // its number.
  platform.open_serial = [fixed](int) { return std::make_unique<devices::FakeSerialPort>(fixed); };
  rt_ = std::make_unique<runtime::Runtime>(std::move(platform));
  if (options.install) options.install(rt_->registry());
}

Scenario::~Scenario() {
  // The order matters: the Runtime goes while its working directory still exists, then the process
  // leaves that directory, and only afterwards does the dir_ member remove it.
  rt_.reset();
  if (!old_cwd_.empty()) (void)::chdir(old_cwd_.c_str());
}

devices::FakeSerialPort& Scenario::serial(int port) {
  auto& p = rt_->serial(port);
  auto* fake = dynamic_cast<devices::FakeSerialPort*>(&p);
  if (fake == nullptr) throw std::logic_error("serial port is not a fake");
  return *fake;
}

void Scenario::keys(std::initializer_list<std::string_view> names) {
  std::vector<int> codes = key_script(names);
  terminal_->add_keys(codes);
}

void Scenario::keys(const std::vector<int>& codes) {
  terminal_->add_keys(codes);
}

bool Scenario::run(const std::function<void(runtime::Runtime&)>& body) {
  try {
    body(*rt_);
    // Only the end of the script is caught, so a test can still look at the screen the operation
    // was waiting on.
    return true;
  } catch (const term::ScriptEnded&) {
    return false;
  }
}

std::string Scenario::cells(int r, int col, int width) const {
  // Cut before the conversion, while one byte is one cell; in UTF-8 a glyph may take several bytes
  // and `col` would miss its place. A `width` past the end of the row is shortened.
  std::string bytes = rt_->screen().row_text(r).substr(static_cast<std::size_t>(col),
                                                       static_cast<std::size_t>(width));
  return cp437::to_utf8(bytes);
}

namespace {

Value snap(runtime::Runtime& rt, const runtime::Args&) {
  // Stores a copy of the screen under the same type that snaps() asks for, so copies pile up in
  // the order the key was pressed.
  rt.module_state<std::vector<screen::Screen>>().push_back(rt.screen());
  return Value::nil();
}
constexpr runtime::OperationEntry kSnap[] = {{"SNAP", 0, 3, snap}};

Value cover(runtime::Runtime& rt, const runtime::Args& args) {
  rt.module_state<Scenario::Covered>().context = {args.text(0), args.text(2)};
  const std::string saved = rt.screen().save();
  // Noted before clear() and say() can move the cursor, and put back last, after the screen is
  // restored.
  const int row = rt.screen().row(), col = rt.screen().col();
  rt.screen().clear();
  rt.screen().say(12, 30, "HOT KEY");
  (void)rt.inkey(std::nullopt);
  rt.screen().restore(saved);
  rt.screen().move_to(row, col);
  return Value::nil();
}
constexpr runtime::OperationEntry kCover[] = {{"COVER", 0, 3, cover}};

}  // namespace

void Scenario::cover_on(int key) {
  // Registered on first use only, so several keys can be bound to the one operation.
  if (!rt_->registry().contains("COVER")) rt_->registry().add(kCover);
  rt_->hot_keys().bind(key, runtime::OperationRef("COVER"));
}

void Scenario::snap_on(int key) {
  if (!rt_->registry().contains("SNAP")) rt_->registry().add(kSnap);
  rt_->hot_keys().bind(key, runtime::OperationRef("SNAP"));
}

bool Scenario::was_shown(int r, int col, std::string_view text) const {
  // Converted to the screen's code page so that its length counts cells, as `col` does.
  const std::string bytes = cp437::from_utf8(text);
  for (const screen::Screen& s : terminal_->shown_lately())
    if (s.row_text(r).compare(static_cast<std::size_t>(col), bytes.size(), bytes) == 0) return true;
  return false;
}

std::string Scenario::screen_text() const {
  std::string out;
  for (int r = 0; r < screen::kRows; ++r) out += row(r) + "\n";
  return out;
}

}  // namespace vortel::testing
