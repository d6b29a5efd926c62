// Keeping the notepad's text safe until it is saved. While the text differs from the file
// it came from, a copy of it is kept in a recovery file beside that file (".TEMP.recover"
// for TEMP), readable by its owner alone. The copy is brought up to date whenever the
// editor has dealt with the keys typed and waits for more, written crash-safely, so that
// a desk killed at any moment leaves the text as it was at most a keystroke or two
// before; on SIGHUP, SIGTERM and SIGINT (a terminal closed, a shutdown) it is written at
// once with the very last text, and so it is when a failure unwinds through the notepad.
// Saving the text, or leaving the notepad in the usual way, removes it.
//
// Opening that file again in the notepad finds the copy and asks "Recovered text found,
// restore it (Y/N)": Y opens on the recovered text, counted as changed; N removes it.
//
// Several stations may edit one file at once. Each keeps its copy under a slot it holds
// among the stations editing files of that directory (".TEMP.recover", ".TEMP.2.recover",
// ...; the claim ".NOTEPAD.LCK" beside them), so that none writes over another's copy, and
// only a copy whose slot nobody holds (its desk stopped) is offered or removed.
#pragma once

#include <string>
#include <string_view>

#include "notepad/notepad.h"

namespace vortel::notepad {

// This station's recovery file of the current notepad file.
std::string recovery_path(Runtime& rt, const NoteState& st);

// The text as the editor holds it now: FILECHANGE follows it (a text that differs from
// the one loaded or saved is changed, whatever key made it so).
void note_text(NoteState& st, const std::string& text);
// Brings the recovery file up to the text (writes or removes it); at the editor's idle
// call and after each of the loop's steps.
void keep_recovery(Runtime& rt, NoteState& st);
// Removes the recovery file of the current file (the text was saved or given up).
void drop_recovery(Runtime& rt, NoteState& st);
// After the current file was loaded into TEMPTEXT: offers its recovered text, if any.
void offer_recovery(Runtime& rt, NoteState& st);

// While it lives, the text is copied on the ending signals; when a failure unwinds
// through it, the recovery file is written on the way out.
class RecoveryGuard {
 public:
  RecoveryGuard(Runtime& rt, NoteState& st);
  ~RecoveryGuard();
  RecoveryGuard(const RecoveryGuard&) = delete;
  RecoveryGuard& operator=(const RecoveryGuard&) = delete;

 private:
  Runtime& rt_;
  NoteState& st_;
  int unwinding_;
  bool signals_;
};

}  // namespace vortel::notepad
