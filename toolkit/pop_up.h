// The guard every accessory opens over another screen: it keeps what the accessory is
// about to change (the screen image, the colours, the cursor's position and shape, insert
// mode, the selected work area) and the hot keys it takes for itself, and puts all of it
// back when it goes, on every way out, a failure included. A key taken is given back with
// exactly the binding it had, or none.
//
// A failure raised inside an accessory ends only the accessory (Runtime::contain, which
// runs every hot key and the main menu's accessories): the keys, the work area and insert
// mode are put back at once, and the screen underneath when the failure is caught, before
// its message is shown over it. A failure that ends the desk leaves the screen as it is,
// the message on top.
//
// Inside an open accessory, run_action() keeps a failure to the one action it was raised
// in (a print, a save, an add): the accessory stays open, its screen as it was before the
// action, and the failure is shown over it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/runtime.h"

namespace vortel::toolkit {

using runtime::Runtime;

// The screen, its colours and the cursor (position and shape), kept to be put back.
class ScreenKept {
 public:
  explicit ScreenKept(const screen::Screen& s);
  void put_back(screen::Screen& s) const;
  const std::string& image() const { return image_; }

 private:
  int row_, col_;
  screen::ColourSetting colours_;
  std::string image_;
  screen::CursorShape shape_;
};

class PopUp {
 public:
  explicit PopUp(Runtime& rt);
  ~PopUp();
  PopUp(const PopUp&) = delete;
  PopUp& operator=(const PopUp&) = delete;

  // Unbinds `key` while the accessory is open (its own hot key, pressed inside it, does
  // nothing); the binding found is given back on leaving.
  void take_key(int key);

  // What was found, for accessories that paint over it or put it back part by part.
  const std::string& screen_image() const { return screen_.image(); }
  const std::string& colour_text() const { return colour_text_; }

 private:
  Runtime& rt_;
  ScreenKept screen_;
  std::string colour_text_;
  bool insert_;
  int area_;
  int unwinding_;
  std::vector<std::pair<int, std::optional<runtime::OperationRef>>> taken_;
};

// Runs one action of an open accessory; a failure inside it ends only the action, the
// screen put back as it was before it. False when the action failed.
bool run_action(Runtime& rt, const std::function<void()>& action);

// Runs what opens over the main menu without a pop-up guard of its own (Query / Update
// files, Create a File, System Setup, the reminder at the start) as contained as an
// accessory: a failure inside it ends only the choice; the screen with its colours and
// cursor are put back as the choice found them before the failure is shown, then the
// tables it opened in areas that were free are closed and the area it found is selected
// again. A choice that ends normally leaves everything as it left it. False when it failed.
bool run_choice(Runtime& rt, const std::function<void()>& choice);

}  // namespace vortel::toolkit
