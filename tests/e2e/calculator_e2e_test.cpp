// The real desk in tmux: the calculator opened by F6 over the main menu, the tape switched
// on, 12 + 30 = worked out, and Esc giving back the menu exactly as it was; the tape lines
// are in printer.txt.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {

TEST(CalculatorEndToEnd, TapeOverTheMainMenu) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession desk({program_path("vortel")}, dir.path());
  ASSERT_TRUE(desk.wait_for("Select or use F4 at any time")) << desk.pane_text();
  const std::vector<std::string> menu = desk.pane();

  desk.keys({"F6"});
  ASSERT_TRUE(desk.wait_for("Numeric")) << desk.pane_text();
  desk.keys({"P", "1", "2", "+", "3", "0", "="});
  ASSERT_TRUE(desk.wait_for("42.0000")) << desk.pane_text();
  const std::vector<std::string> shown = desk.pane();
  ASSERT_GE(shown.size(), 9u);
  EXPECT_NE(shown[8].find("42.0000  ║P║"), std::string::npos) << desk.pane_text();

  desk.keys({"Esc"});
  ASSERT_TRUE(desk.wait_for("Select or use F4 at any time")) << desk.pane_text();
  for (int attempt = 0; attempt < 50 && desk.pane() != menu; ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(desk.pane(), menu) << desk.pane_text();

  desk.keys({"End", "Enter"});
  ASSERT_TRUE(desk.wait_for_exit()) << desk.pane_text();
  EXPECT_EQ(dir.read("printer.txt"), "\r\n\r\n         12 +\r\n         30 +\r\n         42 =\r\n");
}

}  // namespace
}  // namespace vortel::testing
