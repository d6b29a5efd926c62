// The memo editor's undo history: each step keeps only the lines it changed, as they were
// and as they became, with the cursor before and after it. Typing is one step a word
// (the word with the blanks after it); every other change is a step of its own, and so is
// a text the editor is started on that differs from the one it last held, so a caller
// that changes the text between two runs of the editor (a replace, a file appended, the
// lines broken again at new margins) makes one step of it. A new change drops what was
// undone. The oldest steps go first beyond `kMaxSteps` or `kMaxBytes` of kept lines.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "platform/ui/memo_lines.h"

namespace vortel::ui {

class MemoHistory {
 public:
  static constexpr std::size_t kMaxSteps = 10000;
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

  // Forgets every step and the text (another text is being edited).
  void clear();

  // At the start of a run, on the text as the editor lays it out: a step from the text
  // the history last held, when that differs.
  void start(MemoLines& lines, TextPos at);
  // After a key (and after each call of the callback): the lines changed since the last
  // look as one step, or added to the word being typed when `typed` is the character the
  // key typed. Nothing when no line changed.
  void record(MemoLines& lines, TextPos before, TextPos after, int typed);
  // The next change starts a step of its own.
  void seal() { open_ = false; }

  // Undoes or redoes a step; false when there is none. The cursor goes where it stood.
  bool undo(MemoLines& lines, TextPos& at);
  bool redo(MemoLines& lines, TextPos& at);

  std::size_t undoable() const { return done_; }
  std::size_t redoable() const { return steps_.size() - done_; }

 private:
  struct Step {
    int first = 0;
    std::vector<MemoLine> before;  // the lines from `first` as they were
    std::vector<MemoLine> after;   // and as they became
    TextPos at_before, at_after;
  };

  void push(Step&& step);
  void trim();
  static std::size_t bytes_of(const std::vector<MemoLine>& lines);
  void apply(MemoLines& lines, int first, const std::vector<MemoLine>& from,
             const std::vector<MemoLine>& to);

  // The text as the history last saw it; the steps lead up to it.
  std::vector<MemoLine> shadow_;
  bool started_ = false;
  std::deque<Step> steps_;
  std::size_t done_ = 0;  // steps in effect; those after them may be redone
  std::size_t bytes_ = 0;
  bool open_ = false;         // the last step is a word still being typed
  bool typed_blank_ = false;  // its last character was a blank
};

}  // namespace vortel::ui
