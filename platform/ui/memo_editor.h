// The memo editor: a text in a window of the screen, edited with word wrap, or drawn, or
// shown in a scrolling viewer. It draws in the standard colour of the moment.
//
// Text. Hard line ends are CR LF (a lone CR or LF is kept as it came); a line that word
// wrap broke ends in the soft return 141 10. The editor never holds the byte 26: it drops
// it from the text it is given and never lets it in. Word wrap (on at every start) breaks a
// line that passes the line length after its last blank, keeping the blank, and writes a
// soft return there; a word longer than the line stays whole and the window scrolls
// sideways over it. At the start every run of soft-returned lines is joined (with one blank
// where none stands before a soft return) and broken again at the line length, so a text
// the editor wrote comes back unchanged. Lines are kept one by one, so a key costs the same
// in a text of a megabyte as in one of a page.
//
// Undo and redo: Alt-U undoes the last change, Alt-E does it again (platform/ui/
// memo_editor_history.h: typing a step a word, each other change a step). They are keys of
// the editor's own and never reach the callback. A caller that runs the editor again and
// again on one text gives each run the same `history`, so that undo goes back over the
// runs and over what the caller did to the text between them.
//
// Keys of its own: the arrows (also Ctrl-E, Ctrl-X, Ctrl-S, Ctrl-D), Ctrl-Left and
// Ctrl-Right by word, Home and End of the line, Ctrl-Home the window's top-left corner,
// PgUp and PgDn a window, Ctrl-PgUp and Ctrl-PgDn the start and end of the text, Enter
// (insert mode: a new line; overwrite mode: to the next line), Backspace, Del, Tab (blanks
// to the next tab stop), Ctrl-T deletes the word to the right, Ctrl-Y the line, Ctrl-N
// inserts an empty line at the cursor, characters typed over or inserted by the
// program-wide insert mode. Ctrl-A and Ctrl-F move by word like Ctrl-Left and Ctrl-Right
// (the editor asks how the key was typed: they share Home's and End's codes); Ctrl-End
// arrives as Ctrl-W, whose code it shares; Ctrl-B (code 2) is Ctrl-Right, so a paragraph is
// re-flowed by the editor itself after every change while word wrap is on, at every start,
// and when word wrap is switched on again (callback result 34).
//
// Callback (called by name with mode, line from 1, column from 0): mode 3 once at the
// start, 0 after every key once it is dealt with, before the next is read, whether or not
// more keys wait (a burst of keys does what the same keys one by one do), 1 (text unchanged
// so far) or 2 (changed) for a key the editor does not handle itself: Ins, Ctrl-W, Esc, the
// Alt and function keys and the control keys it has no use for. Its result: 0 the key's
// own action (Ins toggles insert mode, Ctrl-W ends with the edited text, Esc with the text
// as given, other keys nothing); 1-31 the action of that control key (14 inserts a line,
// 22 toggles insert mode, 23 ends with the edited text, 25 deletes the line, 27 ends with
// the text as given); 32 ignores the key; 34 toggles word wrap. Without a callback Ins,
// Ctrl-W and Esc act on their own. The program-wide insert mode changes only by Ins or
// result 22. While the scoreboard is on, "Ins" stands at row 0, column 60 in insert mode.
//
// Not editable: without a callback the text is drawn, laid out at the line length, and the
// call returns at once; with one it is a viewer, scrolled by the cursor keys, PgUp, PgDn,
// Ctrl-PgUp and Ctrl-PgDn, ended by Esc or Ctrl-W, other keys going to the callback.
//
// Every wait is the run-time's hot-key-aware wait with no variable.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/runtime/registry.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/callback_answer.h"
#include "platform/ui/memo_editor_history.h"
#include "platform/ui/rect.h"

namespace vortel::ui {

// What the editor tells its callback, the callback's first argument.
enum class MemoMode : int {
  kIdle = 0,          // after a key, once it is dealt with
  kKeyUnchanged = 1,  // a key the editor does not handle, the text unchanged so far
  kKeyChanged = 2,    // the same, the text changed
  kStart = 3,         // once, at the start
};

// What the callback answers: 1-31 stand for the action of that control key, of which these
// are named. A callback called by name answers a number: any number is kept as it is, and
// one that stands for no action does nothing for the key.
enum class MemoResult : int {
  kDefault = 0,        // the key's own action
  kInsertLine = 14,    // inserts an empty line
  kToggleInsert = 22,  // toggles insert mode
  kEndEdited = 23,     // ends with the edited text
  kDeleteLine = 25,    // deletes the line
  kEndAsGiven = 27,    // ends with the text as given
  kIgnore = 32,        // ignores the key
  kToggleWrap = 34,    // toggles word wrap
};

// The number that stands for a mode or a result, for a callback called by name.
constexpr int code(MemoMode m) {
  return static_cast<int>(m);
}
constexpr int code(MemoResult r) {
  return static_cast<int>(r);
}

// The result a callback's value stands for: a number as it is (cut to a whole number),
// kDefault for anything else, kIgnore for a number too large to stand for any result.
inline MemoResult memo_result(const Value& v) {
  const std::optional<int> n = answered_number(v, code(MemoResult::kIgnore));
  return static_cast<MemoResult>(n.value_or(code(MemoResult::kDefault)));
}

struct MemoSpec {
  Rect window;
  bool editable = true;
  runtime::OperationRef callback;  // empty for none
  int line_length = 0;             // 5-254; 0 for the window's width
  int tab_size = 4;                // 0 for the default (4)
  int start_line = 1;              // text line the cursor starts on, from 1
  int start_column = 0;            // text column the cursor starts on, from 0
  int window_row = 0;              // window row (from 0) the start line shows on
  int window_column = 0;           // window column (from 0) the start column shows in
  // Told the whole text as the editor holds it (editable only): once before the start
  // call, then before each later callback call, and when a failure ends the edit, if
  // keys that may have changed it were dealt with since it was last told. A caller
  // compares it to know whether it changed.
  std::function<void(const std::string&)> on_text;
  // The undo history the edit adds to, kept by the caller across runs; none for one of
  // the edit's own.
  MemoHistory* history = nullptr;
};

struct MemoOutcome {
  std::string text;    // the edited text, or the text as given
  bool saved = false;  // ended with the edited text (Ctrl-W or result 23)
};

// Edits, views or draws `text` (MEMOEDIT). Out-of-range starting values are brought
// within limits: line at least 1 and at most the last line, window row at most the
// window's height less one and the start line less one, a window at least six columns
// wide.
MemoOutcome edit_memo(runtime::Runtime& rt, std::string_view text, const MemoSpec& desc);

}  // namespace vortel::ui
