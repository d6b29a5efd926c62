// Data on the terminal: every byte 0-255, as table data, memo text, file names, help text
// and modem replies reach the screen, painted through the curses backend into a
// pseudo-terminal and read back by pyte, a terminal emulator of its own (Debian's
// python3-pyte). Each cell must show its glyph (no byte acted as a control sequence), and
// no sequence may have set the window title.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/core/cp437.h"
#include "platform/screen/screen.h"
#include "platform/term/curses/curses_terminal.h"
#include "tests/e2e/tmux_driver.h"
#include "tests/platform/term/pty.h"
#include "tests/reliability/fixture.h"
#include "tests/support/temp_dir.h"

namespace vortel::reliability {
namespace {

std::string expected_rows(const screen::Screen& s) {
  std::string out;
  for (int r = 0; r < 25; ++r) {
    std::u32string row;
    for (int c = 0; c < 80; ++c) {
      const std::uint8_t b = s.at(r, c).ch;
      row.push_back(b == 0 ? U' ' : cp437::to_unicode(b));
    }
    for (char32_t ch : row) {
      // UTF-8 of one code point.
      if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
      } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
      }
    }
    out.push_back('\n');
  }
  return out;
}

TEST(TerminalReadBack, NoDataByteReachesTheTerminalAsAControl) {
  const char* python = "/usr/bin/python3";
  int status = -1;
  try {
    testing::run_command({python, "-c", "import pyte"}, &status);
  } catch (const std::exception&) {
  }
  if (status != 0) GTEST_SKIP() << "python3-pyte is not installed (scripts/bootstrap.sh test)";
  const char* source = std::getenv("VORTEL_SOURCE_DIR");
  ASSERT_NE(source, nullptr);

  testing::TempDir dir;
  testing::Pty pty(25, 80);
  auto terminal = term::open_curses_terminal({pty.slave(), pty.slave(), "xterm-256color", false});
  std::mt19937 random(256);
  int values = 0;
  // Screens of every byte in each colour pair the desk uses, then screens of random bytes
  // in random colours, as data of any kind fills them.
  for (int n = 0; n < 12; ++n) {
    screen::Screen s;
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) {
        const int i = r * 80 + c;
        const std::uint8_t b =
            n < 4 ? static_cast<std::uint8_t>(i % 256) : static_cast<std::uint8_t>(random() % 256);
        const int attr = n < 4 ? std::array<int, 4>{0x07, 0x1F, 0x70, 0x8F}[n] : random() % 256;
        s.put(r, c, b, static_cast<screen::Attribute>(attr));
        ++values;
      }
    terminal->show(s);
    std::ofstream(dir.file("paint-" + std::to_string(n) + ".bin"), std::ios::binary)
        << pty.output();
    std::ofstream(dir.file("expect-" + std::to_string(n) + ".txt"), std::ios::binary)
        << expected_rows(s);
  }
  terminal.reset();
  const std::string found = testing::run_command(
      {python, std::string(source) + "/tests/reliability/data/read_back.py", dir.path()}, &status);
  EXPECT_EQ(status, 0) << found;
  EXPECT_NE(found.find("screens 12"), std::string::npos) << found;
  tally("hostile values", values);
  tally("hostile violations", status == 0 ? 0 : 1);
}

}  // namespace
}  // namespace vortel::reliability
