#include "notepad/notepad.h"

#include <algorithm>
#include <cmath>

#include "notepad/note_files.h"
#include "notepad/note_internal.h"
#include "notepad/note_recovery.h"
#include "platform/input/keys.h"
#include "platform/ui/memo_editor.h"
#include "toolkit/native.h"
#include "toolkit/pop_up.h"

namespace vortel::notepad {
namespace {

using runtime::Operation;
using runtime::OperationRef;

constexpr std::string_view kHelpLabel = "Alt-H = Help";
constexpr char kPlainFrame = screen::line::kSingleAcross;

// One slot per runtime, null while no notepad is open. It does not own the state, which is a local
// variable of POPNOTE.
struct OpenNotepad {
  NoteState* state = nullptr;
};

// Makes `st` the open notepad while it lives, the one before it again afterwards.
class Opened {
 public:
  Opened(Runtime& rt, NoteState& st) : slot_(rt.module_state<OpenNotepad>()), before_(slot_.state) {
    slot_.state = &st;
  }
  ~Opened() { slot_.state = before_; }
  // A copy would put the earlier pointer back when it is destroyed, while the notepad may still be
  // open.
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;

 private:
  OpenNotepad& slot_;
  NoteState* before_;
};

// The result begins and ends with a slash, because file names are added to it by plain joining:
// "/work" becomes "/work/", and the default file "/work/TEMP". When the current directory cannot
// be found, "/" serves.
std::string default_directory(Runtime& rt) {
  auto cwd = rt.env().current_dir();
  std::string dir = cwd ? *cwd : std::string("/");
  if (dir.empty() || dir.front() != '/') dir.insert(dir.begin(), '/');
  if (dir.back() != '/') dir += '/';
  return dir;
}

void draw_desk(Runtime& rt) {
  screen::Screen& s = rt.screen();
  // Single lines across, double down the sides, blank inside.
  s.box(0, 0, 24, 79, std::string(screen::kDoubleSideFrame) + " ");
  s.say(0, 67, kHelpLabel);
  s.say(22, 0, screen::line::kDoubleSideTeeRight + std::string(78, kPlainFrame) +
                   screen::line::kDoubleSideTeeLeft);
}

void show_marker(Runtime& rt, bool changed) {
  // The unchanged marker is the frame's own line character, so clearing the star also mends the
  // top border.
  rt.screen().say(0, 65, changed ? std::string_view("*") : std::string_view(&kPlainFrame, 1));
}

void show_insert(Runtime& rt, bool on) {
  rt.screen().say(23, 74, on ? std::string_view("<Ins>") : std::string_view("     "));
}

void show_wrap(Runtime& rt, bool on) {
  rt.screen().say(23, 68, on ? std::string_view("<Wrap>") : std::string_view("      "));
}

// The margin dialogue of Alt-M, repeated until the right margin is past the left one.
void ask_margins(Runtime& rt, NoteState& st) {
  for (;;) {
    st.lmargin = std::max(whole(GETVAR(rt, "Enter new left margin:", "N")), 1);
    st.rmargin = whole(GETVAR(rt, "Enter new right margin:", "N"));
    if (st.rmargin > st.lmargin) break;
    PROBLEM(rt, "Illegal margins, try again");
  }
  // Both margins belong to the line: 1 and 78 give a width of 78.
  st.linewidth = st.rmargin - st.lmargin + 1;
}

// Esc and Alt-X: leave, asking first when the text changed (and for Esc always).
ui::MemoResult ask_leave(Runtime& rt, NoteState& st, int key) {
  bool leave = true;
  if (st.filechange)
    leave = GETVAR(rt, "File changed, exit anyway (Y/N)", "L").as_bool();
  else if (key == key::kEsc)
    leave = GETVAR(rt, "Abort editing (Y/N)", "L").as_bool();
  if (!leave) return ui::MemoResult::kIgnore;
  st.mainloop = false;
  return ui::MemoResult::kEndAsGiven;
}

// The key that calls this also closes the editor, and the loop reads the new editor's starting
// place from these fields.
void reopen_at_cursor(NoteState& st) {
  st.rel_row = st.line;
  st.start_row = st.line;
  st.rel_col = st.col;
}

ui::MemoResult on_key(Runtime& rt, NoteState& st) {
  switch (st.key) {
    case key::kIns:
      show_insert(rt, !rt.set().insert);
      toolkit::SWAPCURS(rt);
      return ui::MemoResult::kToggleInsert;
    case key::kAltA:
      st.mfile = GETFILE(rt, false);
      return ui::MemoResult::kEndEdited;
    case key::kAltF:
      return find_next(rt, st) ? ui::MemoResult::kEndEdited : ui::MemoResult::kIgnore;
    case key::kAltG:
      st.rel_row = whole(GETVAR(rt, "Go to line number:", "N"));
      st.start_row = st.rel_row;
      return ui::MemoResult::kEndEdited;
    case key::kAltH:
      KEYHELP(rt);
      return ui::MemoResult::kIgnore;
    case key::kAltI:
      return ui::MemoResult::kInsertLine;
    case key::kAltK:
      return ui::MemoResult::kDeleteLine;
    case key::kAltL:
      st.pg_length = GETVAR(rt, "Enter new page length:", "N").as_double();
      return ui::MemoResult::kIgnore;
    case key::kAltM:
      ask_margins(rt, st);
      SETTINGS(rt);
      return ui::MemoResult::kEndEdited;
    case key::kAltN:
      if (st.filechange && !GETVAR(rt, "File changed, exit anyway (Y/N)", "L").as_bool())
        return ui::MemoResult::kIgnore;
      st.rel_col = st.rel_row = 0;
      st.start_row = 1;
      st.mfile = GETFILE(rt, true);
      return ui::MemoResult::kEndEdited;
    case key::kAltP:
      reopen_at_cursor(st);
      return ui::MemoResult::kEndEdited;
    case key::kAltQ:
      st.mainloop = false;
      return ui::MemoResult::kEndEdited;
    case key::kAltR:
    case key::kAltS:
      reopen_at_cursor(st);
      return ui::MemoResult::kEndEdited;
    case key::kAltT:
      st.wordwrap = !st.wordwrap;
      show_wrap(rt, st.wordwrap);
      return ui::MemoResult::kToggleWrap;
    case key::kAltW:
      st.mfile = upper(GETVAR(rt, "File name to write to:", "C").text());
      return ui::MemoResult::kEndEdited;
    case key::kAltX:
    case key::kEsc:
      return ask_leave(rt, st, st.key);
    case key::kAltY:
      ask_directory(rt, st);
      return ui::MemoResult::kIgnore;
    case key::kCtrlW:
      return ui::MemoResult::kIgnore;
    default:
      return ui::MemoResult::kDefault;
  }
}

// The change marker at an idle call, as the text compares with the one loaded or saved.
void mark_changes(Runtime& rt, NoteState& st) {
  show_marker(rt, st.filechange);
  keep_recovery(rt, st);
}

// What the loop does after the editor closed on `st.key`.
void act(Runtime& rt, NoteState& st) {
  switch (st.key) {
    case key::kAltR:
      search_replace(rt, st);
      break;
    case key::kAltQ:
    case key::kAltS:
      if (!st.workfile.empty()) {
        STAT_MSG(rt, "Saving " + st.filename);
        const bool saved = FILEWRITE(rt, st.filename, st.workfile);
        st.temptext = st.workfile;
        if (saved) {
          st.baseline = st.workfile;
          st.take_baseline = false;
          st.filechange = false;
          drop_recovery(rt, st);
        } else {
          // A text that could not be saved is not given up: the notepad stays open and
          // leaving it asks first.
          st.filechange = true;
          st.mainloop = true;
        }
      }
      break;
    case key::kAltA:
      append_file(rt, st);
      break;
    case key::kAltW:
      write_to_file(rt, st);
      break;
    case key::kAltN:
      switch_file(rt, st);
      break;
    case key::kAltP:
      print_text(rt, st);
      break;
    case key::kAltF:
    case key::kAltG:
    case key::kAltM:
      st.temptext = st.workfile;
      break;
    default:
      break;
  }
}

}  // namespace

int whole(const Value& v) {
  return whole_within(v.is_number() ? v.as_double() : 0, 1'000'000'000);
}

NoteState* open_note_state(Runtime& rt) {
  return rt.module_state<OpenNotepad>().state;
}

NoteState& note_state(Runtime& rt) {
  NoteState* st = open_note_state(rt);
  // The dereference below relies on fail not returning.
  if (st == nullptr) rt.fail("The notepad is not open");
  return *st;
}

void POPNOTE(Runtime& rt) {
  Operation op(rt, "POPNOTE");
  screen::Screen& s = rt.screen();
  runtime::Vars& v = rt.vars();
  NoteState st;

  // Whatever way the notepad ends, the screen it opened over comes back as it was.
  toolkit::PopUp underneath(rt);
  const int notekey = whole(Value::number(v.get_or(settings::NOTEKEY, double{key::kF4})));
  st.curr_dir = v.get_or(settings::CURR_DIR, default_directory(rt));
  st.wildcard = v.get_or(settings::WILDCARD, std::string("*.*"));
  st.filename = v.get_or(settings::NOTEFILE, st.curr_dir + "TEMP");
  rt.set().scoreboard = false;
  underneath.take_key(notekey);

  s.set_colours("W/B");
  rt.set().insert = true;

  Opened opened(rt, st);
  RecoveryGuard recovery(rt, st);
  draw_desk(rt);
  s.set_colours("+W/N");
  NEWFILE(rt);

  while (st.mainloop) {
    s.blank(1, 1, 21, 78);
    cursor_on(rt);
    ui::MemoSpec desc;
    // The window starts at the left margin and ends at the right one, inside the frame.
    desc.window.top = 1;
    desc.window.bottom = 21;
    desc.window.left = std::min(st.lmargin, 78 - kNarrowestWindow + 1);
    desc.window.right = std::max(std::min(st.rmargin, 78), desc.window.left + kNarrowestWindow - 1);
    desc.editable = true;
    desc.callback = OperationRef("frowlfun");
    desc.line_length = st.linewidth;
    desc.tab_size = 0;
    desc.start_line = st.start_row;
    desc.start_column = st.rel_col;
    desc.window_row = st.rel_row;
    desc.window_column = st.rel_col;
    desc.on_text = [&st](const std::string& text) { note_text(st, text); };
    desc.history = &st.history;
    st.workfile = ui::edit_memo(rt, st.temptext, desc).text;
    st.live = st.workfile;
    // A failure in an action (a print, a save) ends only the action: the notepad stays
    // open on the text as it was typed.
    if (!toolkit::run_action(rt, [&] { act(rt, st); })) st.temptext = st.workfile;
    // The text the next run opens on; a file just loaded is compared as the editor lays
    // it out, at that run's start.
    st.live = st.temptext;
    st.filechange = !st.take_baseline && (!st.baseline || st.live != *st.baseline);
    if (st.mainloop) keep_recovery(rt, st);
  }
  // Left in the usual way: the text was saved or given up.
  drop_recovery(rt, st);

  // An empty text leaves no file behind: erased when it was saved empty (Alt-Q) or when
  // the file holds no text; a file with text the user chose not to save is kept, and so
  // is one that could not be read (its text was never in the notepad).
  if (st.workfile.empty() && !note_file_unreadable(rt, st.filename) &&
      (st.key == key::kAltQ || note_file_is_empty(rt, st.filename)))
    erase_note_file(rt, st.filename);
  v.assign(settings::NOTEFILE, st.filename);
}

ui::MemoResult FROWLFUN(Runtime& rt, ui::MemoMode status, int line, int col) {
  NoteState& st = note_state(rt);
  screen::Screen& s = rt.screen();
  st.key = rt.last_key();
  st.line = line;
  st.col = col;
  s.set_colours("W/B");
  ui::MemoResult result = ui::MemoResult::kDefault;
  if (status == ui::MemoMode::kStart) {
    st.wordwrap = true;
    show_wrap(rt, true);
    show_insert(rt, rt.set().insert);
    if (rt.set().insert) toolkit::SWAPCURS(rt);
  } else if (status == ui::MemoMode::kIdle) {
    mark_changes(rt, st);
    SETTINGS(rt);
    STAT_MSG(rt, st.message.empty() ? STRIPDIR(st.filename) : st.message);
    st.message.clear();
  } else {
    result = on_key(rt, st);
  }
  s.set_colours("+W/N");
  return result;
}

void KEYHELP(Runtime& rt) {
  screen::Screen& s = rt.screen();
  const std::string saved = s.save();
  s.set_colours("W/B");
  s.blank(1, 1, 21, 78);
  const auto heading = [&](int row, int col, std::string_view text) {
    s.set_colours("+GR/N");
    s.say(row, col, text);
    s.set_colours("W/B");
  };
  heading(2, 33, "MNEMONIC KEYS");
  constexpr std::string_view kMnemonic[] = {
      "Alt-A  (A)ppend file               Alt-G  (G)oto line",
      "Alt-H  (H)elp screen               Alt-I  (I)nsert line",
      "Alt-K  (K)ill line                 Alt-L  page (L)ength",
      "Alt-M  change (M)argins            Alt-N  edit (N)ew file",
      "Alt-P  (P)rint file                Alt-Q  (Q)uit w/ save",
      "Alt-R  search and (R)eplace        Alt-S  (S)ave file & continue",
      "Alt-T  (T)oggle wordwrap on/off    Alt-W  (W)rite to file",
      "Alt-X  e(X)it without saving       Alt-Y  change director(Y)",
      "Alt-F  (F)ind text                 Alt-U  (U)ndo, Alt-E  r(E)do",
  };
  for (int i = 0; i < 9; ++i) s.say(3 + i, 7, kMnemonic[i]);
  heading(12, 31, "OTHER ACTIVE KEYS");
  constexpr std::string_view kOther[] = {
      "\x18 or ^E     Go up one line          \x19 or ^X     Go down one line",
      "\x1B or ^S     Go left one char        \x1A or ^D     Go right one char",
      "^\x1B or ^A    Go left one word        ^\x1A or ^F    Go right one word",
      "HOME        Go to start of line     END         Go to end of line",
      "^HOME       Top corner of window    ^END        Bottom corner of window",
      "^PgUp       Go to start of file     ^PgDn       Go to end of file",
      "Esc         Abort edit, no save     ^Y          Delete current line",
  };
  for (int i = 0; i < 7; ++i) s.say(13 + i, 4, kOther[i]);
  s.set_colours("*W/B");
  s.say(21, 23, " Press any key to resume editing ");
  s.set_colours("W/B");
  rt.inkey(std::nullopt);
  s.set_colours("+W/N");
  s.restore(saved);
}

}  // namespace vortel::notepad
