// Help text comes from the user: on the real terminal every byte of it is painted as its
// glyph, so that no control byte or escape sequence in a help reaches the terminal.
#include <gtest/gtest.h>

#include <string>

#include "platform/term/curses/curses_terminal.h"
#include "tests/help/help_fixture.h"
#include "tests/platform/term/pty.h"
#include "tests/platform/term/vt_screen.h"

namespace vortel::help::testing {
namespace {

TEST_F(HelpTest, ControlBytesOfAHelpNeverReachTheTerminalAsControls) {
  // Every control byte but the line ends, the tab (laid out as blanks) and the end-of-file
  // mark 26, which no memo text holds.
  std::string bytes;
  for (int b = 1; b < 32; ++b)
    if (b != '\r' && b != '\n' && b != '\t' && b != 26) bytes += static_cast<char>(b);
  bytes += "\x7f\x1b[2J\x1b]0;t\x07";
  Help h{"HOSTOP", "", bytes, {}};
  h.layout.title = pad_right("\x1b[31mred\x1b[0m", 30);
  add_helps({h});
  keys({"F10", "Esc"});
  EXPECT_TRUE(help_at("HOSTOP", ""));
  ASSERT_EQ(snaps().size(), 1u);

  Pty pty(25, 80);
  VtScreen vt(25, 80);
  {
    auto terminal = term::open_curses_terminal({pty.slave(), pty.slave(), "xterm-256color", false});
    terminal->show(snaps()[0]);
    vt.feed(pty.output());
  }
  std::u32string expected;
  for (const char c : bytes) expected += cp437::to_unicode(static_cast<std::uint8_t>(c));
  EXPECT_EQ(vt.row(1).substr(1, expected.size()), expected);
  std::u32string title;
  for (const char c : std::string("\x1b[31mred\x1b[0m"))
    title += cp437::to_unicode(static_cast<std::uint8_t>(c));
  EXPECT_EQ(vt.row(0).substr(33, title.size()), title);
  EXPECT_EQ(vt.stray_controls(), std::vector<std::string>{});
  EXPECT_EQ(vt.bells(), 0);
}

}  // namespace
}  // namespace vortel::help::testing
