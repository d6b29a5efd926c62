// The real desk in tmux: F4 over the main menu opens the notepad, a paragraph typed there
// wraps, Alt-S saves it with its soft returns and the final byte 26, Alt-Q leaves, and the
// main menu is back as it was; a desk killed while the notepad is typed in gives the text
// back at the next F4.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <random>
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

TEST(NotepadEndToEnd, AltFFindsAltUUndoesAndAltERedoes) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  {
    std::ofstream out(dir.file("TEMP"), std::ios::binary);
    out << "one fox two Fox three fox\x1A";
  }
  TmuxSession desk({program_path("vortel")}, dir.path());
  WAIT_FOR(desk, "Select or use F4 at any time");
  desk.keys({"F4"});
  WAIT_FOR(desk, "<Wrap><Ins>");
  // The first "fox" is at the cursor; an empty answer finds the next, whatever its case.
  desk.keys({"Alt-F"});
  WAIT_FOR(desk, "Find:");
  desk.keys({"text:fox", "Enter", "Alt-F"});
  WAIT_FOR(desk, "Find:");
  desk.keys({"Enter", "text:X"});
  WAIT_FOR(desk, "one fox two XFox three fox");
  WAIT_FOR(desk, "*\u2500Alt-H = Help");
  desk.keys({"Alt-U"});
  WAIT_FOR(desk, "\u2500\u2500Alt-H = Help");  // the text as loaded: no "*"
  WAIT_FOR(desk, "one fox two Fox three fox ");
  desk.keys({"Alt-E"});
  WAIT_FOR(desk, "one fox two XFox three fox");
  desk.keys({"Alt-F"});
  WAIT_FOR(desk, "Find:");
  desk.keys({"text:zebra", "Enter"});
  WAIT_FOR(desk, "Not found");
  desk.keys({"Alt-Q"});
  WAIT_FOR(desk, "Select or use F4 at any time");
  EXPECT_EQ(read_file(dir.file("TEMP")), "one fox two XFox three fox\x1A");
  desk.keys({"End", "Enter"});
  EXPECT_TRUE(desk.wait_for_exit());
}

}  // namespace
}  // namespace vortel::testing

namespace vortel::testing {
namespace {

// The text with the soft returns of word wrap taken out (the blank before each stays).
std::string without_soft_returns(std::string text) {
  for (std::size_t at; (at = text.find("\x8D\n")) != std::string::npos;) text.erase(at, 2);
  return text;
}

// The desk started through a shell that notes its process id, so it can be killed.
struct KillableDesk {
  KillableDesk(const TempDir& data, const TempDir& work)
      : pid_file(work.file("pid")),
        session({"/bin/sh", "-c", "echo $$ > '" + pid_file + "'; exec '" + program_path("vortel") + "'"},
                data.path()) {}
  void kill_now() {
    const int pid = std::stoi(read_file(pid_file));
    ASSERT_GT(pid, 1);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string pid_file;
  TmuxSession session;
};

TEST(NotepadEndToEnd, KilledWhileTypingTheTextComesBackOnF4) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir data, work;
  std::mt19937 random(2027);
  std::string kept;  // the text that the recovery copy must hold at least
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("kill point " + std::to_string(round));
    KillableDesk desk(data, work);
    TmuxSession& s = desk.session;
    ASSERT_TRUE(s.wait_for("Select or use F4 at any time")) << s.pane_text();
    s.keys({"F4"});
    if (round > 0) {
      ASSERT_TRUE(s.wait_for("Recovered text found, restore it (Y/N)")) << s.pane_text();
      s.keys({"Y"});
    }
    ASSERT_TRUE(s.wait_for("<Wrap><Ins>")) << s.pane_text();
    s.keys({"Ctrl-PgDn"});
    // Words seen on the screen are in the copy: the editor keeps it before it waits. Each
    // comes on a line of its own, after its line end, so that what shows is all that was
    // typed.
    const int shown = static_cast<int>(random() % 3);
    for (int w = 0; w < shown; ++w) {
      const std::string word = "r" + std::to_string(round) + "w" + std::to_string(w);
      s.keys({"Enter", "text:" + word});
      ASSERT_TRUE(s.wait_for(word)) << s.pane_text();
      kept += "\r\n" + word;
    }
    // The last word is killed in flight, somewhere between its first key and well after.
    const std::string flying = "\r\nk" + std::to_string(round) + "flying";
    s.keys({"Enter", "text:" + flying.substr(2)});
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
    desk.kill_now();

    const std::string copy = without_soft_returns(read_file(data.file(".TEMP.recover")));
    ASSERT_EQ(copy.substr(0, kept.size()), kept);
    const std::string rest = copy.substr(std::min(copy.size(), kept.size()));
    ASSERT_EQ(flying.substr(0, rest.size()), rest) << copy;
    kept = copy;
  }
  EXPECT_EQ(read_file(data.file("TEMP")), "");  // never saved

  // The last copy comes back and is saved.
  KillableDesk desk(data, work);
  TmuxSession& s = desk.session;
  ASSERT_TRUE(s.wait_for("Select or use F4 at any time")) << s.pane_text();
  s.keys({"F4"});
  ASSERT_TRUE(s.wait_for("Recovered text found, restore it (Y/N)")) << s.pane_text();
  s.keys({"Y"});
  ASSERT_TRUE(s.wait_for(kept.substr(2, kept.find('\r', 2) - 2))) << s.pane_text();
  s.keys({"Alt-Q"});
  ASSERT_TRUE(s.wait_for("Select or use F4 at any time")) << s.pane_text();
  EXPECT_EQ(without_soft_returns(read_file(data.file("TEMP"))), kept + "\x1A");
  EXPECT_FALSE(std::ifstream(data.file(".TEMP.recover")).good());
  s.keys({"End", "Enter"});
  EXPECT_TRUE(s.wait_for_exit());
}

}  // namespace
}  // namespace vortel::testing

namespace vortel::testing {
namespace {

TEST(NotepadEndToEnd, EscEndsAPrintCommandThatHangsAndKeysTypedMeanwhileAreDropped) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession desk({"/usr/bin/env", "VORTEL_PRINTER=|sleep 600", program_path("vortel")},
                   dir.path());
  ASSERT_TRUE(desk.wait_for("Select or use F4 at any time")) << desk.pane_text();
  desk.keys({"F4"});
  ASSERT_TRUE(desk.wait_for("<Wrap><Ins>")) << desk.pane_text();
  desk.keys({"text:hello"});
  ASSERT_TRUE(desk.wait_for("hello")) << desk.pane_text();
  desk.keys({"Alt-P"});
  ASSERT_TRUE(desk.wait_for("page 1")) << desk.pane_text();
  desk.keys({"text:qw"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  desk.keys({"Esc"});
  ASSERT_TRUE(desk.wait_for("Printing aborted")) << desk.pane_text();
  const std::vector<std::string> pane = desk.pane();
  ASSERT_GT(pane.size(), 1u);
  EXPECT_EQ(pane[1].find("qw"), std::string::npos) << pane[1];
  desk.keys({"Alt-X", "Y"});
  ASSERT_TRUE(desk.wait_for("Select or use F4 at any time")) << desk.pane_text();
  desk.keys({"End", "Enter"});
  EXPECT_TRUE(desk.wait_for_exit());
}

}  // namespace
}  // namespace vortel::testing
