#include "toolkit/pop_up.h"

#include <malloc.h>

#include <exception>

namespace vortel::toolkit {
namespace {

// Leaves the screen kept to be put back when a failure unwinds this, and the failure is
// contained; on a normal way out it does nothing.
class PutBackOnFailure {
 public:
  PutBackOnFailure(Runtime& rt, ScreenKept kept)
      : rt_(rt), kept_(std::move(kept)), unwinding_(std::uncaught_exceptions()) {}
  ~PutBackOnFailure() {
    if (std::uncaught_exceptions() <= unwinding_) return;
    try {
      rt_.put_back_when_contained(
          [&s = rt_.screen(), kept = std::move(kept_)] { kept.put_back(s); });
    } catch (...) {
      // No memory to keep it: the screen stays as the failure left it.
    }
  }
  PutBackOnFailure(const PutBackOnFailure&) = delete;
  PutBackOnFailure& operator=(const PutBackOnFailure&) = delete;

 private:
  Runtime& rt_;
  ScreenKept kept_;
  int unwinding_;
};

}  // namespace

ScreenKept::ScreenKept(const screen::Screen& s)
    : row_(s.row()),
      col_(s.col()),
      colours_(s.colours()),
      image_(s.save()),
      shape_(s.cursor_shape()) {}

void ScreenKept::put_back(screen::Screen& s) const {
  s.set_colours(colours_);
  s.restore(image_);
  s.move_to(row_, col_);
  s.set_cursor_shape(shape_);
}

PopUp::PopUp(Runtime& rt)
    : rt_(rt),
      screen_(rt.screen()),
      colour_text_(rt.screen().colour_text()),
      insert_(rt.set().insert),
      area_(rt.tables().selected()),
      unwinding_(std::uncaught_exceptions()) {}

PopUp::~PopUp() {
  // Keys first, latest taken first, so a key taken twice ends with its first binding.
  for (auto it = taken_.rbegin(); it != taken_.rend(); ++it)
    rt_.hot_keys().restore(it->first, it->second);
  try {
    rt_.tables().select(area_);
  } catch (...) {
    // An area that can no longer be selected: the one left selected stays.
  }
  rt_.set().insert = insert_;
  if (std::uncaught_exceptions() <= unwinding_) {
    screen_.put_back(rt_.screen());
  } else {
    try {
      rt_.put_back_when_contained(
          [&s = rt_.screen(), kept = std::move(screen_)] { kept.put_back(s); });
    } catch (...) {
      // No memory to keep it: the screen stays as the failure left it.
    }
  }
  // What the accessory used (a long text's lines, a table's pages) is free by now; the
  // allocator would keep its pages for the process. They go back to the system, so an
  // accessory once opened on large work leaves the desk as small as it was.
  malloc_trim(0);
}

void PopUp::take_key(int key) {
  taken_.emplace_back(key, rt_.hot_keys().unbind(key));
}

bool run_action(Runtime& rt, const std::function<void()>& action) {
  ScreenKept before(rt.screen());
  return rt.contain([&] {
    PutBackOnFailure kept(rt, std::move(before));
    action();
  });
}

bool run_choice(Runtime& rt, const std::function<void()>& choice) {
  table::Workspace& ws = rt.tables();
  const int area = ws.selected();
  std::vector<int> free_areas;
  for (int a = 1; a <= table::Workspace::kAreas; ++a)
    if (ws.area(a) == nullptr) free_areas.push_back(a);
  if (run_action(rt, choice)) return true;
  // What the choice opened in a free area goes with it: left open, it would read as held by
  // another station the next time this desk opens it elsewhere.
  for (const int a : free_areas) {
    if (ws.area(a) == nullptr) continue;
    try {
      ws.close(a);
    } catch (...) {
      // It cannot be written out now either: the next close of every file tries again.
    }
  }
  try {
    ws.select(area);
  } catch (...) {
    // An area that can no longer be selected: the one left selected stays.
  }
  return false;
}

}  // namespace vortel::toolkit
