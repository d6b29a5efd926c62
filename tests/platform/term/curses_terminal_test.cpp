#include "platform/term/curses/curses_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/core/cp437.h"
#include "platform/input/keys.h"
#include "platform/screen/screen.h"
#include "tests/platform/term/pty.h"
#include "tests/platform/term/vt_screen.h"

namespace vortel::term {
namespace {

using testing::Pty;
using testing::VtScreen;

// The backend on a pseudo-terminal, with an emulator showing what it painted.
class CursesTerminalTest : public ::testing::Test {
 protected:
  void open(const char* type = "xterm-256color", int rows = 25, int cols = 80) {
    pty_ = std::make_unique<Pty>(rows, cols);
    vt_ = std::make_unique<VtScreen>(rows, cols);
    terminal_ = open_curses_terminal({pty_->slave(), pty_->slave(), type, false});
  }
  // Shows the screen and plays what reached the terminal; returns those bytes.
  std::string show(const screen::Screen& s) {
    terminal_->show(s);
    std::string bytes = pty_->output();
    vt_->feed(bytes);
    return bytes;
  }
  void TearDown() override {
    terminal_.reset();
    if (vt_) {
      EXPECT_EQ(vt_->stray_controls(), std::vector<std::string>{});
    }
  }

  std::unique_ptr<Pty> pty_;
  std::unique_ptr<VtScreen> vt_;
  std::unique_ptr<Terminal> terminal_;
};

TEST_F(CursesTerminalTest, EveryByteIsPaintedAsItsGlyphNeverAsAControl) {
  open();
  screen::Screen s;
  for (int b = 0; b < 256; ++b) s.put(b / 64, b % 64, static_cast<std::uint8_t>(b), 0x07);
  s.put(24, 79, 0xDB, 0x07);  // the last cell, where a terminal could scroll
  show(s);
  EXPECT_EQ(vt_->at(24, 79).ch, U'\u2588');
  EXPECT_EQ(vt_->row(0).substr(64), std::u32string(16, U' '));
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(vt_->at(b / 64, b % 64).ch,
              b == 0 ? U' ' : cp437::to_unicode(static_cast<std::uint8_t>(b)));
  }
  // TearDown checks that no byte reached the terminal as a control character.
}

TEST_F(CursesTerminalTest, ColoursInTheTerminalsOrderBlinkAndCursor) {
  open();
  EXPECT_TRUE(terminal_->has_colour());
  screen::Screen s;
  s.say_attr(2, 0, "a", 0x1E);  // yellow on blue
  s.say_attr(2, 1, "b", 0x4F);  // bright white on red
  s.say_attr(2, 2, "c", 0x08);  // dark grey on black
  s.say_attr(2, 3, "d", 0xF0);  // black on white, blinking
  s.say_attr(2, 4, "e", 0x25);  // magenta on green
  s.move_to(7, 9);
  s.set_cursor_shape(screen::kHiddenCursor);
  show(s);
  struct Expected {
    int col, fg, bg;
    bool blink;
  };
  // Terminal colours: 1 red, 2 green, 3 yellow, 4 blue, 5 magenta; +8 bright.
  for (Expected e : {Expected{0, 11, 4, false}, Expected{1, 15, 1, false}, Expected{2, 8, 0, false},
                     Expected{3, 0, 7, true}, Expected{4, 5, 2, false}}) {
    SCOPED_TRACE(e.col);
    EXPECT_EQ(vt_->at(2, e.col).fg, e.fg);
    EXPECT_EQ(vt_->at(2, e.col).bg, e.bg);
    EXPECT_EQ(vt_->at(2, e.col).blink, e.blink);
  }
  EXPECT_FALSE(vt_->cursor_visible());
  s.set_cursor_shape(screen::kUnderlineCursor);
  show(s);
  EXPECT_TRUE(vt_->cursor_visible());
  EXPECT_EQ(vt_->cursor_row(), 7);
  EXPECT_EQ(vt_->cursor_col(), 9);
}

TEST_F(CursesTerminalTest, EightColourTerminalShowsBrightForegroundsAsBold) {
  open("xterm");
  EXPECT_TRUE(terminal_->has_colour());
  screen::Screen s;
  s.say_attr(0, 0, "y", 0x7E);  // yellow on white: the last of the 64 colour pairs
  s.say_attr(0, 1, "r", 0x04);
  show(s);
  EXPECT_EQ(vt_->at(0, 0).fg, 3);
  EXPECT_EQ(vt_->at(0, 0).bg, 7);
  EXPECT_TRUE(vt_->at(0, 0).bold);
  EXPECT_EQ(vt_->at(0, 1).fg, 1);
  EXPECT_FALSE(vt_->at(0, 1).bold);
}

TEST_F(CursesTerminalTest, MonochromeTerminalShowsAttributesAsVideoModes) {
  open("vt100");
  EXPECT_FALSE(terminal_->has_colour());
  screen::Screen s;
  s.say_attr(0, 0, "i", 0x70);  // inverse
  s.say_attr(0, 1, "u", 0x01);  // underline
  s.say_attr(0, 2, "b", 0x0F);  // bright
  s.say_attr(0, 3, "x", 0x00);  // blank
  s.say_attr(0, 4, "n", 0x07);
  show(s);
  EXPECT_TRUE(vt_->at(0, 0).reverse);
  EXPECT_TRUE(vt_->at(0, 1).underline);
  EXPECT_TRUE(vt_->at(0, 2).bold);
  EXPECT_EQ(vt_->at(0, 3).ch, U' ');
  EXPECT_EQ(vt_->row(0).substr(0, 5), U"iub n");
  EXPECT_FALSE(vt_->at(0, 4).reverse || vt_->at(0, 4).bold || vt_->at(0, 4).underline);
}

TEST_F(CursesTerminalTest, OnlyWhatChangedIsPainted) {
  open();
  screen::Screen s;
  s.set_colours("W/B");
  s.clear();
  s.say(10, 10, "first");
  show(s);
  EXPECT_EQ(show(s), "");  // nothing changed, nothing sent
  s.say(20, 70, "Z");
  std::string bytes = show(s);
  EXPECT_LT(bytes.size(), 64u) << bytes;  // a whole screen takes thousands
  EXPECT_EQ(vt_->at(20, 70).ch, U'Z');
  EXPECT_EQ(vt_->row(10).substr(10, 5), U"first");
}

TEST_F(CursesTerminalTest, KeysAreDecodedFromTheBytesTyped) {
  open();
  pty_->type(
      "\x1bOP\x1b[1;5D"
      "a\xc3\xa9\r\x7f\x03\x1b[21~");
  for (int expected : {key::kF1, key::kCtrlLeft, int{'a'}, 130, key::kEnter, key::kBackspace,
                       key::kPgDn, key::kF10}) {
    EXPECT_EQ(terminal_->read_key(10.0), expected);
  }
  EXPECT_EQ(terminal_->read_key(0.0), key::kNone);
  pty_->type("\x1b");  // a lone Esc counts once the line has been quiet for a moment
  EXPECT_EQ(terminal_->read_key(10.0), key::kEsc);

  // A poll that only looks sees what was typed, and a lone Esc once the line is quiet:
  // long work that looks for Esc now and then is told of it.
  pty_->type("b");
  int seen = key::kNone;
  for (int i = 0; i < 1000 && seen == key::kNone; ++i) {
    seen = terminal_->read_key(0.0);
    if (seen == key::kNone) usleep(1000);
  }
  EXPECT_EQ(seen, int{'b'});
  pty_->type("\x1b");
  seen = key::kNone;
  for (int i = 0; i < 1000 && seen == key::kNone; ++i) {
    seen = terminal_->read_key(0.0);
    if (seen == key::kNone) usleep(1000);
  }
  EXPECT_EQ(seen, key::kEsc);
}

TEST_F(CursesTerminalTest, ATerminalTooSmallSaysSoUntilItGrows) {
  open("xterm-256color", 20, 60);
  screen::Screen s;
  s.say(0, 0, "the desk");
  show(s);
  std::u32string top = vt_->row(0) + vt_->row(1);
  EXPECT_NE(top.find(U"Vortel needs a terminal of at least"), std::u32string::npos);
  EXPECT_NE(top.find(U"80 columns and 25 rows"), std::u32string::npos);
  pty_->type("x");
  EXPECT_EQ(terminal_->read_key(0.0), key::kNone);  // keys typed meanwhile are dropped

  pty_->resize(30, 100);
  vt_ = std::make_unique<VtScreen>(30, 100);
  show(s);
  EXPECT_EQ(vt_->row(0).substr(0, 10), U"the desk  ");
  EXPECT_EQ(terminal_->size(), (TerminalSize{30, 100}));
}

bool cooked(int fd) {
  struct termios t {};
  tcgetattr(fd, &t);
  return (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0;
}

TEST_F(CursesTerminalTest, TheTerminalIsGivenBackOnCloseAndAroundSuspend) {
  open();
  EXPECT_FALSE(cooked(pty_->slave()));
  screen::Screen s;
  s.say(1, 1, "before");
  show(s);
  terminal_->suspend();
  EXPECT_TRUE(cooked(pty_->slave()));
  pty_->output();
  vt_ = std::make_unique<VtScreen>(25, 80);  // what the terminal shows is unknown now
  terminal_->resume();
  EXPECT_FALSE(cooked(pty_->slave()));
  vt_->feed(pty_->output());
  EXPECT_EQ(vt_->row(1).substr(1, 6), U"before");  // painted whole again
  terminal_.reset();
  EXPECT_TRUE(cooked(pty_->slave()));
  EXPECT_NE(pty_->output().find("\x1b[?1049l"), std::string::npos);  // the normal screen back
}

TEST_F(CursesTerminalTest, CtrlZSuspendsWhileCtrlCAndCtrlBackslashAreKeys) {
  open();
  struct termios t {};
  tcgetattr(pty_->slave(), &t);
  EXPECT_NE(t.c_lflag & ISIG, 0u);
  EXPECT_EQ(t.c_cc[VSUSP], 26);
  EXPECT_EQ(t.c_cc[VINTR], _POSIX_VDISABLE);
  EXPECT_EQ(t.c_cc[VQUIT], _POSIX_VDISABLE);
  pty_->type("\x1c");
  EXPECT_EQ(terminal_->read_key(10.0), key::kF1);
}

// Runs `child` in a forked process on the pseudo-terminal and returns its wait status.
int run_child(Pty& pty, void (*child)(int fd)) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // a group of its own, so that a stop signal stops it
    child(pty.slave());
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    EXPECT_TRUE(cooked(pty.slave())) << "stopped with the terminal in raw mode";
    kill(pid, SIGCONT);
    waitpid(pid, &status, 0);
  }
  return status;
}

TEST(CursesTerminalSignals, ACrashSignalRestoresTheTerminalThenEndsTheProgram) {
  Pty pty(25, 80, false);
  int status = run_child(pty, [](int fd) {
    try {
      auto t = open_curses_terminal({fd, fd, "xterm-256color", true});
      screen::Screen s;
      s.say(0, 0, "running");
      t->show(s);
      raise(SIGTERM);
    } catch (...) {
    }
    _exit(3);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(cooked(pty.slave()));
  std::string out = pty.output();
  EXPECT_NE(out.find("running"), std::string::npos);
  EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos);
}

TEST(CursesTerminalSignals, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  Pty pty(25, 80, false);
  int status = run_child(pty, [](int fd) {
    try {
      auto t = open_curses_terminal({fd, fd, "xterm-256color", true});
      screen::Screen s;
      t->show(s);
      raise(SIGTSTP);  // as the shell's Ctrl-Z or kill -TSTP would
      s.say(0, 0, "continued");
      t->show(s);
      _exit(cooked(fd) ? 4 : 0);  // raw again after the continue
    } catch (...) {
    }
    _exit(3);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string out = pty.output();
  std::size_t first = out.find("\x1b[?1049h");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.find("\x1b[?1049h", first + 1), std::string::npos);  // full screen again
  EXPECT_NE(out.find("continued"), std::string::npos);
}

}  // namespace
}  // namespace vortel::term
