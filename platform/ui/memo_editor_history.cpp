/*
 * Keeps undo and redo as steps, each holding a run of lines before and after a change and the
 * cursor for both sides. A shadow copy of the text as last recorded stands beside the live lines,
 * which report only the range that changed; the old lines of that range come from the shadow.
 * Steps before done_ are in the text, those from done_ on are undone and wait for redo until a new
 * change drops them.
 */
#include "platform/ui/memo_editor_history.h"

#include <algorithm>
#include <utility>

namespace vortel::ui {
namespace {

bool is_blank(int c) {
  return c == ' ' || c == '\t';
}

}  // namespace

void MemoHistory::clear() {
  shadow_.clear();
  started_ = false;
  steps_.clear();
  done_ = 0;
  bytes_ = 0;
  open_ = false;
}

std::size_t MemoHistory::bytes_of(const std::vector<MemoLine>& lines) {
  std::size_t n = 0;
  for (const MemoLine& l : lines) n += l.text.size() + sizeof(MemoLine);
  return n;
}

void MemoHistory::start(MemoLines& lines, TextPos at) {
  // The pending range is thrown away, because the whole text is compared with the shadow below.
  lines.take_changed();
  open_ = false;
  const std::vector<MemoLine> now = lines.copy(0, lines.count());
  if (!started_) {
    shadow_ = now;
    started_ = true;
    return;
  }
  // The lines alike at the start and at the end stay out of the step.
  const std::size_t old_n = shadow_.size(), new_n = now.size();
  std::size_t head = 0;
  while (head < old_n && head < new_n && shadow_[head] == now[head]) ++head;
  std::size_t tail = 0;
  // The tail may not reach back into the head: from two equal lines to three, the head takes both
  // old lines, the tail none, and the step is one line inserted at index 2.
  while (tail < old_n - head && tail < new_n - head &&
         shadow_[old_n - 1 - tail] == now[new_n - 1 - tail])
    ++tail;
  if (head == old_n && head == new_n) return;
  Step step;
  step.first = static_cast<int>(head);
  step.before.assign(shadow_.begin() + static_cast<std::ptrdiff_t>(head),
                     shadow_.end() - static_cast<std::ptrdiff_t>(tail));
  step.after.assign(now.begin() + static_cast<std::ptrdiff_t>(head),
                    now.end() - static_cast<std::ptrdiff_t>(tail));
  step.at_before = step.at_after = at;
  shadow_ = now;
  push(std::move(step));
}

void MemoHistory::record(MemoLines& lines, TextPos before, TextPos after, int typed) {
  const ChangedLines c = lines.take_changed();
  if (!c.any) return;
  if (!started_) {
    // Never started (a caller's own use): nothing to go back to before this.
    shadow_ = lines.copy(0, lines.count());
    started_ = true;
    return;
  }
  const int old_n = static_cast<int>(shadow_.size());
  const int first = std::min(c.first, old_n);
  const int old_end = std::max(old_n - c.tail, first);
  const int new_end = std::max(lines.count() - c.tail, c.first);
  std::vector<MemoLine> was(shadow_.begin() + first, shadow_.begin() + old_end);
  std::vector<MemoLine> now = lines.copy(c.first, new_end - c.first);
  if (was == now) return;
  // A blank still belongs to the word before it: typing "ab cd" makes the steps "ab " and "cd".
  const bool starts_word = typed != 0 && !is_blank(typed) && typed_blank_;
  // The last step may grow only while it is in the text; after an undo it is not, and a new step
  // is needed.
  if (typed != 0 && open_ && !starts_word && done_ == steps_.size() && !steps_.empty()) {
    // A letter of the word being typed: the last step grows to take this change in. In the
    // text before this key the two changes together cover [lo, hi).
    Step& last = steps_.back();
    const int last_end = last.first + static_cast<int>(last.after.size());
    const int lo = std::min(last.first, first);
    const int hi = std::max(last_end, old_end);
    std::vector<MemoLine> merged_before(shadow_.begin() + lo, shadow_.begin() + last.first);
    merged_before.insert(merged_before.end(), last.before.begin(), last.before.end());
    merged_before.insert(merged_before.end(), shadow_.begin() + last_end, shadow_.begin() + hi);
    const int grown = static_cast<int>(now.size()) - (old_end - first);
    std::vector<MemoLine> merged_after = lines.copy(lo, hi - lo + grown);
    // The old sizes are taken off before the lines are replaced, or bytes_ would drift from what
    // the steps hold.
    bytes_ -= bytes_of(last.before) + bytes_of(last.after);
    last.first = lo;
    last.before = std::move(merged_before);
    last.after = std::move(merged_after);
    last.at_after = after;
    bytes_ += bytes_of(last.before) + bytes_of(last.after);
  } else {
    Step step;
    step.first = first;
    step.before = std::move(was);
    step.after = now;
    step.at_before = before;
    step.at_after = after;
    push(std::move(step));
  }
  // Only now, since the merge above reads the text from before this key.
  splice_lines(shadow_, first, old_end - first, now);
  open_ = typed != 0;
  typed_blank_ = is_blank(typed);
  trim();
}

void MemoHistory::push(Step&& step) {
  // What was undone cannot be redone after a new change.
  while (steps_.size() > done_) {
    bytes_ -= bytes_of(steps_.back().before) + bytes_of(steps_.back().after);
    steps_.pop_back();
  }
  bytes_ += bytes_of(step.before) + bytes_of(step.after);
  steps_.push_back(std::move(step));
  done_ = steps_.size();
  trim();
}

void MemoHistory::trim() {
  // The oldest steps go first, and done_ moves down with them to keep its place. One step stays
  // whatever its size, so the latest change can still be undone.
  while (steps_.size() > 1 && (steps_.size() > kMaxSteps || bytes_ > kMaxBytes)) {
    bytes_ -= bytes_of(steps_.front().before) + bytes_of(steps_.front().after);
    steps_.pop_front();
    if (done_ > 0) --done_;
  }
}

void MemoHistory::apply(MemoLines& lines, int first, const std::vector<MemoLine>& from,
                        const std::vector<MemoLine>& to) {
  const int n = static_cast<int>(from.size());
  lines.replace(first, n, to);
  // Clears the range this replacement left, or the next record would take the undo or redo for a
  // new change.
  lines.take_changed();
  splice_lines(shadow_, first, n, to);
  if (shadow_.empty()) shadow_.emplace_back();
  open_ = false;
}

bool MemoHistory::undo(MemoLines& lines, TextPos& at) {
  lines.take_changed();
  open_ = false;
  if (done_ == 0) return false;
  // The step stays in the list, and only done_ moves back, so redo can find it there.
  const Step& step = steps_[--done_];
  apply(lines, step.first, step.after, step.before);
  at = step.at_before;
  return true;
}

bool MemoHistory::redo(MemoLines& lines, TextPos& at) {
  lines.take_changed();
  open_ = false;
  if (done_ == steps_.size()) return false;
  const Step& step = steps_[done_++];
  apply(lines, step.first, step.before, step.after);
  at = step.at_after;
  return true;
}

}  // namespace vortel::ui
