/*
 * pick() builds a Picker for a single call and runs it. The constructor collects the entries;
 * run() finds a starting entry, paints the rectangle and loops, turning each key into a target
 * entry that is scrolled into view and then drawn. Entries are counted from 0 inside and returned
 * from 1. top_, the entry on the first row, ties entries to screen rows, so keep_in_view() has to
 * run before a new target is drawn.
 */
#include "platform/ui/picker.h"

#include <algorithm>
#include <vector>

#include "platform/core/text.h"
#include "platform/input/keys.h"

namespace vortel::ui {
namespace {

unsigned char upper_char(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

class Picker {
 public:
  Picker(runtime::Runtime& rt, Rect rect, std::span<const std::string> items, PickerOptions o)
      : rt_(rt), rect_(rect), options_(o) {
    for (const std::string& item : items) {
      if (item.empty()) break;
      // Pointers are kept instead of copies, so the caller's strings must outlive the Picker; they
      // do, since pick() finishes with it before returning.
      items_.push_back(&item);
    }
    rows_ = std::max(rect_.height(), 1);
    width_ = std::max(rect_.width(), 0);
  }

  int run() {
    const int n = count();
    int current = options_.start - 1;
    // Starting from -1 makes entry 0 the first one tested.
    if (current < 0 || current >= n || !can_choose(current)) current = next_choosable(-1, 1);
    if (current < 0) return 0;
    top_ = 0;
    keep_in_view(current);
    paint(current);
    for (;;) {
      rt_.screen().move_to(rect_.top + current - top_, rect_.left);
      const int k = rt_.wait_key();
      int target = current;
      switch (k) {
        case key::kUp:
          target = step_from(current, -1);
          break;
        case key::kDown:
          target = step_from(current, 1);
          break;
        case key::kPgUp:
          target = land(current - rows_, -1);
          break;
        case key::kPgDn:
          target = land(current + rows_, 1);
          break;
        case key::kHome:
          target = land(top_, 1);
          break;
        case key::kEnd:
          target = land(std::min(top_ + rows_ - 1, n - 1), -1);
          break;
        case key::kCtrlPgUp:
          target = next_choosable(-1, 1);
          break;
        case key::kCtrlPgDn:
          target = next_choosable(n, -1);
          break;
        case key::kEnter:
          return current + 1;
        case key::kEsc:
          return 0;
        default:
          if (k > ' ' && k <= 255) target = by_letter(current, static_cast<unsigned char>(k));
          break;
      }
      if (target >= 0 && target != current) {
        const int old_top = top_;
        keep_in_view(target);
        // A scroll changes what every row shows, so the whole rectangle is painted; otherwise two
        // rows are enough.
        if (top_ != old_top) {
          paint(target);
        } else {
          draw(current, false);
          draw(target, true);
        }
        current = target;
      }
    }
  }

 private:
  int count() const { return static_cast<int>(items_.size()); }
  bool can_choose(int i) const {
    return i >= 0 && i < count() &&
           (static_cast<std::size_t>(i) >= options_.selectable.size() ||
            options_.selectable[static_cast<std::size_t>(i)]);
  }
  // The first entry that can be chosen from `from` (exclusive) in direction `dir`.
  int next_choosable(int from, int dir) const {
    for (int i = from + dir; i >= 0 && i < count(); i += dir)
      if (can_choose(i)) return i;
    return -1;
  }
  int step_from(int current, int dir) const {
    const int i = next_choosable(current, dir);
    return i >= 0 ? i : current;
  }
  // The entry nearest to `wanted` that can be chosen, looking first in direction `dir`.
  int land(int wanted, int dir) const {
    // The clamp needs at least one entry. run() has already returned for an empty list, because
    // next_choosable() found nothing.
    wanted = std::clamp(wanted, 0, count() - 1);
    if (can_choose(wanted)) return wanted;
    int i = next_choosable(wanted, dir);
    // The second search covers an edge that cannot be chosen: PgUp from entry 3 with 10 rows wants
    // -7, clamped to 0, and if entry 0 is barred, looking up finds nothing, so the search turns
    // down.
    if (i < 0) i = next_choosable(wanted, -dir);
    return i;
  }
  int by_letter(int current, unsigned char c) const {
    const unsigned char wanted = upper_char(c);
    const int n = count();
    for (int step = 1; step <= n; ++step) {
      const int i = (current + step) % n;
      const std::string& text = *items_[static_cast<std::size_t>(i)];
      // text[0] exists because the constructor stops at the first empty entry.
      if (can_choose(i) && upper_char(static_cast<unsigned char>(text[0])) == wanted) return i;
    }
    return current;
  }
  void keep_in_view(int i) {
    if (i < top_) top_ = i;
    // The list scrolls just far enough to put the entry on the last row: with 5 rows and top_ at
    // 0, entry 7 gives top_ = 3, showing entries 3 to 7.
    if (i >= top_ + rows_) top_ = i - rows_ + 1;
  }
  void draw(int i, bool highlighted) {
    const int row = rect_.top + i - top_;
    // rows_ is at least 1 even for a rectangle without height; this test then keeps the entry off
    // the screen.
    if (row < rect_.top || row > rect_.bottom) return;
    const screen::Slot slot = highlighted     ? screen::Slot::kEnhanced
                              : can_choose(i) ? screen::Slot::kStandard
                                              : screen::Slot::kUnselected;
    // Padding to the full width covers what a longer entry left on the row.
    rt_.screen().say(
        row, rect_.left,
        pad_right(*items_[static_cast<std::size_t>(i)], static_cast<std::size_t>(width_)), slot);
  }
  void paint(int current) {
    for (int r = 0; r < rows_; ++r) {
      const int i = top_ + r;
      if (i < count()) {
        draw(i, i == current);
      } else {
        rt_.screen().say(rect_.top + r, rect_.left,
                         std::string(static_cast<std::size_t>(width_), ' '));
      }
    }
  }

  runtime::Runtime& rt_;
  Rect rect_;
  PickerOptions options_;
  std::vector<const std::string*> items_;
  int rows_ = 1;
  int width_ = 0;
  int top_ = 0;
};

}  // namespace

int pick(runtime::Runtime& rt, Rect rect, std::span<const std::string> items,
         PickerOptions options) {
  return Picker(rt, rect, items, options).run();
}

}  // namespace vortel::ui
