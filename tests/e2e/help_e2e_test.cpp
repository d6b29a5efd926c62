// Context help in the real desk in tmux: F1 at the main menu finds no help, F2 writes one,
// the designer's defaults are taken step by step, and the next F1 shows the text in its
// box under the title "Help Screen"; Esc gives the main menu back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {

TEST(HelpEndToEnd, HelpWrittenAtTheMainMenuShowsAtTheNextF1) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession desk({program_path("vortel")}, dir.path());
  ASSERT_TRUE(desk.wait_for("Select or use F4 at any time")) << desk.pane_text();

  desk.keys({"F1"});
  ASSERT_TRUE(desk.wait_for("No help text defined...")) << desk.pane_text();
  desk.keys({"F2"});
  ASSERT_TRUE(desk.wait_for("Press Ctrl-W to save, Esc to quit")) << desk.pane_text();
  desk.keys({"text:Choose an option with the arrows", "Enter", "text:and press Enter.", "Ctrl-W"});

  // The designer: each step's instructions, Enter to take what stands.
  for (const std::string_view step :
       {"drag top left corner", "drag bottom right corner", "drag box to desired location",
        "Enter desired box number:", "Enter help screen title:", "change box color",
        "change title color", "change text color"}) {
    ASSERT_TRUE(desk.wait_for(step)) << step << "\n" << desk.pane_text();
    desk.keys({"Enter"});
  }
  ASSERT_TRUE(desk.wait_for("Is this satisfactory? Y/N")) << desk.pane_text();
  desk.keys({"Y"});
  ASSERT_TRUE(desk.wait_for("Main Menu")) << desk.pane_text();

  desk.keys({"F1"});
  ASSERT_TRUE(desk.wait_for("PgDn  PgUp   Alt-P print  Esc exit")) << desk.pane_text();
  const std::vector<std::string> pane = desk.pane();
  ASSERT_GE(pane.size(), 21u);
  EXPECT_NE(pane[0].find("─Help Screen─"), std::string::npos) << desk.pane_text();
  EXPECT_EQ(pane[1].find("│Choose an option with the arrows"), 0u) << desk.pane_text();
  EXPECT_EQ(pane[2].find("│and press Enter."), 0u) << desk.pane_text();
  EXPECT_NE(pane[20].find("PgDn  PgUp"), std::string::npos);

  desk.keys({"Esc"});
  ASSERT_TRUE(desk.wait_for("Main Menu")) << desk.pane_text();
  desk.keys({"End", "Enter"});
  EXPECT_TRUE(desk.wait_for_exit()) << desk.pane_text();
  EXPECT_TRUE(dir.exists("help.dbf"));
  EXPECT_FALSE(dir.exists("TEMPHELP.DBF"));
}

}  // namespace
}  // namespace vortel::testing
