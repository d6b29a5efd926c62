// The real desk in tmux, started in an empty directory: the heading and the main menu on
// the pane, a setup record with a screen heading added in System Setup, the exit with
// choice 8 giving the terminal back, and the heading found on line 2 at the next start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {

bool pane_has(const TmuxSession& session, std::string_view text) {
  return session.pane_text().find(text) != std::string::npos;
}

TEST(ShellEndToEnd, SetupHeadingIsTakenAtTheNextStart) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  {
    TmuxSession desk({program_path("vortel")}, dir.path());
    ASSERT_TRUE(desk.wait_for("Select or use F4 at any time")) << desk.pane_text();
    const std::vector<std::string> pane = desk.pane();
    ASSERT_GE(pane.size(), 19u);
    EXPECT_NE(pane[3].find("Main Menu"), std::string::npos);
    EXPECT_NE(pane[10].find("   Notepad                "), std::string::npos);
    EXPECT_NE(pane[16].find(" ------------------------ "), std::string::npos);
    EXPECT_NE(pane[18].find("   EXIT to DOS            "), std::string::npos);
    EXPECT_TRUE(desk.alternate_on());

    desk.keys({"End", "Up", "Enter"});
    ASSERT_TRUE(desk.wait_for("System Setup Table")) << desk.pane_text();
    ASSERT_TRUE(desk.wait_for("CHECKAPP"));
    desk.keys({"+"});
    ASSERT_TRUE(desk.wait_for("Add Mode")) << desk.pane_text();
    desk.keys({"text:Home Office", "Enter", "Enter", "Enter", "Enter", "Enter"});
    ASSERT_TRUE(desk.wait_for("Record 1")) << desk.pane_text();
    EXPECT_FALSE(pane_has(desk, "Add Mode"));
    desk.keys({"Esc"});
    ASSERT_TRUE(desk.wait_for("Main Menu")) << desk.pane_text();
    desk.keys({"End", "Enter"});
    ASSERT_TRUE(desk.wait_for_exit()) << desk.pane_text();
    EXPECT_FALSE(desk.alternate_on());
  }
  EXPECT_TRUE(dir.exists("setup.dbf"));

  TmuxSession again({program_path("vortel")}, dir.path());
  ASSERT_TRUE(again.wait_for("Main Menu")) << again.pane_text();
  const std::vector<std::string> pane = again.pane();
  ASSERT_GE(pane.size(), 3u);
  EXPECT_NE(pane[2].find("Home Office"), std::string::npos) << again.pane_text();
  again.keys({"End", "Enter"});
  EXPECT_TRUE(again.wait_for_exit());
  EXPECT_FALSE(again.alternate_on());
}

}  // namespace
}  // namespace vortel::testing
