#include "toolkit/pop_up.h"

#include <exception>

namespace vortel::toolkit {

PopUp::PopUp(Runtime& rt)
    : rt_(rt),
      row_(rt.screen().row()),
      col_(rt.screen().col()),
      colours_(rt.screen().colours()),
      colour_text_(rt.screen().colour_text()),
      image_(rt.screen().save()),
      shape_(rt.screen().cursor_shape()),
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
  auto put_back = [&s = rt_.screen(), colours = colours_, image = std::move(image_), row = row_,
                   col = col_, shape = shape_] {
    s.set_colours(colours);
    s.restore(image);
    s.move_to(row, col);
    s.set_cursor_shape(shape);
  };
  if (std::uncaught_exceptions() <= unwinding_) {
    put_back();
    return;
  }
  try {
    rt_.put_back_when_contained(std::move(put_back));
  } catch (...) {
    // No memory to keep it: the screen stays as the failure left it.
  }
}

void PopUp::take_key(int key) {
  taken_.emplace_back(key, rt_.hot_keys().unbind(key));
}

}  // namespace vortel::toolkit
