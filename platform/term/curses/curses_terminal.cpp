// The curses backend. ncursesw paints; the keys are read as raw bytes from the input and
// decoded by input::KeyDecoder. What a signal handler needs to give the terminal back is
// prepared beforehand in plain storage, and the handlers use only calls that are safe there
// (write, tcsetattr, sigaction, raise).
#include "platform/term/curses/curses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/cp437.h"
#include "platform/input/key_decoder.h"
#include "platform/input/keys.h"
#include "platform/screen/screen.h"

// clang-format off
#include <curses.h>
// clang-format on
// curses names these as macros; the code below uses the w-forms instead.
#undef timeout
#undef clear
#undef erase
#undef move
#undef refresh
#undef scroll
#undef box

namespace vortel::term {
namespace {

using Clock = std::chrono::steady_clock;
using screen::Attribute;
using screen::Cell;
using screen::kColumns;
using screen::kRows;

// --- What the signal handlers work with ------------------------------------------------

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGTERM, SIGHUP, SIGINT};
constexpr std::size_t kMaxControl = 256;

struct SignalState {
  int fd = -1;                   // the terminal's output
  struct termios found {};       // the modes as the terminal was found
  struct termios program {};     // raw mode, as the desk runs
  char leave[kMaxControl] = {};  // bytes that end full-screen mode: attributes off, cursor
  std::size_t leave_length = 0;  // shown, the normal screen back
  char enter[kMaxControl] = {};  // bytes that start it again
  std::size_t enter_length = 0;
  int wake_pipe[2] = {-1, -1};  // written on resize and continue, to wake the key wait
};

SignalState g_signals;
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
struct sigaction g_previous[std::size(kFatalSignals)];
struct sigaction g_previous_tstp, g_previous_cont, g_previous_winch;

void write_all(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void give_back_terminal() {
  write_all(g_signals.fd, g_signals.leave, g_signals.leave_length);
  tcsetattr(g_signals.fd, TCSANOW, &g_signals.found);
}

void take_terminal_again() {
  tcsetattr(g_signals.fd, TCSANOW, &g_signals.program);
  write_all(g_signals.fd, g_signals.enter, g_signals.enter_length);
}

void wake() {
  if (g_signals.wake_pipe[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signals.wake_pipe[1], &byte, 1);
  }
}

void on_fatal_signal(int sig) {
  if (g_active) give_back_terminal();
  g_active = 0;
  // Hand the signal on as if the desk had never caught it.
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  raise(sig);
}

void on_stop_signal(int) {
  int saved_errno = errno;
  if (g_active) give_back_terminal();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);  // the process stops here until it is continued
  sigaction(SIGTSTP, &ours, nullptr);
  if (g_active) take_terminal_again();
  g_continued = 1;
  wake();
  errno = saved_errno;
}

void on_continue_signal(int) {
  int saved_errno = errno;
  // Stopped by other means than SIGTSTP, the shell may have changed the modes meanwhile.
  if (g_active) tcsetattr(g_signals.fd, TCSANOW, &g_signals.program);
  g_continued = 1;
  wake();
  errno = saved_errno;
}

void on_resize_signal(int) {
  int saved_errno = errno;
  g_resized = 1;
  wake();
  errno = saved_errno;
}

void install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

// A terminfo string capability, without its padding ("$<5>"), or empty.
std::string capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

void store(char* buffer, std::size_t& length, const std::string& bytes) {
  length = 0;
  for (char c : bytes)
    if (length < kMaxControl) buffer[length++] = c;
}

// --- Glyphs and colours ------------------------------------------------------------------

bool utf8_locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// What a byte looks like when the terminal cannot show Unicode.
wchar_t ascii_glyph(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return byte;
  switch (byte) {
    case 0xC4:
    case 0xCD:
      return L'-';
    case 0xB3:
    case 0xBA:
      return L'|';
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return L'#';
    default:
      return (byte >= 0xB4 && byte <= 0xDA) ? L'+' : L'?';
  }
}

// The glyph painted for each byte: its code page 437 character, never a control character
// and never one that would take other than one column.
std::array<wchar_t, 256> glyph_table(bool unicode) {
  std::array<wchar_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    wchar_t glyph = unicode ? static_cast<wchar_t>(cp437::to_unicode(byte)) : ascii_glyph(byte);
    bool control = glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0);
    if (control || (unicode && wcwidth(glyph) != 1)) glyph = b == 0 ? L' ' : ascii_glyph(byte);
    table[b] = glyph;
  }
  return table;
}

// The PC's colour numbers (blue 1, red 4) in the terminal's order (red 1, blue 4).
constexpr short kTerminalColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                      COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct Look {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool blank = false;  // shown as a blank whatever the character (black on black, mono)
};

// --- The terminal ---------------------------------------------------------------------------

class CursesTerminal : public Terminal {
 public:
  explicit CursesTerminal(const CursesOptions& options);
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void show(const screen::Screen& screen) override;
  int read_key(std::optional<double> timeout_seconds) override;
  void bell() override;
  TerminalSize size() const override { return size_; }
  bool has_colour() const override { return colour_; }
  void suspend() override;
  void resume() override;

 private:
  void set_up_colours();
  void set_up_keys();
  bool check_events();
  void read_size();
  bool too_small() const { return size_.rows < kRows || size_.columns < kColumns; }
  void paint(bool everything);
  void paint_too_small();
  void paint_cell(int row, int col, Cell cell);

  CursesOptions options_;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* curses_ = nullptr;
  bool colour_ = false;
  bool suspended_ = false;
  TerminalSize size_;
  std::array<wchar_t, 256> glyphs_{};
  std::array<Look, 256> looks_{};
  input::KeyDecoder decoder_;
  Clock::time_point last_byte_{};
  screen::Screen wanted_;      // the screen last given to show()
  std::vector<Cell> painted_;  // what the terminal holds, cell by cell
  bool painted_valid_ = false;
  int cursor_visibility_ = -1;  // what curs_set was last given
};

CursesTerminal::CursesTerminal(const CursesOptions& options) : options_(options) {
  if (g_active) throw std::logic_error("a curses terminal is open already");
  if (!utf8_locale()) {
    std::setlocale(LC_CTYPE, "");
    if (!utf8_locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  glyphs_ = glyph_table(utf8_locale());

  g_signals.fd = options.output_fd;
  if (tcgetattr(options.output_fd, &g_signals.found) != 0)
    throw std::runtime_error("the output is not a terminal");
  int out_fd = dup(options.output_fd);
  int in_fd = dup(options.input_fd);
  out_ = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
  in_ = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
  if (out_ == nullptr || in_ == nullptr) {
    if (out_ != nullptr)
      fclose(out_);
    else if (out_fd >= 0)
      close(out_fd);
    if (in_ != nullptr)
      fclose(in_);
    else if (in_fd >= 0)
      close(in_fd);
    throw std::runtime_error("cannot open the terminal");
  }
  // The handlers in place before curses puts its own: they come back on close, and a fatal
  // signal goes on to them.
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], nullptr, &g_previous[i]);
  sigaction(SIGTSTP, nullptr, &g_previous_tstp);
  sigaction(SIGCONT, nullptr, &g_previous_cont);
  sigaction(SIGWINCH, nullptr, &g_previous_winch);
  use_env(FALSE);  // the size comes from the terminal, not from LINES and COLUMNS
  const char* type = options.terminal_type.empty() ? nullptr : options.terminal_type.c_str();
  curses_ = newterm(type, out_, in_);
  if (curses_ == nullptr) {
    fclose(out_);
    fclose(in_);
    throw std::runtime_error("no terminal description for \"" +
                             std::string(type != nullptr ? type : "$TERM") + "\"");
  }
  set_term(curses_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  scrollok(stdscr, FALSE);

  // Raw bytes exactly as typed: no CR to LF, no stripping, no flow control.
  struct termios modes {};
  tcgetattr(options.output_fd, &modes);
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | BRKINT);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  // Ctrl-Z suspends the desk as it does every terminal program (the terminal is given back
  // and taken again on fg); Ctrl-C and Ctrl-\ arrive as the keys they are in the desk.
  modes.c_lflag |= ISIG;
  modes.c_cc[VINTR] = _POSIX_VDISABLE;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VSUSP] = 26;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(options.output_fd, TCSANOW, &modes);
  if (options.input_fd != options.output_fd && isatty(options.input_fd))
    tcsetattr(options.input_fd, TCSANOW, &modes);
  def_prog_mode();
  g_signals.program = modes;

  store(g_signals.leave, g_signals.leave_length,
        capability("sgr0") + capability("cnorm") + capability("rmcup"));
  store(g_signals.enter, g_signals.enter_length, capability("smcup"));

  set_up_colours();
  set_up_keys();
  read_size();
  painted_.assign(static_cast<std::size_t>(kRows * kColumns), Cell{});

  if (pipe(g_signals.wake_pipe) == 0) {
    for (int fd : g_signals.wake_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  g_resized = 0;
  g_continued = 0;
  g_active = 1;
  if (options.handle_signals) {
    for (int sig : kFatalSignals) install(sig, on_fatal_signal);
    install(SIGTSTP, on_stop_signal);
    install(SIGCONT, on_continue_signal);
    install(SIGWINCH, on_resize_signal);
  }
  werase(stdscr);
  wnoutrefresh(stdscr);
  doupdate();
}

CursesTerminal::~CursesTerminal() {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], &g_previous[i], nullptr);
  sigaction(SIGTSTP, &g_previous_tstp, nullptr);
  sigaction(SIGCONT, &g_previous_cont, nullptr);
  sigaction(SIGWINCH, &g_previous_winch, nullptr);
  g_active = 0;
  if (!suspended_) {
    curs_set(1);
    endwin();
  }
  delscreen(curses_);
  tcsetattr(options_.output_fd, TCSANOW, &g_signals.found);
  if (options_.input_fd != options_.output_fd && isatty(options_.input_fd))
    tcsetattr(options_.input_fd, TCSANOW, &g_signals.found);
  fclose(out_);
  fclose(in_);
  for (int& fd : g_signals.wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void CursesTerminal::set_up_colours() {
  colour_ = has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS >= 64;
  if (!colour_) {
    for (int a = 0; a < 256; ++a) {
      int fg = a & 7, bg = (a >> 4) & 7;
      Look look;
      if (fg == 0 && bg == 0 && (a & 0x08) == 0)
        look.blank = true;
      else if (bg != 0)
        look.attrs |= A_REVERSE;
      else if (fg == screen::kBlue)
        look.attrs |= A_UNDERLINE;
      if (a & 0x08) look.attrs |= A_BOLD;
      if (a & 0x80) look.attrs |= A_BLINK;
      looks_[a] = look;
    }
    return;
  }
  const int colours = COLORS >= 16 ? 16 : 8;
  // Blink where the terminal shows it, otherwise a bright background when there are pairs
  // for all of them.
  const bool blink_shown = !capability("blink").empty();
  const bool bright_backgrounds = colours == 16 && COLOR_PAIRS > 256;
  // Pair 0 is black on black; pair n is foreground n % colours on background n / colours.
  assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  std::vector<bool> made(static_cast<std::size_t>(colours * colours), false);
  for (int a = 0; a < 256; ++a) {
    int fg = a & 0x0F, bg = (a >> 4) & 7;
    Look look;
    if (a & 0x80) {
      if (blink_shown)
        look.attrs |= A_BLINK;
      else if (bright_backgrounds)
        bg |= 8;
    }
    int fg_colour = kTerminalColour[fg & 7];
    if (fg & 8) {
      if (colours == 16)
        fg_colour += 8;
      else
        look.attrs |= A_BOLD;
    }
    int bg_colour = kTerminalColour[bg & 7] + ((bg & 8) ? 8 : 0);
    int pair = bg_colour * colours + fg_colour;
    if (pair != 0 && !made[static_cast<std::size_t>(pair)]) {
      init_pair(static_cast<short>(pair), static_cast<short>(fg_colour),
                static_cast<short>(bg_colour));
      made[static_cast<std::size_t>(pair)] = true;
    }
    look.pair = static_cast<short>(pair);
    looks_[a] = look;
  }
}

void CursesTerminal::set_up_keys() {
  struct Named {
    const char* capability;
    int key;
  };
  static constexpr Named kKeys[] = {
      {"kcuu1", key::kUp},    {"kcud1", key::kDown},    {"kcub1", key::kLeft},
      {"kcuf1", key::kRight}, {"khome", key::kHome},    {"kend", key::kEnd},
      {"kpp", key::kPgUp},    {"knp", key::kPgDn},      {"kich1", key::kIns},
      {"kdch1", key::kDel},   {"kcbt", key::kShiftTab}, {"kf1", key::kF1},
      {"kf2", key::kF2},      {"kf3", key::kF3},        {"kf4", key::kF4},
      {"kf5", key::kF5},      {"kf6", key::kF6},        {"kf7", key::kF7},
      {"kf8", key::kF8},      {"kf9", key::kF9},        {"kf10", key::kF10},
      {"kf11", key::kF11},    {"kf12", key::kF12},
  };
  for (const Named& k : kKeys) {
    std::string bytes = capability(k.capability);
    if (!bytes.empty()) decoder_.add_sequence(bytes, k.key);
  }
}

void CursesTerminal::read_size() {
  struct winsize ws {};
  if (ioctl(options_.output_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    TerminalSize now{ws.ws_row, ws.ws_col};
    if (now != size_ || LINES != now.rows || COLS != now.columns) {
      resize_term(now.rows, now.columns);
      painted_valid_ = false;
    }
    size_ = now;
  } else {
    size_ = {LINES, COLS};
  }
}

// Looks at resizes and continues signalled since the last look; without signals (a terminal
// that is not the controlling one) the size is still compared at each show and key wait.
// Returns true when the whole screen must be painted again.
bool CursesTerminal::check_events() {
  if (g_signals.wake_pipe[0] >= 0) {
    char drain[64];
    while (::read(g_signals.wake_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  if (g_continued) {
    g_continued = 0;
    painted_valid_ = false;
  }
  g_resized = 0;
  read_size();
  return !painted_valid_;
}

void CursesTerminal::show(const screen::Screen& screen) {
  wanted_ = screen;
  if (suspended_) return;
  paint(check_events());
}

void CursesTerminal::paint(bool everything) {
  if (too_small()) {
    paint_too_small();
    return;
  }
  if (everything) {
    clearok(curscr, TRUE);
    werase(stdscr);
  }
  std::span<const Cell> cells = wanted_.cells();
  for (int row = 0; row < kRows; ++row)
    for (int col = 0; col < kColumns; ++col) {
      std::size_t i = static_cast<std::size_t>(row * kColumns + col);
      if (everything || cells[i] != painted_[i]) {
        paint_cell(row, col, cells[i]);
        painted_[i] = cells[i];
      }
    }
  painted_valid_ = true;
  screen::CursorShape shape = wanted_.cursor_shape();
  int visibility = shape.hidden() ? 0 : (shape.end - shape.start >= 3 ? 2 : 1);
  if (visibility != cursor_visibility_) {
    // A terminal without a block cursor shows the underline one.
    if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
    cursor_visibility_ = visibility;
  }
  wmove(stdscr, wanted_.row(), std::min(wanted_.col(), kColumns - 1));
  wnoutrefresh(stdscr);
  doupdate();
}

void CursesTerminal::paint_cell(int row, int col, Cell cell) {
  const Look& look = looks_[cell.attr];
  wchar_t text[2] = {look.blank ? L' ' : glyphs_[cell.ch], L'\0'};
  cchar_t c;
  setcchar(&c, text, look.attrs, look.pair, nullptr);
  mvwadd_wch(stdscr, row, col, &c);
}

void CursesTerminal::paint_too_small() {
  painted_valid_ = false;  // the whole screen comes back once there is room for it
  werase(stdscr);
  std::string_view message = kTooSmallMessage;
  const int width = std::max(size_.columns, 1);
  int row = 0;
  // The message broken at blanks into lines that fit.
  while (!message.empty() && row < std::max(size_.rows, 1)) {
    std::size_t take = message.size();
    if (take > static_cast<std::size_t>(width)) {
      std::size_t blank = message.rfind(' ', static_cast<std::size_t>(width));
      take =
          (blank == std::string_view::npos || blank == 0) ? static_cast<std::size_t>(width) : blank;
    }
    mvwaddnstr(stdscr, row++, 0, message.data(), static_cast<int>(take));
    message.remove_prefix(take);
    while (!message.empty() && message.front() == ' ') message.remove_prefix(1);
  }
  curs_set(0);
  cursor_visibility_ = 0;
  wnoutrefresh(stdscr);
  doupdate();
}

int CursesTerminal::read_key(std::optional<double> timeout_seconds) {
  std::optional<Clock::time_point> deadline;
  if (timeout_seconds) {
    double seconds = *timeout_seconds > 0 ? *timeout_seconds : 0;
    deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(std::min(seconds, 1e7)));
  }
  for (;;) {
    if (check_events() && !suspended_) paint(true);
    auto now = Clock::now();
    if (decoder_.pending()) {
      auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_byte_);
      decoder_.timeout(static_cast<int>(std::min<long long>(quiet.count(), 1 << 30)));
    }
    if (too_small()) {
      while (decoder_.next()) {  // keys typed while the screen cannot be seen are dropped
      }
    } else if (std::optional<int> key = decoder_.next()) {
      return *key;
    }
    int wait_ms = -1;
    // Past the deadline the bytes already there are still read (a poll with no time-out
    // would otherwise never see a key typed, nor let a lone Esc count).
    bool last_look = false;
    if (deadline) {
      if (now >= *deadline) {
        last_look = true;
        wait_ms = 0;
      } else {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now);
        wait_ms = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
      }
    }
    if (decoder_.pending()) {
      auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_byte_);
      int left = static_cast<int>(
                     std::max<long long>(input::KeyDecoder::kEscapeDelayMs - quiet.count(), 0)) +
                 1;
      wait_ms = wait_ms < 0 ? left : std::min(wait_ms, left);
    }
    pollfd fds[2] = {{options_.input_fd, POLLIN, 0}, {g_signals.wake_pipe[0], POLLIN, 0}};
    int ready = poll(fds, g_signals.wake_pipe[0] >= 0 ? 2 : 1, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot read the keyboard");
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char bytes[256];
      ssize_t n = ::read(options_.input_fd, bytes, sizeof bytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) throw std::runtime_error("the terminal has gone");
      decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
      last_byte_ = Clock::now();
      continue;
    }
    if (last_look) return key::kNone;
  }
}

void CursesTerminal::bell() {
  if (suspended_) return;
  beep();
}

void CursesTerminal::suspend() {
  if (suspended_) return;
  def_prog_mode();
  curs_set(1);
  endwin();
  tcsetattr(options_.output_fd, TCSANOW, &g_signals.found);
  suspended_ = true;
  g_active = 0;
}

void CursesTerminal::resume() {
  if (!suspended_) return;
  suspended_ = false;
  g_active = 1;
  reset_prog_mode();
  tcsetattr(options_.output_fd, TCSANOW, &g_signals.program);
  cursor_visibility_ = -1;
  painted_valid_ = false;
  check_events();
  paint(true);
}

}  // namespace

std::unique_ptr<Terminal> open_curses_terminal(const CursesOptions& options) {
  return std::make_unique<CursesTerminal>(options);
}

}  // namespace vortel::term

#if defined(__SANITIZE_ADDRESS__)
// ncursesw keeps two nodes of its colour-pair search tree after delscreen(); that is the
// library's own memory, not the desk's (the search tree is glibc's tsearch, which the
// desk does not use).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libncursesw.so\nleak:tsearch\n";
}
#endif
