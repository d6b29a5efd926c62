// The notepad's recovery copy: kept while the text differs from its file, written when a
// failure or a lost terminal ends the desk inside the notepad, offered by the next F4,
// and gone once the text is saved or given up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/files/dos_files.h"
#include "platform/files/work_files.h"
#include "tests/notepad/notepad_fixture.h"

namespace vortel::testing {
namespace {

constexpr std::string_view kRecovery = ".TEMP.recover";
constexpr std::string_view kQuestion = "Recovered text found, restore it (Y/N)";

// What the recovery file held each time F10 was pressed ("-" for none).
struct Seen {
  std::vector<std::string> copies;
};

Value look(runtime::Runtime& rt, const runtime::Args&) {
  const std::string path = rt.env().current_dir().value() + "/" + std::string(kRecovery);
  std::string text = "-";
  if (rt.env().exists(path)) {
    files::DosFiles dos(rt.env());
    text = dos.read_all(path).value();
  }
  rt.module_state<Seen>().copies.push_back(text);
  return Value::nil();
}

Value fail_here(runtime::Runtime& rt, const runtime::Args&) {
  rt.fail("an injected failure");
}

class RecoveryTest : public NotepadTest {
 protected:
  RecoveryTest() {
    static constexpr runtime::OperationEntry kOps[] = {{"LOOK", 0, 3, look},
                                                       {"FAILHERE", 0, 3, fail_here}};
    rt().registry().add(kOps);
    rt().hot_keys().bind(key::kF10, runtime::OperationRef("LOOK"));
    rt().hot_keys().bind(key::kF2, runtime::OperationRef("FAILHERE"));
    dir().write("TEMP", "saved\x1A");
  }
  const std::vector<std::string>& copies() { return rt().module_state<Seen>().copies; }
};

TEST_F(RecoveryTest, KeptWhileTheTextDiffersAndGoneWhenSavedOrGivenUp) {
  script({"F10",                                            // nothing yet
          "text:ab", "pause", "F10",                        // the copy follows the text
          "Del", "pause", "F10",                            //
          "Backspace", "Backspace", "Del", "pause", "F10",  //
          "Ctrl-PgUp", "text:X", "pause", "F10",            //
          "Alt-S", "pause", "F10",                          // saved: gone
          "text:Y", "pause", "F10",                         //
          "Alt-X", "Y"});                                   // given up: gone
  ASSERT_TRUE(note());
  EXPECT_EQ(copies(), (std::vector<std::string>{"-", "absaved", "abaved", "ved", "Xved", "-",
                                                "XYved"}));
  EXPECT_FALSE(exists(kRecovery));
  EXPECT_EQ(file("TEMP"), "Xved\x1A");
}

TEST_F(RecoveryTest, AFailureInsideTheNotepadLeavesTheLatestTextAndF4OffersIt) {
  // The typing and the failing key come in one burst. The failure ends only its action and
  // the notepad stays open; the desk then goes away (the script runs out) and the copy is
  // written on the way out.
  script({"text:lost? ", "F2"});
  EXPECT_FALSE(note());
  EXPECT_EQ(file("TEMP"), "saved\x1A");
  EXPECT_EQ(file(kRecovery), "lost? saved");
  struct stat st {};
  ASSERT_EQ(::stat(dir().file(kRecovery).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Y: the recovered text, marked changed, and kept until it is saved.
  script({"F9", "Y", "pause", "F9", "Alt-Q"});
  ASSERT_TRUE(note());
  ASSERT_EQ(snaps().size(), 2u);
  EXPECT_EQ(snap_cells(0, 23, 2, kQuestion.size()), kQuestion);
  EXPECT_EQ(snap_cells(1, 1, 1, 11), "lost? saved");
  EXPECT_EQ(snap_cells(1, 0, 65, 1), "*");
  EXPECT_EQ(file("TEMP"), "lost? saved\x1A");
  EXPECT_FALSE(exists(kRecovery));
}

TEST_F(RecoveryTest, APrinterFaultGivenUpKeepsTheText) {
  printer().set_refusing(true);
  script({"text:print me ", "Alt-P", "pause", "N"});
  EXPECT_FALSE(note());  // the notepad stays open after the fault
  EXPECT_EQ(file(kRecovery), "print me saved");
  EXPECT_EQ(file("TEMP"), "saved\x1A");
}

TEST_F(RecoveryTest, NRemovesTheCopyAndOpensTheFile) {
  dir().write(kRecovery, "older text");
  script({"N", "pause", "F9", "F10", "Alt-X"});
  ASSERT_TRUE(note());
  EXPECT_EQ(snap_cells(0, 1, 1, 6), "saved ");
  EXPECT_EQ(snap_cells(0, 0, 65, 1), "─");
  EXPECT_EQ(copies(), std::vector<std::string>{"-"});
}

TEST_F(RecoveryTest, AScriptEndedMidwayIsLikeATerminalThatWentAway) {
  // The key source running dry unwinds through the notepad as a lost terminal does.
  script({"text:typed", "pause", "text: more"});
  EXPECT_FALSE(note());
  EXPECT_EQ(file(kRecovery), "typed moresaved");
}

TEST_F(RecoveryTest, StationsEditingOneFileKeepCopiesOfTheirOwnAndOnlyAStoppedOnesIsOffered) {
  const std::string here = rt().env().current_dir().value();
  // Another desk edits TEMP and keeps its copy under the first slot.
  auto claimed = files::WorkName::claim(rt().env(), here, ".NOTEPAD");
  ASSERT_TRUE(claimed);
  std::optional<files::WorkName> other(std::move(*claimed));
  ASSERT_EQ(other->slot(), 1);
  dir().write(kRecovery, "theirs");

  // Its copy is neither offered (the "m" would answer the question) nor written over.
  script({"text:mine "});
  EXPECT_FALSE(note());
  EXPECT_EQ(file(kRecovery), "theirs");
  EXPECT_EQ(file(".TEMP.2.recover"), "mine saved");

  // While that desk lives, this one's own copy is offered alone.
  script({"N", "Alt-X"});
  ASSERT_TRUE(note());
  EXPECT_EQ(file(kRecovery), "theirs");
  EXPECT_FALSE(exists(".TEMP.2.recover"));
  dir().write(".TEMP.2.recover", "mine again");

  // That desk stopped: both copies are offered, this station's slot (now the first) first.
  other.reset();
  script({"N", "Y", "pause", "F9", "Alt-S", "Alt-Q"});
  ASSERT_TRUE(note());
  EXPECT_EQ(snap_cells(0, 1, 1, 10), "mine again");
  EXPECT_EQ(file("TEMP"), "mine again\x1A");
  EXPECT_FALSE(exists(kRecovery));
  EXPECT_FALSE(exists(".TEMP.2.recover"));
}

}  // namespace
}  // namespace vortel::testing
