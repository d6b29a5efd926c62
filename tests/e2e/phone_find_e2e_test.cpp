// The real desk in tmux: in the phone list, "/" asks "Find:", moves to the contact whose
// company holds the text, round from the top, an empty answer finds the next holder, and
// the address card (F2) shows which contact the highlight is on.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/tmux_driver.h"
#include "tests/support/temp_dir.h"

namespace vortel::testing {
namespace {

TEST(PhoneFindEndToEnd, SlashFindsTheNextContactAndWrapsToTheTop) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession desk({program_path("vortel")}, dir.path());
  WAIT_FOR(desk, "Select or use F4 at any time");
  desk.keys({"F7"});
  WAIT_FOR(desk, "CONTACT NAME");
  const char* people[][3] = {
      {"ann", "adams", "Acme"}, {"bob", "baker", "Bolts"}, {"cy", "clark", "ACME Foods"}};
  for (const auto& p : people) {
    desk.keys({"a"});
    WAIT_FOR(desk, "(first)");
    desk.keys({std::string("text:") + p[0], "Enter", std::string("text:") + p[1], "Enter",
               std::string("text:") + p[2], "Ctrl-W"});
    WAIT_FOR(desk, std::string(1, static_cast<char>(p[0][0] - 32)) + std::string(p[0] + 1));
  }
  WAIT_FOR(desk, "/ find");
  // The highlight is on Cy Clark, the contact added last.
  desk.keys({"/"});
  WAIT_FOR(desk, "Find:");
  desk.keys({"text:acme", "Enter"});
  ASSERT_TRUE(desk.wait_gone("Find:")) << desk.pane_text();
  desk.keys({"F2"});
  WAIT_FOR(desk, "Name:    Ann Adams");  // past the last contact, round from the top
  desk.keys({"Esc"});
  ASSERT_TRUE(desk.wait_gone("ADDRESS INFORMATION")) << desk.pane_text();
  desk.keys({"/"});
  WAIT_FOR(desk, "Find:");
  desk.keys({"Enter"});  // the same text: the next holder
  ASSERT_TRUE(desk.wait_gone("Find:")) << desk.pane_text();
  desk.keys({"F2"});
  WAIT_FOR(desk, "Name:    Cy Clark");
  desk.keys({"Esc"});
  ASSERT_TRUE(desk.wait_gone("ADDRESS INFORMATION")) << desk.pane_text();
  desk.keys({"/", "text:nobody", "Enter"});
  WAIT_FOR(desk, "Not found");
  desk.keys({"Space", "Esc"});
  WAIT_FOR(desk, "Select or use F4 at any time");
  desk.keys({"End", "Enter"});
  ASSERT_TRUE(desk.wait_for_exit()) << desk.pane_text();
}

}  // namespace
}  // namespace vortel::testing
