/*
 * Draws, views or edits a text in a window of the screen. edit_memo settles the window, line
 * length and tab size, then takes one of two paths: a read-only one over a fixed layout, or an
 * editing one over lines that are wrapped again as they change. Both loops draw, make an idle
 * callback, draw again, wait for a key, try it as one of their own and otherwise turn to the
 * callback, whose answer may be run as if it were a key. On the editing path each key's changes
 * then go to the undo history, and a revision counter decides when on_text must hear the text
 * again.
 */
#include "platform/ui/memo_editor.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>

#include "platform/input/keys.h"
#include "platform/ui/memo_lines.h"
#include "platform/ui/scoreboard.h"
#include "platform/ui/text_layout.h"

namespace vortel::ui {
namespace {

using runtime::Runtime;

constexpr int kMinLineLength = 5;
constexpr int kMaxLineLength = 254;
constexpr int kMinWindowWidth = 6;

// The edges are inclusive: a window that starts at column 10 and is too narrow gets 15 as its
// right edge, six columns in all. With at least one row and six columns, the later clamps to
// height or width less one keep an upper bound of zero or more.
Rect usable_window(Rect w) {
  if (w.width() < kMinWindowWidth) w.right = w.left + kMinWindowWidth - 1;
  if (w.height() < 1) w.bottom = w.top;
  return w;
}

void draw_rows(Runtime& rt, const Rect& w, int first, int count,
               const std::function<std::string(int)>& line_text) {
  const auto width = static_cast<std::size_t>(w.width());
  // Rows past the last line are written too, as blanks, so that nothing of an earlier drawing
  // stays in the window.
  for (int r = 0; r < w.height(); ++r) {
    std::string text;
    if (first + r < count) text = line_text(first + r);
    text.resize(width, ' ');
    rt.screen().say(w.top + r, w.left, text);
  }
}

// A text drawn or viewed, laid out at the line length.
class Viewer {
 public:
  Viewer(Runtime& rt, std::string_view text, const MemoSpec& desc, Rect window, int length, int tab)
      : rt_(rt), spec_(desc), window_(window), layout_(text, length, tab) {
    top_ = std::max(desc.start_line - 1 - std::clamp(desc.window_row, 0, window.height() - 1), 0);
    top_ = std::min(top_, std::max(layout_.line_count() - 1, 0));
  }

  void draw() {
    draw_rows(rt_, window_, top_, layout_.line_count(), [&](int i) {
      // Rows count lines from 0, the layout from 1.
      std::string line = layout_.line(i + 1);
      return left_ < static_cast<int>(line.size()) ? line.substr(static_cast<std::size_t>(left_))
                                                   : std::string();
    });
    rt_.screen().move_to(window_.top, window_.left);
  }

  // Runs the viewer until Esc, Ctrl-W or a callback result that ends it.
  void run() {
    if (call(MemoMode::kStart)) return;
    for (;;) {
      draw();
      if (call(MemoMode::kIdle)) return;
      // Drawn again because the idle callback may have scrolled the view through its answer or
      // written on the screen.
      draw();
      const int k = rt_.wait_key();
      if (own_key(k)) continue;
      if (spec_.callback.empty()) {
        if (k == key::kEsc || k == key::kCtrlW) return;
        continue;
      }
      if (call(MemoMode::kKeyUnchanged, k)) return;
    }
  }

 private:
  bool own_key(int k) {
    // The top line at which the last line stands on the window's bottom row: 30 lines in 10 rows
    // give 20. A text shorter than the window gives 0.
    const int last_top = std::max(layout_.line_count() - window_.height(), 0);
    switch (k) {
      case key::kUp:
        top_ = std::max(top_ - 1, 0);
        return true;
      case key::kDown:
        top_ = std::min(top_ + 1, last_top);
        return true;
      case key::kPgUp:
        top_ = std::max(top_ - window_.height(), 0);
        return true;
      case key::kPgDn:
        top_ = std::min(top_ + window_.height(), last_top);
        return true;
      case key::kCtrlPgUp:
      case key::kCtrlHome:
        top_ = 0;
        return true;
      case key::kCtrlPgDn:
        top_ = last_top;
        return true;
      case key::kLeft:
        left_ = std::max(left_ - 1, 0);
        return true;
      case key::kRight:
        // Stops where End would go: a layout 100 wide in an 80-column window scrolls to column 20
        // at most.
        if (left_ + window_.width() < layout_.width()) ++left_;
        return true;
      case key::kHome:
        left_ = 0;
        return true;
      case key::kEnd:
        left_ = std::max(layout_.width() - window_.width(), 0);
        return true;
      default:
        return false;
    }
  }

  // Calls the callback; true when the view is to end.
  bool call(MemoMode mode, int k = 0) {
    // Idle and start calls pass no key, so a default answer to them never ends the view; for a
    // real key it ends the view only on Esc or Ctrl-W. Answers that name another control key are
    // run through own_key, and those it does not know do nothing.
    if (spec_.callback.empty()) return false;
    rt_.screen().move_to(window_.top, window_.left);
    const std::array<Value, 3> args{Value::number(code(mode)), Value::number(top_ + 1),
                                    Value::number(0)};
    const Value r = spec_.callback(rt_, args);
    const int result = code(memo_result(r));
    if (result == code(MemoResult::kDefault))
      return mode != MemoMode::kIdle && mode != MemoMode::kStart &&
             (k == key::kEsc || k == key::kCtrlW);
    if (result == key::kEsc || result == key::kCtrlW) return true;
    if (result >= 1 && result <= 31) own_key(result);
    return false;
  }

  Runtime& rt_;
  const MemoSpec& spec_;
  Rect window_;
  TextLayout layout_;
  int top_ = 0;
  int left_ = 0;
};

// Edits the text line by line. Two kinds of column are kept apart: at_.col indexes the characters
// of a line, while column(), left_ and want_col_ count screen columns with tabs expanded. Lines
// count from 0 here and from 1 for the callback.
class Editor {
 public:
  Editor(Runtime& rt, std::string_view text, const MemoSpec& desc, Rect window, int length, int tab)
      : rt_(rt),
        spec_(desc),
        window_(window),
        length_(length),
        tab_(tab),
        lines_(text),
        board_(rt),
        history_(desc.history != nullptr ? *desc.history : own_history_) {
    // Wrapped before anything else, since the start line and column are limited against the
    // wrapped lines, and the history must take those as the state the edit begins from.
    lines_.reflow_all(length_, tab_);
    // Starting place, kept within limits.
    at_.line = std::clamp(desc.start_line, 1, lines_.count()) - 1;
    at_.col = std::clamp(desc.start_column, 0, lines_.length(at_.line));
    const int window_row = std::clamp(std::min(desc.window_row, at_.line), 0, window_.height() - 1);
    top_ = at_.line - window_row;
    const int col = column();
    const int window_col = std::clamp(std::min(desc.window_column, col), 0, window_.width() - 1);
    left_ = col - window_col;
    want_col_ = col;
    history_.start(lines_, at_);
  }

  MemoOutcome run(std::string_view original) {
    if (spec_.on_text) spec_.on_text(lines_.text());
    // Marks the text as told, so that the start call does not tell it a second time. The guard is
    // made only after this, so a failure inside that first on_text is not answered by calling it
    // again.
    told_ = revision_;
    TellOnFailure tell_on_failure(*this);
    int end = call(MemoMode::kStart, 0);
    while (end == 0) {
      draw();
      end = call(MemoMode::kIdle, 0);
      // Takes in what the start or idle callback's answer changed, such as a deleted line, as a
      // step apart from the next key's. There is no seal here: when nothing changed, record
      // returns at once and the word being typed stays open across idle calls.
      history_.record(lines_, at_, at_, 0);
      if (end != 0) break;
      draw();
      const int k = rt_.wait_key();
      const TextPos before = at_;
      if (own_key(k)) {
        // Only printable codes count as typing; for Enter, Tab, Del, the arrows and the like the
        // history gets 0.
        after_key(before, k >= 32 && k <= 255 && k != 0x1A ? k : 0);
        continue;
      }
      if (spec_.callback.empty()) {
        end = default_action(k);
      } else {
        // changed_ is not reset during an edit, so after the first change each key passed on is
        // reported as kKeyChanged, even when undo has brought the old text back.
        end = call(changed_ ? MemoMode::kKeyChanged : MemoMode::kKeyUnchanged, k);
      }
      after_key(before, 0);
    }
    board_.clear();
    if (end == key::kCtrlW) return {lines_.text(), true};
    // The text as it came in, not lines_.text(), which holds the line breaks of the new wrapping.
    return {std::string(original), false};
  }

 private:
  // A failure that ends the edit (a hot key's, a lost terminal) tells the text first, so
  // that the caller may keep what was typed.
  class TellOnFailure {
   public:
    // The count at the start is kept because the edit may itself run while another exception is
    // being handled by unwinding. Only a higher count in the destructor means that this edit is
    // being left by a failure.
    explicit TellOnFailure(Editor& e) : e_(e), unwinding_(std::uncaught_exceptions()) {}
    ~TellOnFailure() {
      if (std::uncaught_exceptions() <= unwinding_ || !e_.spec_.on_text) return;
      if (e_.told_ == e_.revision_) return;
      // An exception that escaped from a destructor during unwinding would terminate the program.
      try {
        e_.told_ = e_.revision_;
        e_.spec_.on_text(e_.lines_.text());
      } catch (...) {
        // Already on the way out.
      }
    }
    TellOnFailure(const TellOnFailure&) = delete;
    TellOnFailure& operator=(const TellOnFailure&) = delete;

   private:
    Editor& e_;
    int unwinding_;
  };

  int column() const { return MemoLines::column_of(lines_.at(at_.line).text, at_.col, tab_); }

  // The cursor's column in the window: the text scrolls sideways to keep it in view, and
  // back to its first column as soon as the cursor's column fits without scrolling. Blanks
  // that word wrap lets hang over the end of a line do not scroll it: the cursor after
  // them stays on the window's last column.
  int keep_in_view() {
    // The rows are settled first: with 10 rows and top_ 0, a cursor on line index 10 moves top_ to
    // 1.
    const int h = window_.height(), w = window_.width();
    if (at_.line < top_) top_ = at_.line;
    if (at_.line >= top_ + h) top_ = at_.line - h + 1;
    top_ = std::max(top_, 0);
    const int col = column();
    const std::string& text = lines_.at(at_.line).text;
    const std::size_t content = text.find_last_not_of(" \t");
    const int content_end = content == std::string::npos
                                ? 0
                                : MemoLines::column_of(text, static_cast<int>(content) + 1, tab_);
    // In a 20-column window, 18 letters and four blanks put the cursor at column 22 while the
    // content ends at 18: the window does not scroll and the cursor is shown on column 19.
    if (wrap_ && col >= w && content_end <= w) {
      left_ = 0;
      return w - 1;
    }
    if (col < w) left_ = 0;
    if (col < left_) left_ = col;
    // Scrolls just far enough: column 25 in a 20-column window gives left_ 6 and the cursor on the
    // last column, 19.
    if (col >= left_ + w) left_ = col - w + 1;
    return col - left_;
  }

  void draw() {
    // Comes first, as it sets the top_ and left_ that the rows below are drawn from.
    const int cursor_col = keep_in_view();
    draw_rows(rt_, window_, top_, lines_.count(), [&](int i) {
      std::string line = MemoLines::expand(lines_.at(i).text, tab_);
      return left_ < static_cast<int>(line.size()) ? line.substr(static_cast<std::size_t>(left_))
                                                   : std::string();
    });
    board_.show_insert();
    rt_.screen().move_to(window_.top + at_.line - top_, window_.left + cursor_col);
  }

  // The key's changes go to the history: a typed character to the word being typed,
  // anything else as a step of its own.
  void after_key(TextPos before, int typed) {
    // Done even for a key that changed nothing, such as an arrow; record alone would return early
    // then, and later typing would join the word from before the move.
    if (typed == 0) history_.seal();
    history_.record(lines_, before, at_, typed);
  }

  // Alt-U and Alt-E: the text as it was before the last change, or after the one undone.
  void undo_redo(bool undo) {
    const bool done = undo ? history_.undo(lines_, at_) : history_.redo(lines_, at_);
    if (!done) return;
    // The position may not fit the lines now restored: a step the history made from the caller's
    // own changes between runs carries the new run's cursor for both directions.
    at_.line = std::clamp(at_.line, 0, lines_.count() - 1);
    at_.col = std::clamp(at_.col, 0, lines_.length(at_.line));
    // Does not go through edited(): wrapping again could change more lines, which after_key would
    // record as a new step, and that drops everything still to be redone.
    changed_ = true;
    ++revision_;
    want_col_ = column();
  }

  // Follows each change to the lines that may need wrapping, from the first line touched.
  // want_col_ is read last, when the wrapping is done.
  void edited(int from_line) {
    changed_ = true;
    ++revision_;
    if (wrap_) lines_.reflow(from_line, length_, tab_, at_);
    want_col_ = column();
  }

  // Leaves want_col_ alone, so moving from column 30 through a 10-column line and on to a long one
  // comes back to column 30.
  void move_to_line(int line) {
    at_.line = std::clamp(line, 0, lines_.count() - 1);
    at_.col = MemoLines::position_at(lines_.at(at_.line).text, want_col_, tab_);
  }

  // The end of a line counts as blank, so words do not run on from one line to the next.
  bool is_blank_at(TextPos p) const {
    const std::string& t = lines_.at(p.line).text;
    return p.col >= static_cast<int>(t.size()) || t[static_cast<std::size_t>(p.col)] == ' ' ||
           t[static_cast<std::size_t>(p.col)] == '\t';
  }

  void word_left() {
    // Back over blanks (and line starts), then to the start of the word.
    for (;;) {
      // At a line's start the search goes on from the end of the line above, passing over empty
      // lines; at the start of the text it stays there. In "one two" the cursor goes from 7 to 4.
      if (at_.col == 0) {
        if (at_.line == 0) return;
        --at_.line;
        at_.col = lines_.length(at_.line);
        continue;
      }
      --at_.col;
      if (!is_blank_at(at_)) break;
    }
    while (at_.col > 0 && !is_blank_at({at_.line, at_.col - 1})) --at_.col;
  }

  void word_right() {
    // Over the rest of this word, then over blanks and line ends to the next word.
    while (at_.col < lines_.length(at_.line) && !is_blank_at(at_)) ++at_.col;
    for (;;) {
      if (at_.col >= lines_.length(at_.line)) {
        // With no further word the cursor stays at the end of the last line.
        if (at_.line + 1 >= lines_.count()) return;
        ++at_.line;
        at_.col = 0;
        if (!is_blank_at(at_)) return;
        continue;
      }
      if (!is_blank_at(at_)) return;
      ++at_.col;
    }
  }

  // The keys the editor handles itself; false for those it passes to the callback.
  bool own_key(int k) {
    const bool insert = rt_.set().insert;
    switch (k) {
      case key::kUp:
        move_to_line(at_.line - 1);
        return true;
      case key::kDown:
        move_to_line(at_.line + 1);
        return true;
      case key::kPgUp:
        // The top and the cursor move by the same amount, which keeps the cursor on its row except
        // near the ends of the text.
        top_ = std::max(top_ - window_.height(), 0);
        move_to_line(at_.line - window_.height());
        return true;
      case key::kPgDn:
        top_ += window_.height();
        move_to_line(at_.line + window_.height());
        // Keeps the cursor's line from falling above the window: with 25 lines, 10 rows, top_ 15
        // and the cursor on 20, top_ would be 25 but the cursor stops on 24, so top_ becomes 24.
        top_ = std::min(top_, at_.line);
        return true;
      case key::kLeft:
        if (at_.col > 0) {
          --at_.col;
        } else if (at_.line > 0) {
          --at_.line;
          at_.col = lines_.length(at_.line);
        }
        want_col_ = column();
        return true;
      case key::kRight:
        if (at_.col < lines_.length(at_.line)) {
          ++at_.col;
        } else if (at_.line + 1 < lines_.count()) {
          ++at_.line;
          at_.col = 0;
        }
        want_col_ = column();
        return true;
      case key::kCtrlLeft:
        word_left();
        want_col_ = column();
        return true;
      case key::kCtrlRight:
        word_right();
        want_col_ = column();
        return true;
      case key::kHome:
        if (rt_.typed_key() == key::kCtrlA) {
          word_left();
        } else {
          at_.col = 0;
        }
        want_col_ = column();
        return true;
      case key::kEnd:
        if (rt_.typed_key() == key::kCtrlF)
          word_right();
        else
          at_.col = lines_.length(at_.line);
        want_col_ = column();
        return true;
      case key::kCtrlHome:
        // Set first, because move_to_line picks the character nearest this screen column.
        want_col_ = left_;
        move_to_line(top_);
        return true;
      case key::kCtrlPgUp:
        at_ = {0, 0};
        want_col_ = 0;
        return true;
      case key::kCtrlPgDn:
        at_.line = lines_.count() - 1;
        at_.col = lines_.length(at_.line);
        want_col_ = column();
        return true;
      case key::kEnter:
        if (insert) {
          lines_.split(at_);
          edited(at_.line);
        } else {
          lines_.open_line_after(at_);
          if (lines_.count() > at_.line + 1) {
            ++at_.line;
            at_.col = 0;
          }
          want_col_ = 0;
        }
        return true;
      case key::kBackspace: {
        const int from = at_.line;
        lines_.erase_before(at_);
        // Backspace at a line's start can move the cursor to the line above, so wrapping begins at
        // the higher of the two lines.
        edited(std::min(from, at_.line));
        return true;
      }
      case key::kDel:
        lines_.erase_at(at_);
        edited(at_.line);
        return true;
      case key::kTab: {
        const int col = column();
        // Column 6 with tabs of 4 goes to 8, and column 8 goes on to 12: a stop is always ahead of
        // the cursor.
        const int stop = col + tab_ - col % tab_;
        if (insert) {
          lines_.insert_text(at_, std::string(static_cast<std::size_t>(stop - col), ' '));
          edited(at_.line);
        } else {
          // Overwrite mode steps over the characters already there and adds blanks only past the
          // line's end. The test uses the screen column, as one tab character may cover several.
          while (column() < stop) {
            if (at_.col >= lines_.length(at_.line)) {
              lines_.insert(at_, ' ', false);
              changed_ = true;
              ++revision_;
            } else {
              ++at_.col;
            }
          }
          want_col_ = column();
        }
        return true;
      }
      case key::kCtrlT:
        lines_.erase_word(at_);
        edited(at_.line);
        return true;
      case key::kCtrlY:
        lines_.erase_line(at_);
        edited(at_.line);
        return true;
      case key::kCtrlN:
        lines_.insert_empty_line(at_);
        edited(at_.line);
        return true;
      case key::kAltU:
        undo_redo(true);
        return true;
      case key::kAltE:
        undo_redo(false);
        return true;
      default:
        if (k >= 32 && k <= 255 && k != 0x1A) {
          lines_.insert(at_, static_cast<char>(k), !insert);
          edited(at_.line);
          return true;
        }
        return false;
    }
  }

  // What Ins, Ctrl-W and Esc do on their own; the end key when the edit ends, else 0.
  int default_action(int k) {
    switch (k) {
      case key::kIns:
        rt_.set().insert = !rt_.set().insert;
        return 0;
      case key::kCtrlW:
        return key::kCtrlW;
      case key::kEsc:
        return key::kEsc;
      default:
        return 0;
    }
  }

  // Calls the callback and carries out its result; the end key when the edit ends.
  int call(MemoMode mode, int k) {
    if (spec_.callback.empty()) return 0;
    if (spec_.on_text && told_ != revision_) {
      // Set before the call, so that if on_text itself fails the guard in run does not tell the
      // same revision again.
      told_ = revision_;
      spec_.on_text(lines_.text());
    }
    draw();
    const std::array<Value, 3> args{Value::number(code(mode)), Value::number(at_.line + 1),
                                    Value::number(at_.col)};
    // A failure in the callback ends only what it was doing for this key, which is then
    // ignored: the text being edited stays, on the screen as it was.
    Value r;
    // Taken after the draw, so restoring it brings back the current text without whatever the
    // failed callback had put on the screen.
    const std::string before = rt_.screen().save();
    if (!rt_.contain([&] { r = spec_.callback(rt_, args); })) {
      rt_.screen().restore(before);
      draw();
      // This holds for Esc and Ctrl-W too: a callback that fails on them does not end the edit.
      return 0;
    }
    const int result = code(memo_result(r));
    if (result == code(MemoResult::kDefault))
      return mode == MemoMode::kIdle || mode == MemoMode::kStart ? 0 : default_action(k);
    if (result == code(MemoResult::kIgnore)) return 0;
    if (result == code(MemoResult::kToggleWrap)) {
      wrap_ = !wrap_;
      if (wrap_) {
        // Wraps from the cursor's line onward and counts as a revision, so on_text hears the new
        // line breaks. Switching wrap off leaves the lines as they are.
        lines_.reflow(at_.line, length_, tab_, at_);
        ++revision_;
      }
      return 0;
    }
    if (result >= 1 && result <= 31) {
      // own_key does not handle these three; they change insert mode or give the end key that
      // stops run.
      if (result == key::kIns || result == key::kCtrlW || result == key::kEsc)
        return default_action(result);
      own_key(result);
    }
    return 0;
  }

  Runtime& rt_;
  // Held by reference, so the spec must outlive the edit.
  const MemoSpec& spec_;
  Rect window_;
  int length_;
  int tab_;
  MemoLines lines_;
  Scoreboard board_;
  // Used through history_ when the caller lends none; its steps then end with this edit.
  MemoHistory own_history_;
  MemoHistory& history_;
  TextPos at_;
  int top_ = 0;
  int left_ = 0;
  // The screen column that moves up and down aim for; sideways moves and edits set it anew.
  int want_col_ = 0;
  bool wrap_ = true;
  bool changed_ = false;
  // Counts the edits; the text was last told to the caller at `told_`.
  long long revision_ = 0;
  long long told_ = 0;
};

}  // namespace

MemoOutcome edit_memo(Runtime& rt, std::string_view text, const MemoSpec& desc) {
  const Rect window = usable_window(desc.window);
  // A length of 0 takes the window's width; 3 becomes 5 and 300 becomes 254.
  const int length = std::clamp(desc.line_length > 0 ? desc.line_length : window.width(),
                                kMinLineLength, kMaxLineLength);
  const int tab = desc.tab_size > 0 ? desc.tab_size : kDefaultTabSize;
  if (!desc.editable) {
    Viewer viewer(rt, text, desc, window, length, tab);
    viewer.draw();
    if (!desc.callback.empty()) viewer.run();
    return {std::string(text), false};
  }
  return Editor(rt, text, desc, window, length, tab).run(text);
}

}  // namespace vortel::ui
