#include "platform/ui/browser.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/input/keys.h"

namespace vortel::ui {
namespace {

using runtime::Runtime;

constexpr int kMaxIdleRepaints = 64;

std::string shown_value(const Value& v, const std::string& picture) {
  if (!picture.empty()) return transform(v, picture);
  switch (v.type()) {
    case ValueType::kCharacter:
      return v.text();
    case ValueType::kNumeric:
      return to_text(v.num());
    case ValueType::kDate:
      return dtoc(v.as_date());
    case ValueType::kLogical:
      return v.as_bool() ? "T" : "F";
    case ValueType::kNil:
      break;
  }
  return {};
}

// The records the browse has found next to one another through the filter and the
// deleted switch, and where it found none: moving back over them, or repainting around
// them, reads only the records themselves, so a filter that few records pass costs its
// scan once rather than at every key. What is kept stands for one table in record order
// (an index moves a record whose key changes), one filter, one deleted switch and one
// record count, with no hot key run since; a callback's repaint drops it, and a record it
// names is shown only after it is found visible again.
class Neighbours {
 public:
  static constexpr std::uint32_t kNone = 0;  // no record that way

  struct Context {
    std::string filter;
    bool deleted = false;
    std::uint32_t count = 0;
    std::uint64_t hot_key_runs = 0;
    friend bool operator==(const Context&, const Context&) = default;
  };

  // Forgets everything unless `now` is the context it was learnt in.
  void check(const Context& now) {
    if (now == context_) return;
    clear();
    context_ = now;
  }
  void clear() { links_.clear(); }

  // The record found after (dir > 0) or before `from`, kNone for none, nothing when
  // not known.
  std::optional<std::uint32_t> next(std::uint32_t from, int dir) const {
    const auto it = links_.find(from);
    if (it == links_.end()) return std::nullopt;
    const std::uint32_t to = dir > 0 ? it->second.next : it->second.prev;
    if (to == kUnknown) return std::nullopt;
    return to;
  }

  // The last record (dir > 0) or the first, when the records from `from` on that way are
  // all known; nothing otherwise.
  std::optional<std::uint32_t> end_from(std::uint32_t from, int dir) const {
    for (std::size_t hops = 0; hops <= links_.size(); ++hops) {
      const std::optional<std::uint32_t> to = next(from, dir);
      if (!to) return std::nullopt;
      if (*to == kNone) return from;
      from = *to;
    }
    return std::nullopt;
  }

  void learn(std::uint32_t from, int dir, std::uint32_t to) {
    if (links_.size() >= kMostKept) links_.clear();
    (dir > 0 ? links_[from].next : links_[from].prev) = to;
    if (to != kNone) (dir > 0 ? links_[to].prev : links_[to].next) = from;
  }

 private:
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
  static constexpr std::size_t kMostKept = 8192;
  struct Links {
    std::uint32_t prev = kUnknown;
    std::uint32_t next = kUnknown;
  };
  std::unordered_map<std::uint32_t, Links> links_;
  Context context_;
};

class Browser {
 public:
  Browser(Runtime& rt, const BrowseSpec& desc) : rt_(rt), spec_(desc), rect_(desc.rect) {
    area_ = rt_.tables().selected();
    for (const BrowseColumn& c : spec_.columns) has_headings_ = has_headings_ || !c.heading.empty();
    head_rows_ = (has_headings_ ? 1 : 0) + (spec_.heading_separator.empty() ? 0 : 1);
    rows_ = std::max(rect_.height() - head_rows_, 1);
    shown_.assign(static_cast<std::size_t>(rows_), 0);
  }

  int run() {
    settle();
    measure();
    paint();
    int idle_repaints = 0;
    for (;;) {
      // Idle (or empty): told after every key, once the key is done and the screen drawn,
      // and before the next key is read, however fast the keys come: a callback that holds
      // the highlight to some records (a day's block) has put it back before the next key
      // moves on from there. A callback that moved the record and asked for a repaint is
      // told again, so that it can settle the highlight where it wants it; one that keeps
      // asking is waited on after a while.
      if (!spec_.callback.empty() && idle_repaints < kMaxIdleRepaints) {
        const BrowseResult result = callback(empty_ ? BrowseState::kEmpty : BrowseState::kIdle);
        if (result == BrowseResult::kStop) return rt_.last_key();
        if (result == BrowseResult::kRepaint || result == BrowseResult::kRepaintFromTop) {
          ++idle_repaints;
          continue;
        }
      }
      idle_repaints = 0;
      place_cursor();
      const int k = rt_.wait_key();
      const std::optional<BrowseState> state = move(k);
      if (!state) continue;  // a key of the browser's own, done
      if (spec_.callback.empty()) {
        if (state == BrowseState::kKey && (k == key::kEsc || k == key::kEnter)) return k;
        continue;
      }
      if (callback(*state) == BrowseResult::kStop) return rt_.last_key();
    }
  }

 private:
  table::Table& table() { return rt_.current_table(); }

  bool visible(table::Table& t) {
    if (t.eof()) return false;
    if (rt_.set().table.deleted && t.deleted()) return false;
    return t.filter().empty() || rt_.eval_logical(t.filter());
  }

  // Moves to the next record the browse can show (dir > 0) or the one before; false, with
  // the table where it was, when there is none. In record order what was found is kept.
  bool step(int dir) {
    table::Table& t = table();
    const std::uint32_t from = t.recno();
    const bool keep = t.index_count() == 0;
    if (keep) {
      neighbours_.check({t.filter(), rt_.set().table.deleted, t.reccount(), rt_.hot_key_runs()});
      if (const std::optional<std::uint32_t> known = neighbours_.next(from, dir)) {
        if (*known == Neighbours::kNone) return false;
        t.go_to(*known);
        if (visible(t)) return true;
        neighbours_.clear();  // changed since: found afresh
        t.go_to(from);
      }
    }
    t.skip(dir > 0 ? 1 : -1);
    const bool none = dir > 0 ? t.eof() : t.bof();
    if (none) t.go_to(from);
    if (keep) neighbours_.learn(from, dir, none ? Neighbours::kNone : t.recno());
    return !none;
  }

  // The first or last record the browse can show, remembered as the end it is (or taken
  // from what is known when the records up to it are).
  void go_end(bool first) {
    table::Table& t = table();
    const int dir = first ? -1 : 1;
    const bool keep = t.index_count() == 0;
    if (keep && !t.eof()) {
      neighbours_.check({t.filter(), rt_.set().table.deleted, t.reccount(), rt_.hot_key_runs()});
      if (const std::optional<std::uint32_t> end = neighbours_.end_from(t.recno(), dir)) {
        const std::uint32_t from = t.recno();
        t.go_to(*end);
        if (visible(t)) return;
        neighbours_.clear();
        t.go_to(from);
      }
    }
    if (first)
      t.go_top();
    else
      t.go_bottom();
    if (t.eof() || !keep) return;
    neighbours_.check({t.filter(), rt_.set().table.deleted, t.reccount(), rt_.hot_key_runs()});
    neighbours_.learn(t.recno(), dir, Neighbours::kNone);
  }

  // Brings the table onto a record it can show: the current one, the next one, or the
  // last, which is then highlighted on the bottom row; the browse is empty when there is
  // none.
  void settle() {
    table::Table& t = table();
    if (!visible(t)) {
      if (!t.eof()) t.skip(1);
      if (t.eof()) {
        t.go_bottom();
        row_ = rows_ - 1;
      }
    }
    empty_ = t.eof();
  }

  // Column widths, from the headings and the values of the current record.
  void measure() {
    widths_.clear();
    for (const BrowseColumn& c : spec_.columns) {
      const int value = static_cast<int>(cell_text(c).size());
      const int w = std::max(static_cast<int>(c.heading.size()), value);
      widths_.push_back(std::clamp(w, 1, rect_.width()));
    }
  }

  std::string cell_text(const BrowseColumn& c) {
    return shown_value(rt_.eval(c.expression), c.picture);
  }

  int columns() const { return static_cast<int>(spec_.columns.size()); }
  int sep_width() const { return static_cast<int>(spec_.column_separator.size()); }

  // The columns in view from left_ and where each starts.
  std::vector<std::pair<int, int>> layout() const {
    std::vector<std::pair<int, int>> out;
    int x = rect_.left;
    for (int c = left_; c < columns(); ++c) {
      const int w = widths_[static_cast<std::size_t>(c)];
      if (!out.empty() && x + w - 1 > rect_.right) break;
      out.emplace_back(c, x);
      x += w + sep_width();
      if (x > rect_.right) break;
    }
    return out;
  }

  bool in_view(int c) const {
    for (const auto& [col, x] : layout())
      if (col == c) return true;
    return false;
  }

  // Pans so that the highlighted column is in view; true when the view moved.
  bool pan_to_column() {
    const int before = left_;
    if (col_ < left_) left_ = col_;
    while (!in_view(col_) && left_ < col_) ++left_;
    return left_ != before;
  }

  void draw_cells(int screen_row, bool highlighted_row, bool blank) {
    screen::Screen& s = rt_.screen();
    s.say(screen_row, rect_.left, std::string(static_cast<std::size_t>(rect_.width()), ' '));
    if (blank) return;
    const auto cols = layout();
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const auto [c, x] = cols[i];
      const int w = std::min(widths_[static_cast<std::size_t>(c)], rect_.right - x + 1);
      const std::string text = pad_right(cell_text(spec_.columns[static_cast<std::size_t>(c)]),
                                         static_cast<std::size_t>(w));
      s.say(screen_row, x, text,
            highlighted_row && c == col_ ? screen::Slot::kEnhanced : screen::Slot::kStandard);
      if (i + 1 < cols.size()) s.say(screen_row, x + w, spec_.column_separator);
    }
  }

  void draw_headings() {
    screen::Screen& s = rt_.screen();
    int row = rect_.top;
    if (has_headings_) {
      s.say(row, rect_.left, std::string(static_cast<std::size_t>(rect_.width()), ' '));
      const auto cols = layout();
      for (std::size_t i = 0; i < cols.size(); ++i) {
        const auto [c, x] = cols[i];
        const int w = std::min(widths_[static_cast<std::size_t>(c)], rect_.right - x + 1);
        s.say(row, x,
              pad_right(spec_.columns[static_cast<std::size_t>(c)].heading,
                        static_cast<std::size_t>(w)));
        if (i + 1 < cols.size()) s.say(row, x + w, spec_.column_separator);
      }
      ++row;
    }
    if (!spec_.heading_separator.empty()) {
      std::string line;
      while (static_cast<int>(line.size()) < rect_.width()) line += spec_.heading_separator;
      line.resize(static_cast<std::size_t>(rect_.width()));
      s.say(row, rect_.left, line);
    }
  }

  int data_top() const { return rect_.top + head_rows_; }

  // Draws every row: the records before the current one up to the highlighted row, then
  // the rows after it. The highlight stays on its row unless that would leave empty rows
  // at the bottom while records before the top are hidden: then it moves down as far as
  // the records before it allow, so a window that can show every record does. Only the
  // records near the current one are read (at most twice the window).
  void paint() {
    draw_headings();
    table::Table& t = table();
    if (empty_) {
      for (int r = 0; r < rows_; ++r) draw_cells(data_top() + r, false, true);
      std::fill(shown_.begin(), shown_.end(), 0);
      row_ = 0;
      return;
    }
    const std::uint32_t current = t.recno();
    int after = 0;
    while (after < rows_ - 1 && step(1)) ++after;
    t.go_to(current);
    int back = 0;
    const int wanted = std::max(row_, rows_ - 1 - after);
    while (back < wanted && step(-1)) ++back;
    row_ = back;
    bool more = true;
    for (int r = 0; r < rows_; ++r) {
      if (r > 0 && more) more = step(1);
      const bool blank = !more;
      shown_[static_cast<std::size_t>(r)] = blank ? 0 : t.recno();
      draw_cells(data_top() + r, r == row_, blank);
    }
    t.go_to(current);
  }

  void redraw_row(bool highlighted) {
    shown_[static_cast<std::size_t>(row_)] = table().recno();
    draw_cells(data_top() + row_, highlighted, false);
  }

  void place_cursor() {
    int x = rect_.left;
    for (const auto& [c, cx] : layout())
      if (c == col_) x = cx;
    rt_.screen().move_to(data_top() + row_, x);
  }

  // A key: moves the browse and returns nothing, or returns the state to report.
  std::optional<BrowseState> move(int k) {
    table::Table& t = table();
    switch (k) {
      case key::kUp:
      case key::kDown:
      case key::kPgUp:
      case key::kPgDn:
      case key::kCtrlPgUp:
      case key::kCtrlPgDn:
        if (empty_) return std::nullopt;
        return move_rows(t, k);
      case key::kLeft:
        return move_column(col_ - 1);
      case key::kRight:
        return move_column(col_ + 1);
      case key::kHome:
        return move_column(layout().empty() ? 0 : layout().front().first);
      case key::kEnd:
        return move_column(layout().empty() ? 0 : layout().back().first);
      case key::kCtrlHome:
        return move_column(0);
      case key::kCtrlEnd:
        return move_column(columns() - 1);
      case key::kCtrlLeft:
        if (left_ > 0) {
          --left_;
          if (!in_view(col_)) col_ = layout().back().first;
          paint();
        }
        return std::nullopt;
      case key::kCtrlRight: {
        const auto cols = layout();
        if (!cols.empty() && cols.back().first < columns() - 1) {
          ++left_;
          if (col_ < left_) col_ = left_;
          paint();
        }
        return std::nullopt;
      }
      default:
        return BrowseState::kKey;
    }
  }

  std::optional<BrowseState> move_column(int c) {
    c = std::clamp(c, 0, std::max(columns() - 1, 0));
    if (c == col_) return std::nullopt;
    col_ = c;
    if (pan_to_column() || empty_) {
      paint();
    } else {
      redraw_row(true);
    }
    return std::nullopt;
  }

  std::optional<BrowseState> move_rows(table::Table& t, int k) {
    const std::uint32_t start = t.recno();
    switch (k) {
      case key::kDown:
        if (!step(1)) return BrowseState::kBottomPassed;
        if (row_ < rows_ - 1) {
          const std::uint32_t now = t.recno();
          t.go_to(start);
          redraw_row(false);
          t.go_to(now);
          ++row_;
          redraw_row(true);
        } else {
          paint();
        }
        return std::nullopt;
      case key::kUp:
        if (!step(-1)) return BrowseState::kTopPassed;
        if (row_ > 0) {
          const std::uint32_t now = t.recno();
          t.go_to(start);
          redraw_row(false);
          t.go_to(now);
          --row_;
          redraw_row(true);
        } else {
          paint();
        }
        return std::nullopt;
      case key::kPgDn: {
        int moved = 0;
        while (moved < rows_ && step(1)) ++moved;
        if (moved == 0) return BrowseState::kBottomPassed;
        if (moved < rows_) row_ = rows_ - 1;  // the last record reached
        paint();
        return std::nullopt;
      }
      case key::kPgUp: {
        int moved = 0;
        while (moved < rows_ && step(-1)) ++moved;
        if (moved == 0) return BrowseState::kTopPassed;
        if (moved < rows_) row_ = 0;  // the first record reached
        paint();
        return std::nullopt;
      }
      case key::kCtrlPgUp:
        go_end(true);
        row_ = 0;
        paint();
        return std::nullopt;
      case key::kCtrlPgDn:
        go_end(false);
        row_ = rows_ - 1;
        paint();
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }

  // Calls the callback and carries out its result, which it returns.
  BrowseResult callback(BrowseState state) {
    place_cursor();
    const std::array<Value, 2> args{Value::number(code(state)), Value::number(col_ + 1)};
    const Value r = spec_.callback(rt_, args);
    // The browse goes on in its own work area, whatever the callback selected.
    if (rt_.tables().selected() != area_) rt_.tables().select(area_);
    const BrowseResult result = browse_result(r);
    if (result == BrowseResult::kStop) return result;
    table::Table& t = table();
    if (result == BrowseResult::kRepaintFromTop) row_ = 0;
    if (result == BrowseResult::kRepaint || result == BrowseResult::kRepaintFromTop || empty_ ||
        !visible(t)) {
      neighbours_.clear();
      settle();
      paint();
    } else {
      redraw_row(true);
    }
    return result;
  }

  Runtime& rt_;
  const BrowseSpec& spec_;
  Rect rect_;
  int area_ = 0;
  bool has_headings_ = false;
  int head_rows_ = 0;
  int rows_ = 1;
  int row_ = 0;
  int col_ = 0;
  int left_ = 0;
  bool empty_ = false;
  std::vector<int> widths_;
  std::vector<std::uint32_t> shown_;
  Neighbours neighbours_;
};

}  // namespace

int browse(Runtime& rt, const BrowseSpec& desc) {
  return Browser(rt, desc).run();
}

}  // namespace vortel::ui
