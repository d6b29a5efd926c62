// The notepad: a pop-up editor of one plain text file at a time in a full-screen window,
// opened from the main menu or by its hot key (F4) wherever the desk waits for input. It
// keeps its own colours, cursor and insert mode and, on leaving, puts back the screen, the
// colour setting, the cursor position and shape, the insert mode and the work area it
// found.
//
// A notepad file is the text in code page 437 as the editor keeps it: hard line ends CR
// LF, lines broken by word wrap ending in the soft return 141 10, and one byte 26 at the
// end. Reading drops one final byte 26; a file that cannot be opened reads as the empty
// text. Files are written whole through a temporary beside them, so a failed or
// interrupted save leaves the old file as it was.
//
// The notepad's state lives while POPNOTE runs; nothing of it survives between two calls.
// Its operations that are called by name (the editor's callback FROWLFUN and the
// status-line helpers) work on the notepad that is open.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "platform/files/work_files.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/vars.h"
#include "platform/ui/memo_editor.h"
#include "platform/ui/memo_editor_history.h"

namespace vortel::notepad {

using runtime::Runtime;

// Optional settings of the program that calls the notepad, used only when they exist with
// the type shown (the desk defines none of them).
namespace settings {
using runtime::Var;
inline constexpr Var<double> NOTEKEY{"NOTEKEY"};         // the hot key, default F4
inline constexpr Var<std::string> CURR_DIR{"CURR_DIR"};  // directory the picker lists
inline constexpr Var<std::string> WILDCARD{"WILDCARD"};  // pattern the picker lists
inline constexpr Var<std::string> NOTEFILE{"NOTEFILE"};  // file opened on entry
inline constexpr Var<Value> SETUP_STR{"SETUP_STR"};      // printer set-up string
inline constexpr Var<Value> RESET_STR{"RESET_STR"};      // printer reset string
inline constexpr Var<Value> NOTEHEAD{"NOTEHEAD"};        // printed pages get headings
}  // namespace settings

// The state of the open notepad.
struct NoteState {
  std::string filename;  // FILENAME: path of the current file
  std::string temptext;  // TEMPTEXT: the working text the editor opens on
  std::string workfile;  // WORKFILE: the text the editor returned last
  std::string mfile;     // MFILE: a file chosen or typed for an action
  std::string curr_dir;  // CURR_DIR: always begins and ends with "/"
  std::string wildcard;  // WILDCARD
  int key = 0;           // KEY: last key code at the latest callback call
  int start_row = 1;     // START_ROW: text line the editor opens on
  int rel_row = 0;       // REL_ROW: window row of that line
  int rel_col = 0;       // REL_COL: text and window column
  int lmargin = 1;
  int rmargin = 80;
  int linewidth = 80;
  double pg_length = 60;
  bool wordwrap = true;
  bool mainloop = true;
  bool filechange = false;  // FILECHANGE: the text differs from the one loaded or saved
  // The text as loaded or last saved, which FILECHANGE compares with; none for recovered
  // text, which counts as changed until it is saved. `take_baseline`: the editor's next
  // starting text becomes it (after a file is loaded, as the editor lays it out).
  std::optional<std::string> baseline;
  bool take_baseline = true;
  std::string message;    // shown on the status line at the next idle call, once
  std::string live;       // the text as the user has it now
  std::string recovered;  // the text last written to the recovery file
  bool recovery_kept = false;  // the recovery file is ours and holds `recovered`
  // This station's slot among those editing files of the current file's directory: its
  // recovery files are its own (".TEMP.recover" for the first, ".TEMP.2.recover" for the
  // second), and one that no station holds is what a stopped desk left. None where the
  // directory takes no claim; the first slot's name is used then.
  std::unique_ptr<files::WorkName> station;
  std::string station_dir;
  // When the text first differed from the recovery file (the clock's elapsed seconds);
  // none while they agree.
  std::optional<double> behind_since;
  // Undo over the editor's runs and the loop's steps between them; a file loaded starts
  // it afresh.
  ui::MemoHistory history;
  std::string find;  // the text Alt-F looked for last
  int page = 1;  // PAGE while printing
  int line = 1;  // LINE and COL of the callback call in progress
  int col = 0;
};

// The open notepad's state; a platform failure when no notepad is open.
NoteState& note_state(Runtime& rt);

// The notepad (the arguments of a hot-key call are not used).
void POPNOTE(Runtime& rt);
// The memo-editor callback ("frowlfun"): mode, cursor line from 1, column from 0.
ui::MemoResult FROWLFUN(Runtime& rt, ui::MemoMode status, int line, int col);
// The key help screen, until a key is pressed.
void KEYHELP(Runtime& rt);

// Status line (row 23). STAT_MSG writes a message in the message field; PROBLEM shows an
// error with two beeps and waits for a key or two seconds; SETTINGS writes line, column
// and margins; GETVAR prompts for text ("C"), a number ("N") or yes/no ("L").
int STAT_MSG(Runtime& rt, std::string_view msg);
int PROBLEM(Runtime& rt, std::string_view msg);
int SETTINGS(Runtime& rt);
Value GETVAR(Runtime& rt, std::string_view msg, std::string_view vartype);

// Makes sure FILENAME exists ("File creation error - " and the DOS error code when it
// cannot be made) and loads it as the working text.
int NEWFILE(Runtime& rt);
// Writes `text` to `fname` in the notepad file format, replacing the file whole; "Write
// error - " and the DOS error code when that fails. True when written.
bool FILEWRITE(Runtime& rt, std::string_view fname, std::string_view text);
// The part of a path after its last "/", trailing blanks removed.
std::string STRIPDIR(std::string_view fname);

// The file picker: a path, a typed name ("NEW FILE" entry when `adding`) or "".
std::string GETFILE(Runtime& rt, bool adding);
// The printed page heading.
void NOTEPAD_HD(Runtime& rt);

}  // namespace vortel::notepad
