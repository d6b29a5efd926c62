// The notepad's editor: its screen, the opening and closing steps, the keys of the
// callback, the change marker, the prompts, margins, search and replace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notepad/note_files.h"
#include "shell/top_level.h"
#include "tests/notepad/notepad_fixture.h"
#include "toolkit/native.h"

namespace vortel::testing {
namespace {

using notepad::replace_text;

// The rule character takes three bytes in UTF-8, so the std::string(n, char) form cannot repeat
// it; n counts screen cells, not bytes.
std::string rule(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "─";
  return out;
}

// The expected rows are put together cell by cell: in row 0 the corner and 64 rule cells fill
// columns 0 to 64, which puts the change marker at column 65. In row 23 the frame, a blank, TEMP
// and 37 blanks fill columns 0 to 42, so the line number starts at column 43. Later tests read the
// same columns through snap_cells.
TEST_F(NotepadTest, ScreenShowsFrameStatusFieldsAndColours) {
  script({"text:ab", "pause", "F9"});
  // The script ends with the notepad still open, so note() gives false here; tests that leave the
  // notepad expect true.
  EXPECT_FALSE(note());
  EXPECT_TRUE(exists("TEMP"));  // made on opening
  EXPECT_EQ(snap_row(0, 0), "╓" + rule(64) + "*─Alt-H = Help╖");
  EXPECT_EQ(snap_row(0, 1), "║ab" + std::string(76, ' ') + "║");
  EXPECT_EQ(snap_row(0, 22), "╟" + rule(78) + "╢");
  EXPECT_EQ(snap_row(0, 23), "║ " + std::string("TEMP") + std::string(37, ' ') +
                                 "L 1    C 3  LM  1 RM  80 <Wrap><Ins>║");
  EXPECT_EQ(snap_row(0, 24), "╙" + rule(78) + "╜");
  const screen::Screen& s = snaps()[0];
  EXPECT_EQ(s.at(0, 0).attr, 0x17);    // W/B
  EXPECT_EQ(s.at(0, 65).attr, 0x17);   // the marker
  EXPECT_EQ(s.at(1, 1).attr, 0x0F);    // +W/N
  EXPECT_EQ(s.at(23, 2).attr, 0x1F);   // +W/B
  EXPECT_EQ(s.at(23, 43).attr, 0x17);  // W/B
  EXPECT_EQ(s.at(23, 74).attr, 0x17);
  EXPECT_EQ(s.cursor_shape(), (screen::CursorShape{0, 7}));  // the block in insert mode
  // Text starts at screen column 1, inside the frame, so after two letters the cursor stands at
  // column 3, the number the status line shows after C.
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 3);
}

// Each setting is given a value of its own before the notepad opens, and the cells and colours are
// read after the last of these changes, so the later comparisons cover the state the notepad
// really found.
TEST_F(NotepadTest, LeavingPutsBackWhatItFoundAndErasesAnEmptyFile) {
  screen::Screen& s = rt().screen();
  s.set_colours("GR/R,W/B");
  s.say(5, 5, "the screen before");
  s.move_to(7, 9);
  toolkit::hide_cursor(rt());
  rt().set().insert = false;
  rt().tables().select(3);
  const std::string cells = s.save();
  const std::string colours = s.colour_text();

  // Esc asks its question even over an unchanged text, so the script needs the Y to get out.
  script({"Esc", "Y"});
  ASSERT_TRUE(note());
  EXPECT_EQ(s.save(), cells);
  EXPECT_EQ(s.colour_text(), colours);
  EXPECT_EQ(s.row(), 7);
  EXPECT_EQ(s.col(), 9);
  EXPECT_TRUE(s.cursor_shape().hidden());
  EXPECT_FALSE(rt().set().insert);
  EXPECT_EQ(rt().tables().selected(), 3);
  // Opening made TEMP; the text was still empty on leaving, so the file is gone again.
  EXPECT_FALSE(exists("TEMP"));
  EXPECT_FALSE(rt().set().scoreboard);  // switched off for good, as the notepad always did
  // The notepad must leave the F4 binding in place, or it could not be opened a second time from
  // the keyboard.
  const runtime::OperationRef* f4 = rt().hot_keys().find(key::kF4);
  ASSERT_NE(f4, nullptr);
  EXPECT_EQ(f4->name(), "POPNOTE");
}

TEST_F(NotepadTest, MenuChoiceOneAndF4OpenTheNotepad) {
  // Choice 1, then F4 in System Setup's password prompt; each notepad leaves its menu or
  // prompt as it was.
  script({"Enter", "pause", "text:menu", "pause", "Alt-Q", "End", "Up", "Enter", "F4", "pause",
          "F9", "Alt-X", "Esc", "End", "Enter"});
  shell::DeskEnd end;
  // True means that run_desk returned by itself, through the End and Enter that close the script,
  // and not because the keys ran out.
  ASSERT_TRUE(run([&](runtime::Runtime& r) { end = shell::run_desk(r); }));
  EXPECT_EQ(end.failure, "");
  EXPECT_EQ(file("TEMP"), "menu\x1A");
  ASSERT_EQ(snaps().size(), 1u);
  // The one snapshot comes from the second notepad, opened by F4, and shows the text that the
  // first one saved with Alt-Q.
  EXPECT_EQ(snap_cells(0, 1, 1, 4), "menu");
}

// Kept through module_state, so the operation that writes the list and the test that reads it
// share it through the runtime, without a global.
struct Places {
  std::vector<std::string> seen;
};

// Records the first argument the hot key call hands over, which names the place that was waiting
// for a key.
Value note_place(runtime::Runtime& rt, const runtime::Args& args) {
  rt.module_state<Places>().seen.push_back(args.text(0));
  return Value::nil();
}

TEST_F(NotepadTest, HotKeysAreToldWhichOfItsScreensWaits) {
  static constexpr runtime::OperationEntry kPlace[] = {{"NOTEPLACE", 0, 3, note_place}};
  rt().registry().add(kPlace);
  rt().hot_keys().bind(key::kF10, runtime::OperationRef("NOTEPLACE"));
  // The N that answers counts as a key typed: leaving for another file asks first.
  script({"F10", "Esc", "F10", "N", "Alt-N", "Y", "F10", "Esc", "pause", "Alt-X"});
  ASSERT_TRUE(note());
  EXPECT_EQ(rt().module_state<Places>().seen,
            (std::vector<std::string>{"POPNOTE", "GETVAR", "GETFILE"}));
}

// A second notepad opened by F4 would take the single Alt-Q for itself and leave the first one
// waiting, and note() would then be false.
TEST_F(NotepadTest, F4InsideTheNotepadDoesNothing) {
  script({"F4", "text:x", "F4", "pause", "Alt-Q"});
  ASSERT_TRUE(note());
  EXPECT_EQ(file("TEMP"), "x\x1A");
  ASSERT_NE(rt().hot_keys().find(key::kF4), nullptr);
}

// Each case runs on a desk of its own, so snapshot 0 belongs to that case. Where a question is
// expected, F9 comes right after the key that raises it, while the question is still on the
// screen.
TEST(NotepadExit, QuestionsAskedOnlyWhereTheTextChangedOrOnEsc) {
  const struct {
    const char* name;
    // The braces that initialise kCases keep the arrays behind these lists alive as long as kCases
    // itself. Filling the field later from a temporary list would leave it pointing at a dead
    // array.
    std::initializer_list<std::string_view> keys;
    const char* question;  // "" when none is asked
  } kCases[] = {
      {"Alt-X unchanged", {"Alt-X"}, ""},
      {"Esc unchanged", {"Esc", "F9", "Y"}, "Abort editing (Y/N)"},
      {"Esc changed", {"text:a", "pause", "Esc", "F9", "Y"}, "File changed, exit anyway (Y/N)"},
      {"Alt-X changed", {"text:a", "pause", "Alt-X", "F9", "Y"}, "File changed, exit anyway (Y/N)"},
      {"answered no", {"Esc", "F9", "N", "Alt-X", "Y"}, "Abort editing (Y/N)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    NoteDesk desk;
    desk.script(c.keys);
    // For the unchanged Alt-X this is the real check: its script holds no answer, so a question
    // would use up the keys and give false.
    ASSERT_TRUE(desk.note());
    if (*c.question == '\0') {
      EXPECT_TRUE(desk.snaps().empty());
    } else {
      // The question is compared over the whole message field, 41 cells from column 2, so remains
      // of the file name behind it would show. "Abort editing (Y/N)" has 19 characters and is
      // followed by 22 blanks.
      EXPECT_EQ(desk.snap_cells(0, 23, 2, 41),
                std::string(c.question) + std::string(41 - std::string(c.question).size(), ' '));
    }
    EXPECT_FALSE(desk.exists("TEMP"));  // nothing was kept
  }
}

TEST_F(NotepadTest, AltSSavesWithSoftReturnsAndKeepsTheCursorWhereItWas) {
  script({"Alt-M", "text:1", "Enter", "text:20", "Enter", "pause",
          "text:the quick brown fox jumps over the lazy dog", "pause", "Alt-S", "pause", "F9",
          "Alt-X"});
  ASSERT_TRUE(note());
  std::string saved = file("TEMP");
  // back() and pop_back() on an empty string are undefined, so the test stops here if nothing was
  // saved.
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.back(), '\x1A');
  // The first end mark found is also the last byte, so the file holds exactly one.
  EXPECT_EQ(saved.find('\x1A'), saved.size() - 1);
  EXPECT_NE(saved.find("\x8D\n"), std::string::npos);
  saved.pop_back();
  // Taking out the soft returns must give the typed sentence again, because the blank before each
  // break stays in the text; the count -1 replaces them all.
  EXPECT_EQ(replace_text(saved, "\x8D\n", "", -1), "the quick brown fox jumps over the lazy dog");
  // The marker is cleared; the cursor is back after "dog" on the third line.
  EXPECT_EQ(snap_cells(0, 0, 65, 1), "─");
  EXPECT_EQ(snap_cells(0, 23, 43, 11), "L 3    C 4 ");
  EXPECT_EQ(snaps()[0].row(), 3);
  EXPECT_EQ(snaps()[0].col(), 4);
}

// Ctrl-Y removes the one line of the text, so Alt-Q has nothing to write and erases the file.
TEST_F(NotepadTest, AltQWritesTheTextOrErasesTheFileOfAnEmptyOne) {
  dir().write("TEMP", "old\x1A");
  script({"Ctrl-Y", "pause", "Alt-Q"});
  ASSERT_TRUE(note());
  EXPECT_FALSE(exists("TEMP"));
}

TEST_F(NotepadTest, LeavingWithoutSavingNeverErasesAFileThatHoldsText) {
  // The text is emptied, Alt-G keeps it as the working text, and the user leaves without
  // saving: the file keeps its text.
  dir().write("TEMP", "keep me\x1A");
  // The x and the Backspace leave the text empty again after Alt-G has taken it over. An empty
  // text alone must therefore not lead to erasing the file, as it does where TEMP was made by the
  // opening and never held text.
  script({"Ctrl-Y", "pause", "Alt-G", "text:1", "Enter", "text:x", "pause", "Backspace", "pause",
          "Alt-X", "Y"});
  ASSERT_TRUE(note());
  EXPECT_EQ(file("TEMP"), "keep me\x1A");
}

// The z typed first is not saved until later, so its presence in the file at the end shows that
// the unsaved text passed through each reopening.
TEST_F(NotepadTest, AltGOpensOnAValidLineAndKeepsTheColumn) {
  dir().write("TEMP", "l1\r\nl2\r\nl3\x1A");
  script({"text:z", "pause",                             // kept through every Alt-G
          "Alt-G",  "text:99",  "Enter", "pause", "F9",  // past the end: the last line
          "Alt-G",  "text:0",   "Enter", "pause", "F9",  // 0: the first
          "Alt-G",  "text:2",   "Enter", "pause", "F9",  //
          "Alt-G",  "text:two", "Enter", "pause", "F9",  // letters give 0
          "Down",   "End",      "Alt-S", "pause",        // column 2 on line 2
          "Alt-G",  "text:1",   "Enter", "pause", "F9", "Alt-Q"});
  ASSERT_TRUE(note());
  ASSERT_EQ(snaps().size(), 5u);
  EXPECT_EQ(snap_cells(0, 23, 43, 3), "L 3");
  EXPECT_EQ(snap_cells(1, 23, 43, 3), "L 1");
  EXPECT_EQ(snap_cells(2, 23, 43, 3), "L 2");
  EXPECT_EQ(snap_cells(3, 23, 43, 3), "L 1");
  EXPECT_EQ(snap_cells(4, 23, 43, 10), "L 1    C 3");
  // Alt-Q writes the text with its hard returns as they were loaded; the short lines gained no
  // soft ones.
  EXPECT_EQ(file("TEMP"), "zl1\r\nl2\r\nl3\x1A");
}

// Equal margins of 5 and 5 are turned down and the prompts come again, so the pair 10 and 90
// answers the same Alt-M. The second Alt-M gives 0 for the left margin, which is taken as 1.
TEST_F(NotepadTest, MarginsAreCheckedAndSetTheWindowAndLineWidth) {
  script({"Alt-M",   "text:5", "Enter",   "text:5",  "Enter", "pause",  // refused
          "text:10", "Enter",  "text:90", "Enter",                      // asked again
          "text:x",  "pause",  "F9",                                    //
          "Alt-M",   "text:0", "Enter",   "text:40", "Enter", "pause", "F9"});
  EXPECT_FALSE(note());
  ASSERT_EQ(snaps().size(), 2u);
  EXPECT_EQ(snap_cells(0, 23, 55, 12), "LM 10 RM  90");
  // Text column n lies at screen column n, since the frame takes column 0; the x therefore stands
  // at 10 with a blank on each side.
  EXPECT_EQ(snap_cells(0, 1, 9, 3), " x ");  // the window starts at column 10
  EXPECT_EQ(snap_cells(1, 23, 55, 12), "LM  1 RM  40");
  EXPECT_EQ(snap_cells(1, 1, 1, 2), "x ");
  const std::vector<devices::Tone> two_beeps{{440, 1}, {440, 1}};
  // The log covers the whole script, so the accepted margins, the 0 among them, added no tone to
  // these two.
  EXPECT_EQ(rt().speaker().log(), two_beeps);
}

TEST_F(NotepadTest, WideMarginsShowAsterisksAndTheWindowStaysOnTheScreen) {
  script({"Alt-M", "text:100", "Enter", "text:200", "Enter", "text:x", "pause", "F9"});
  EXPECT_FALSE(note());
  // The left margin has two cells on the status line, too few for 100, while the right margin has
  // three and can show 200.
  EXPECT_EQ(snap_cells(0, 23, 55, 12), "LM ** RM 200");
  // A window starting at column 100 would lie off the 80-column screen, so it is held back and its
  // first text column is 73.
  EXPECT_EQ(snap_cells(0, 1, 73, 2), "x ");  // the narrowest window, inside the frame
  EXPECT_EQ(snap_cells(0, 1, 79, 1), "║");
}

// Ctrl-PgDn first moves the cursor to the end, so the replacements show that counting starts at
// the top of the text. Two replacements give "X X ab ab"; replacing all then gives "X X abab
// abab", with the new text not searched again; the last Alt-R, with a count of 0, changes nothing.
TEST_F(NotepadTest, SearchAndReplaceCountsFromTheStartAndMakesOnePass) {
  dir().write("TEMP", "ab ab ab ab\x1A");
  script({"Ctrl-PgDn", "Alt-R",  "text:ab", "Enter", "text:X", "Enter",   "F9",
          "N",         "text:2", "Enter",   "pause", "Alt-R",  "text:ab", "Enter",
          "text:abab", "Enter",  "Y",       "pause", "Alt-R",  "text:zz", "Enter",
          "Enter",     "N",      "text:0",  "Enter", "pause",  "Alt-Q"});
  ASSERT_TRUE(note());
  EXPECT_EQ(snap_cells(0, 23, 2, 20), "Replace all? (Y/N)  ");
  EXPECT_EQ(file("TEMP"), "X X abab abab\x1A");
}

// The search text has a plain blank where the text holds a blank and a soft return, so the match
// has to pass over the return. It also takes in the last x, which is why 72 of the 73 remain.
TEST_F(NotepadTest, ReplaceFindsAMatchThatWordWrapBrokeAndSaysHowManyItReplaced) {
  // The line wraps inside "caf\x82 au" (café au); the prompt takes the é.
  dir().write("TEMP", std::string(73, 'x') + " caf\x82 au lait\x1A");
  script({"Alt-R", "text:x caf\x82 au", "Enter", "text:Y", "Enter", "Y", "pause", "F9",  //
          "Alt-R", "text:zz", "Enter", "Enter", "Y", "pause", "F9",                     //
          "Alt-Q"});
  ASSERT_TRUE(note());
  ASSERT_EQ(snaps().size(), 2u);
  EXPECT_EQ(snap_cells(0, 23, 2, 22), "1 occurrence replaced ");
  EXPECT_EQ(snap_cells(1, 23, 2, 24), "Search string not found ");
  EXPECT_EQ(file("TEMP"), std::string(72, 'x') + "Y lait\x1A");
}

// "aaaa" with aa replaced by a gives "aa" and not "a", because the search goes on behind each
// replacement. A count of -1 sets no limit, 0 replaces nothing, a count above the number of
// matches is harmless, an empty search string leaves the text alone, and capitals must match.
TEST(ReplaceText, ReplacesLeftToRightWithoutLookingAgain) {
  const struct {
    const char *text, *find, *with;
    long long count;
    const char* result;
  } kCases[] = {
      {"a.a.a", "a", "aa", -1, "aa.aa.aa"},
      {"abcabc", "abc", "x", 1, "xabc"},
      {"aaaa", "aa", "a", -1, "aa"},
      {"aaa", "a", "b", 0, "aaa"},
      {"text", "", "x", -1, "text"},
      {"Ab ab", "ab", "x", -1, "Ab x"},
      {"one\x8D\ntwo", "\x8D\n", " ", 5, "one two"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(replace_text(c.text, c.find, c.with, c.count), c.result);
  }
}

// Enter and Esc leave the yes/no question standing until N. In the text prompt, Backspace and Left
// between them take back both letters of "ab", so the name is new.txt and the file appears as
// NEW.TXT.
TEST_F(NotepadTest, PromptsTakeOnlyTheirOwnKeys) {
  script({"Esc", "Enter", "Esc", "F9", "N",                      // a yes/no prompt waits on
          "Alt-W", "Esc", "F9", "text:ab", "Backspace", "Left",  // a text prompt ignores Esc
          "text:new.txt", "Enter", "pause", "Alt-X", "Y"});
  ASSERT_TRUE(note());
  ASSERT_EQ(snaps().size(), 1u);  // no hot key inside a text prompt
  EXPECT_EQ(snap_cells(0, 23, 2, 21), "Abort editing (Y/N)  ");
  // Writing an empty text to a named file leaves a file with just the end mark, whereas Alt-Q on
  // an empty text erases the file.
  EXPECT_EQ(file("NEW.TXT"), "\x1A");
}

// The prompt's 23 characters, the last 17 of the 36 typed and one blank for the cursor fill the 41
// cells exactly; the first 19 letters are out of view.
TEST_F(NotepadTest, ALongAnswerShowsItsEndInsideTheMessageField) {
  script({"pause", "Alt-W", "text:abcdefghijklmnopqrstuvwxyz0123456789"});
  EXPECT_FALSE(note());  // the prompt waits for Enter
  // The live screen is read instead of a snapshot, because F9 takes none inside a text prompt.
  EXPECT_EQ(cells(23, 2, 41), "File name to write to: tuvwxyz0123456789 ");
  EXPECT_EQ(cells(23, 43, 3), "L 1");
}

// The marker tells whether the text differs, not whether a key was pressed: a Backspace at the
// start leaves it clear, and two letters typed and taken back clear it again. Breaking the long
// line on opening must not count as a change either.
TEST(NotepadMarker, FollowsTheTextWhateverTheKey) {
  // TEMP holds a line longer than the window, so that opening it lays it out anew.
  const std::string kLong(100, 'w');
  const struct {
    const char* name;
    std::initializer_list<std::string_view> keys;
    const char* marker;
  } kCases[] = {
      {"opening", {"pause", "F9"}, "─"},
      {"Del", {"Del", "pause", "F9"}, "*"},
      {"Ctrl-Y", {"Ctrl-Y", "pause", "F9"}, "*"},
      {"Ctrl-T", {"Ctrl-T", "pause", "F9"}, "*"},
      {"Backspace at the start", {"Backspace", "pause", "F9"}, "─"},
      {"Del at the end", {"Ctrl-PgDn", "Del", "pause", "F9"}, "─"},
      {"typed and taken back", {"text:ab", "Backspace", "Backspace", "pause", "F9"}, "─"},
      {"Alt-I", {"Alt-I", "pause", "F9"}, "*"},
      {"Esc and N", {"Esc", "N", "pause", "F9"}, "─"},
      {"Alt-L", {"Alt-L", "text:50", "Enter", "pause", "F9"}, "─"},
      {"Alt-Y", {"Alt-Y", "Enter", "pause", "F9"}, "─"},
      {"Alt-G", {"Alt-G", "text:1", "Enter", "pause", "F9"}, "─"},
      {"Alt-M", {"Alt-M", "text:1", "Enter", "text:70", "Enter", "pause", "F9"}, "─"},
      {"Alt-H", {"Alt-H", "x", "pause", "F9"}, "─"},
      {"Alt-N cancelled", {"text:z", "Alt-N", "Y", "Esc", "pause", "F9"}, "*"},
      {"Alt-R finding nothing", {"Alt-R", "text:qq", "Enter", "Enter", "Y", "pause", "F9"}, "─"},
      {"Alt-R replacing", {"Alt-R", "text:two", "Enter", "Enter", "Y", "pause", "F9"}, "*"},
      {"saved", {"text:z", "pause", "Alt-S", "pause", "F9"}, "─"},
      {"cursor keys", {"Down", "pause", "F9"}, "─"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    NoteDesk desk;
    desk.dir().write("TEMP", "one two\r\n" + kLong + "\x1A");
    desk.script(c.keys);
    // The scripts stop at their snapshot, with the notepad still open, so no closing question has
    // to be answered.
    EXPECT_FALSE(desk.note());
    EXPECT_EQ(desk.snap_cells(0, 0, 65, 1), c.marker);
  }
}

TEST(NotepadMarker, AnEditInTheSameBurstAsAltXIsAskedAbout) {
  // Del and Alt-X arrive together: the editor never waits between them.
  NoteDesk desk;
  desk.dir().write("TEMP", "keep\x1A");
  // The marker is brought up to date when the editor waits, so here Alt-X cannot go by it and has
  // to look at the text itself. After N the change is still there, and the second Alt-X needs its
  // Y.
  desk.script({"Del", "Alt-X", "F9", "N", "Alt-X", "Y"});
  ASSERT_TRUE(desk.note());
  EXPECT_EQ(desk.snap_cells(0, 23, 2, 31), "File changed, exit anyway (Y/N)");
  EXPECT_EQ(desk.file("TEMP"), "keep\x1A");
}

// Reopening the editor through Alt-G turns word wrap on again but leaves insert mode as the user
// set it. Snapshots 3 and 4 show the difference: both are off before Alt-G, and only wrap is back
// after it.
TEST_F(NotepadTest, WordWrapAndInsertModeAreShownAndComeBackOnReopening) {
  script({"Alt-T",  "pause",  "F9",                    // wrap off
          "Alt-G",  "text:1", "Enter", "pause", "F9",  // on again when the editor reopens
          "Alt-T",  "pause",  "F9",                    //
          "Ins",    "pause",  "F9",                    // insert mode off
          "Alt-G",  "text:1", "Enter", "pause", "F9",  //
          "Ctrl-W", "pause",  "F9"});                  // does nothing
  EXPECT_FALSE(note());
  ASSERT_EQ(snaps().size(), 6u);
  // The wrap sign has six cells from column 68 and the insert sign five from 74; each is blanked
  // in place, so one does not move when the other goes.
  EXPECT_EQ(snap_cells(0, 23, 68, 11), "      <Ins>");
  EXPECT_EQ(snap_cells(1, 23, 68, 11), "<Wrap><Ins>");
  EXPECT_EQ(snap_cells(2, 23, 68, 11), "      <Ins>");
  EXPECT_EQ(snap_cells(3, 23, 68, 11), "           ");
  EXPECT_EQ(snaps()[3].cursor_shape(), (screen::CursorShape{6, 7}));
  EXPECT_EQ(snap_cells(4, 23, 68, 11), "<Wrap>     ");
  EXPECT_EQ(snaps()[4].cursor_shape(), (screen::CursorShape{6, 7}));
  // Ins changes the runtime's own setting as well as the sign and the cursor shape.
  EXPECT_FALSE(rt().set().insert);
  EXPECT_EQ(snap_cells(5, 23, 2, 4), "TEMP");
}

TEST_F(NotepadTest, KeyHelpShowsTheKeysInTheirColours) {
  script({"Alt-H"});
  EXPECT_FALSE(note());  // the help screen waits for its key
  EXPECT_EQ(cells(2, 33, 13), "MNEMONIC KEYS");
  EXPECT_EQ(attr(2, 33), 0x0E);  // +GR/N
  EXPECT_EQ(cells(8, 7, 64), "Alt-R  search and (R)eplace        Alt-S  (S)ave file & continue");
  EXPECT_EQ(cells(12, 31, 17), "OTHER ACTIVE KEYS");
  EXPECT_EQ(cells(11, 7, 63), "Alt-F  (F)ind text                 Alt-U  (U)ndo, Alt-E  r(E)do");
  // The width of 65 counts cells; the two arrows take one cell each on the screen but several
  // bytes in the expected string.
  EXPECT_EQ(cells(15, 4, 65), "^← or ^A    Go left one word        ^→ or ^F    Go right one word");
  EXPECT_EQ(attr(15, 4), 0x17);
  EXPECT_EQ(cells(21, 23, 33), " Press any key to resume editing ");
  // 0x97 is the 0x17 of W/B with the top bit set, which the star in the colour text stands for.
  EXPECT_EQ(attr(21, 23), 0x97);  // *W/B
}

// --- Undo, redo and find -----------------------------------------------------------------

TEST(NotepadUndo, EachOfTheLoopsChangesIsOneStepAndUndoingItClearsTheMarker) {
  // A paragraph as word wrap breaks it at 80 columns, and a second line.
  const std::string kText =
      "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron "
      "\x8D\npi rho sigma\r\nsecond line\x1A";
  const struct {
    const char* name;
    std::initializer_list<std::string_view> change;
  } kCases[] = {
      {"replace all", {"Alt-R", "text:a", "Enter", "text:A", "Enter", "Y"}},
      {"Alt-K", {"Alt-K"}},
      {"Alt-I", {"Alt-I"}},
      {"margin reflow", {"Alt-M", "text:1", "Enter", "text:40", "Enter"}},
      {"Alt-A", {"Alt-A", "Enter"}},
      {"a word typed", {"text:new "}},
  };
  // A single Alt-U must take back the whole change, even where it touched many places, as
  // replacing each a does. The snapshots follow the change, its undoing and its redoing.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    NoteDesk desk;
    desk.dir().write("TEMP", kText);
    desk.script(c.change);
    // The second call adds to the keys of the first without another opening pause, since started_
    // is already set.
    desk.script(
        {"pause", "F9", "Alt-U", "pause", "F9", "Alt-E", "pause", "F9", "Alt-U", "pause", "Alt-Q"});
    ASSERT_TRUE(desk.note());
    ASSERT_EQ(desk.snaps().size(), 3u);
    EXPECT_EQ(desk.snap_cells(0, 0, 65, 1), "*");
    EXPECT_EQ(desk.snap_cells(1, 0, 65, 1), "─");  // back to the text as loaded
    EXPECT_EQ(desk.snap_cells(2, 0, 65, 1), "*");  // redone
    // The last Alt-U comes before Alt-Q, so the file must equal the loaded text byte for byte, its
    // soft return and end mark included.
    EXPECT_EQ(desk.file("TEMP"), kText);
  }
}

TEST(NotepadUndo, UndoGoesBackPastASaveAndANewFileStartsAfresh) {
  NoteDesk desk;
  desk.dir().write("TEMP", "one\x1A");
  desk.dir().write("B.TXT", "bee\x1A");
  // Typing " two" makes the text "one two", which is saved. One Alt-U takes back the word but not
  // the blank before it, leaving "one ", and that is saved too, so TEMP holds no unsaved change
  // when Alt-N moves on to B.TXT.
  desk.script({"Ctrl-PgDn", "text: two", "pause", "Alt-S", "pause", "F9",   "Alt-U",
               "pause",     "F9",        "Alt-S", "pause", "Alt-N", "Down", "Enter",
               "pause",     "Alt-U",     "Alt-U", "pause", "F9",    "Alt-Q"});
  ASSERT_TRUE(desk.note());
  ASSERT_EQ(desk.snaps().size(), 3u);
  EXPECT_EQ(desk.snap_cells(0, 0, 65, 1), "─");  // saved
  // The marker compares with the file as last saved, not as first loaded, so going back behind the
  // save sets it.
  EXPECT_EQ(desk.snap_cells(1, 0, 65, 1), "*");  // undone past the save
  EXPECT_EQ(desk.file("TEMP"), "one \x1A");      // saved again without the word
  // The file switched to has nothing to undo.
  EXPECT_EQ(desk.snap_cells(2, 0, 65, 1), "─");
}

TEST(NotepadFind, FindsFromTheCursorAcrossSoftReturnsInAnyCaseUnlessACapitalIsGiven) {
  const std::string wrapped = "one big \x8D\ndog two\r\nBig dog";
  const struct {
    const char* name;
    std::string text, what;
    int line, col;
    // True lets a match begin right at the start position; false looks behind it first, and comes
    // back to that place only after passing the end, as the case "only at the cursor" shows.
    bool at_cursor;
    int found_line, found_col;  // 0: not found
    // True when the search had to go over the end and on from the top to find the match.
    bool wrapped;
  } kCases[] = {
      {"at the cursor", "fox fox", "fox", 1, 0, true, 1, 0, false},
      {"after the cursor", "fox fox", "fox", 1, 0, false, 1, 4, false},
      {"any case", "a FOX", "fox", 1, 0, true, 1, 2, false},
      {"a capital counts", "fox Fox", "Fox", 1, 0, true, 1, 4, false},
      {"over a soft return", wrapped, "big dog", 1, 0, true, 1, 4, false},
      {"over a soft return, past it", wrapped, "g d", 1, 7, false, 3, 2, false},
      {"next line", wrapped, "dog", 1, 4, false, 2, 0, false},
      {"over the end to the top", "fox one", "fox", 1, 3, false, 1, 0, true},
      {"only at the cursor", "fox", "fox", 1, 0, false, 1, 0, true},
      {"a hard return is no blank", "big\r\ndog", "big dog", 1, 0, true, 0, 0, false},
      {"none", "fox", "cat", 1, 0, true, 0, 0, false},
      {"lone line ends", "a\rb\nfox", "fox", 1, 0, true, 3, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto found = notepad::find_in_text(c.text, c.what, c.line, c.col, c.at_cursor);
    if (c.found_line == 0) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->line, c.found_line);
    EXPECT_EQ(found->col, c.found_col);
    EXPECT_EQ(found->wrapped, c.wrapped);
  }
}

// Each digit is inserted where the cursor landed and so records the match. After the 1 the cursor
// stands on that same fox, and the repeated search has to start behind it to reach Fox. The fourth
// search wraps to the first fox, now behind the 1, which gives "14fox".
TEST_F(NotepadTest, AltFMovesToTheNextMatchRepeatsOnAnEmptyAnswerAndWraps) {
  dir().write("TEMP", "one fox two Fox three fox\x1A");
  script({"Alt-F", "text:fox",   "Enter", "pause",  "F9",     "text:1",  // the first, at the cursor
          "Alt-F", "Enter",      "pause", "text:2",                      // the same again
          "Alt-F", "Enter",      "pause", "text:3",                      //
          "Alt-F", "Enter",      "pause", "F9",     "text:4",            // over the end
          "Alt-F", "text:zebra", "Enter", "pause",  "F9",                //
          "Alt-Q"});
  ASSERT_TRUE(note());
  ASSERT_EQ(snaps().size(), 3u);
  // A match found without wrapping leaves no message, so the field still shows the file name.
  EXPECT_EQ(snap_cells(0, 23, 2, 6), "TEMP  ");
  EXPECT_EQ(snap_cells(1, 23, 2, 26), "Search wrapped to the top ");
  EXPECT_EQ(snap_cells(2, 23, 2, 10), "Not found ");
  EXPECT_EQ(file("TEMP"), "one 14fox two 2Fox three 3fox\x1A");
}

TEST_F(NotepadTest, AltFFindsAMatchThatWordWrapBrokeAndShowsIt) {
  // "big dog" is broken over two lines of the window.
  dir().write("TEMP", std::string(74, 'x') + " big dog\x1A");
  script({"Alt-F", "text:g d", "Enter", "pause", "F9", "text:_", "Alt-Q"});
  ASSERT_TRUE(note());
  ASSERT_EQ(snaps().size(), 1u);
  // The underscore went in before the g of "big", which shows that the cursor stood at the start
  // of the match, on the upper line. The break before "dog" is saved as a soft return.
  EXPECT_EQ(file("TEMP"), std::string(74, 'x') + " bi_g \x8D\ndog\x1A");
}

}  // namespace
}  // namespace vortel::testing
