// The designer of a help box: the user drags its top-left and bottom-right corners, moves
// it, picks its border, types its title and chooses its three colours from a palette of
// the 128 colour pairs, all on the screen over which the help will show, and then sees a
// preview. The layout is stored in the help record once the user is satisfied; there is no
// way out without storing.
//
// Keys are read by the direct poll, so function keys are ordinary keys here; the box
// number and the title are read in entry fields.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"
#include "platform/table/table.h"

namespace vortel::help {

using runtime::Runtime;

// The layout of a help box: corners, border style, title and colour numbers.
struct HelpLayout {
  int top = 0;
  int left = 0;
  int bottom = 20;
  int right = 79;
  std::string title;  // 30 characters
  int box_no = 2;
  int box_colour = 7;
  int title_colour = 112;
  int text_colour = 15;

  // The layout of a new help: the box on rows 0-20, columns 0-79, single border, title
  // "Help Screen", border w/n, title n/w, text w+/n.
  static HelpLayout fresh();
  // The layout stored in the current record of the help table.
  static HelpLayout of(const table::Table& help);
  int mid() const { return left + (right - left) / 2; }
  friend bool operator==(const HelpLayout&, const HelpLayout&) = default;
};

// What the designer works with, from the help call that runs it.
struct DesignContext {
  table::Table& help;      // on the help record, locked by this station
  std::string text;        // MTEXT: the help text
  std::string buffer;      // BUFFER: the whole screen as it was under help
  std::string old_colour;  // OLD_COLOR: the colour before help; instruction boxes use it
};

// The designer (mode "A" a new help from the default layout, "E" the record's layout).
// Returns once the layout is stored and the record unlocked.
void APPEARANCE(Runtime& rt, std::string_view mode, const DesignContext& context);

// Writes the title, trimmed, centred on the box's top border in the title colour, and
// the key line on the bottom border in the current colour. Shared with the help viewer.
void draw_title(Runtime& rt, const HelpLayout& layout, int colour);
void draw_key_line(Runtime& rt, const HelpLayout& layout);

}  // namespace vortel::help
