// The real desk in tmux: F4 over the main menu opens the notepad, a paragraph typed there
// wraps, Alt-S saves it with its soft returns and the final byte 26, Alt-Q leaves, and the
// main menu is back as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {

// The pane, colours included, with the ticking clock of the menu heading masked.
std::string still_pane(const TmuxSession& session) {
  std::string pane = session.pane_with_colours();
  for (std::size_t i = 0; i + 8 <= pane.size(); ++i)
    if (pane[i + 2] == ':' && pane[i + 5] == ':' &&
        std::isdigit(static_cast<unsigned char>(pane[i])))
      pane.replace(i, 8, "hh:mm:ss");
  return pane;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(NotepadEndToEnd, F4TypesSavesAndGivesTheMenuBack) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession desk({program_path("vortel")}, dir.path());
  ASSERT_TRUE(desk.wait_for("Select or use F4 at any time")) << desk.pane_text();
  const std::string menu = still_pane(desk);
  ASSERT_NE(menu.find("\x1b["), std::string::npos) << "no colours in the pane";

  desk.keys({"F4"});
  ASSERT_TRUE(desk.wait_for("Alt-H = Help")) << desk.pane_text();
  ASSERT_TRUE(desk.wait_for("<Wrap><Ins>")) << desk.pane_text();
  const std::string paragraph =
      "A notepad line long enough to pass the right edge of the window, so that word wrap "
      "breaks it with a soft return.";
  desk.keys({"text:" + paragraph});
  ASSERT_TRUE(desk.wait_for("soft return.")) << desk.pane_text();
  desk.keys({"Alt-S"});
  for (int i = 0; i < 100 && read_file(dir.file("TEMP")).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(read_file(dir.file("TEMP")).empty()) << desk.pane_text();
  desk.keys({"Alt-Q"});
  ASSERT_TRUE(desk.wait_for("Select or use F4 at any time")) << desk.pane_text();
  EXPECT_EQ(still_pane(desk), menu);

  const std::string saved = read_file(dir.file("TEMP"));
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.back(), '\x1A');
  const std::size_t soft = saved.find("\x8D\n");
  ASSERT_NE(soft, std::string::npos) << saved;
  EXPECT_EQ(saved.substr(0, soft) + saved.substr(soft + 2, saved.size() - soft - 3), paragraph);

  desk.keys({"End", "Enter"});
  EXPECT_TRUE(desk.wait_for_exit());
}

}  // namespace
}  // namespace vortel::testing
