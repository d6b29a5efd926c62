/*
 * Leads the user through laying out a help box on the screen and writes the result to the help
 * table's current record. APPEARANCE starts from a stored or a fresh HelpLayout and hands a copy
 * to a Designer, whose run() takes the steps in a fixed order: corners, position, border, title,
 * colours, preview. The steps work on one layout, m_, and the first three also pass on a saved
 * piece of screen in buffer2_. A preview turned down starts them again from the layout reached so
 * far. Only an accepted one leads to store(), so the record is untouched until then.
 */
#include "help/designer.h"

#include <algorithm>
#include <string>

#include "help/help_table.h"
#include "platform/core/text.h"
#include "platform/core/value.h"
#include "platform/input/keys.h"
#include "platform/screen/screen.h"
#include "platform/ui/form.h"
#include "platform/ui/memo_editor.h"
#include "toolkit/dialogs.h"
#include "toolkit/native.h"

namespace vortel::help {
namespace {

constexpr std::string_view kKeyLine = "PgDn  PgUp   Alt-P print  Esc exit";
// Half the 34 characters of kKeyLine, which centres the line on the box: with the middle at column
// 40 it fills columns 23 to 56. The two constants have to change together.
constexpr int kKeyLineOffset = 17;
constexpr int kTitleWidth = 30;
constexpr std::string_view kFreshTitle = "Help Screen";

// Box limits of the dragging steps.
constexpr int kMinRowSpan = 4;   // five rows
constexpr int kMinColSpan = 11;  // twelve columns
constexpr int kMaxTop = 20;
constexpr int kMaxLeft = 70;
// For a box that starts at row 0 this is stricter than kMinRowSpan: the bottom stops at 6, not at
// 4.
constexpr int kMinBottom = 6;
constexpr int kMinRight = 11;
constexpr int kLastRow = screen::kRows - 1;
constexpr int kLastColumn = screen::kColumns - 1;

// The palette: eight backgrounds by sixteen foregrounds, three columns a swatch.
constexpr int kPaletteLeft = 16;
// Sixteen swatches of three columns take 48 columns, 16 to 63. The diamond stands in the middle of
// a swatch, so its columns run from 17 to 17 + 15 * 3 = 62.
constexpr int kPaletteRight = 63;
constexpr int kPaletteImageRight = 65;  // with its shadow
constexpr int kPaletteRows = 8;
constexpr int kSwatchWidth = 3;
constexpr int kLastMarkerColumn = 62;
constexpr int kFirstMarkerColumn = 17;
constexpr char kDiamond = '\x04';
constexpr int kBorderless = 6;

std::string single_box_blank_fill() {
  // The ninth character of a box string is its fill; the blank clears what lies under an
  // instruction box.
  return std::string(screen::kSingleFrame) + " ";
}

// Everything a designer run works on.
class Designer {
 public:
  // The layout is copied, but the context is held by reference and must outlive the designer.
  Designer(Runtime& rt, const DesignContext& context, HelpLayout layout)
      : rt_(rt), s_(rt.screen()), context_(context), m_(layout) {}

  void run() {
    for (;;) {
      top_left_corner();
      bottom_right_corner();
      move_box();
      border_style();
      title();
      colours();
      if (preview()) break;
    }
    store();
  }

 private:
  void instruction_colour() { s_.set_colours(context_.old_colour); }
  void restore_buffer() { s_.restore(context_.buffer); }

  // The border in the box colour with a blank fill, then the text inside, display only.
  void draw_box() {
    // The box comes before the text, because its blank fill would wipe the text out.
    s_.set_colours(GETCOLOR(rt_, m_.box_colour));
    s_.box(m_.top, m_.left, m_.bottom, m_.right, toolkit::BOXTYPE(rt_, m_.box_no));
    draw_text(m_.text_colour);
  }

  void draw_text(int colour) {
    s_.set_colours(GETCOLOR(rt_, colour));
    ui::MemoSpec desc;
    // One cell inside the border on each side, so a box of 5 rows by 12 columns shows 3 rows of 10
    // columns.
    desc.window = {m_.top + 1, m_.left + 1, m_.bottom - 1, m_.right - 1};
    desc.editable = false;
    ui::edit_memo(rt_, context_.text, desc);
  }

  // The border alone, no fill, in the colour given.
  void draw_border(int colour) {
    s_.set_colours(GETCOLOR(rt_, colour));
    // Keeping the eight frame characters and dropping the fill leaves the text already in the box
    // alone.
    s_.box(m_.top, m_.left, m_.bottom, m_.right, toolkit::BOXTYPE(rt_, m_.box_no).substr(0, 8));
  }

  // An instruction box in the caller's colour, two lines in it.
  void instructions(int left, int right, int row1_col, std::string_view line1) {
    instruction_colour();
    s_.box(21, left, 24, right, single_box_blank_fill());
    s_.say(22, row1_col, line1);
    s_.say(23, 27, "Press Enter when finished");
  }

  int key() { return rt_.inkey(std::nullopt); }

  // Step 1: the top-left corner.
  void top_left_corner() {
    // Wider than this step's own instruction box (columns 13 to 66), because step 2 draws one over
    // columns 11 to 68 and relies on this same piece.
    buffer2_ = s_.save(21, 11, 24, 68);
    instructions(13, 66, 15, "Use arrow keys to drag top left corner of help box");
    drag([this](int k) {
      switch (k) {
        case key::kDown:
          // With the bottom at 12 the top stops at 8, which leaves rows 8 to 12. Down makes the
          // box smaller, so the background is put back before the redraw, or the old top edge
          // would stay visible. Up needs no such step, as the larger box covers the old one.
          if (m_.top >= kMaxTop || m_.top >= m_.bottom - kMinRowSpan) return false;
          restore_buffer();
          ++m_.top;
          return true;
        case key::kUp:
          if (m_.top <= 0) return false;
          --m_.top;
          return true;
        case key::kRight:
          if (m_.left >= kMaxLeft || m_.left >= m_.right - kMinColSpan) return false;
          restore_buffer();
          ++m_.left;
          return true;
        case key::kLeft:
          if (m_.left <= 0) return false;
          restore_buffer();
          --m_.left;
          return true;
        case key::kHome:
          m_.top = 0;
          m_.left = 0;
          return true;
        default:
          return false;
      }
    });
  }

  // Step 2: the bottom-right corner; its first key puts back the same piece as step 1.
  void bottom_right_corner() {
    instructions(11, 68, 13, "Use arrow keys to drag bottom right corner of help box");
    drag([this](int k) {
      switch (k) {
        case key::kDown:
          if (m_.bottom >= kLastRow) return false;
          ++m_.bottom;
          return true;
        case key::kUp:
          // The bottom stops at row 6 or four rows below the top, whichever is further down: at 6
          // for a top of 0, at 14 for a top of 10.
          if (m_.bottom <= kMinBottom || m_.bottom <= m_.top + kMinRowSpan) return false;
          restore_buffer();
          --m_.bottom;
          return true;
        case key::kRight:
          if (m_.right >= kLastColumn) return false;
          ++m_.right;
          return true;
        case key::kLeft:
          if (m_.right <= kMinRight || m_.right <= m_.left + kMinColSpan) return false;
          restore_buffer();
          --m_.right;
          return true;
        case key::kEnd:
          m_.right = kLastColumn;
          m_.bottom = kLastRow;
          return true;
        default:
          return false;
      }
    });
  }

  // Reads keys until Enter; the first key takes the instructions away. A key that acts
  // redraws the box.
  template <class Act>
  void drag(Act act) {
    bool first = true;
    for (;;) {
      const int k = key();
      if (first) {
        // Done before Enter is tested and before act() runs: the instructions go even when the
        // first key ends the step, and a redrawn box lands on top of the restored piece. buffer2_
        // must still hold exactly this rectangle.
        s_.restore(21, 11, 24, 68, buffer2_);
        first = false;
      }
      if (k == key::kEnter) return;
      if (act(k)) draw_box();
    }
  }

  // Step 3: the whole box moved, its size kept.
  void move_box() {
    instruction_colour();
    s_.box(21, 14, 24, 65, single_box_blank_fill());
    s_.say(22, 16, "Use arrow keys to drag box to desired location");
    s_.say(23, 27, "Press Enter when finished");
    bool first = true;
    // Spans, one less than the count of rows or columns. A box on rows 5 to 14 has height 9, so
    // with a last row of 24 End puts its top at 15.
    const int height = m_.bottom - m_.top;
    const int width = m_.right - m_.left;
    for (;;) {
      const int k = key();
      if (first) {
        s_.restore(21, 11, 24, 68, buffer2_);
        // From here on buffer2_ holds the box itself, border and contents, which each move pastes
        // at its new place. It is taken after the instructions are gone, so that they are not
        // copied along.
        buffer2_ = s_.save(m_.top, m_.left, m_.bottom, m_.right);
        first = false;
      }
      int top = m_.top, left = m_.left;
      switch (k) {
        case key::kEnter:
          return;
        case key::kHome:
          top = 0;
          left = 0;
          break;
        case key::kPgUp:
          top = 0;
          break;
        case key::kEnd:
          top = kLastRow - height;
          left = kLastColumn - width;
          break;
        case key::kPgDn:
          top = kLastRow - height;
          break;
        case key::kUp:
          if (top > 0) --top;
          break;
        case key::kDown:
          if (top + height < kLastRow) ++top;
          break;
        case key::kLeft:
          if (left > 0) --left;
          break;
        case key::kRight:
          if (left + width < kLastColumn) ++left;
          break;
        default:
          continue;
      }
      m_.top = top;
      m_.left = left;
      m_.bottom = top + height;
      m_.right = left + width;
      // Putting the whole background back removes the box from its old place before the image is
      // pasted at the new one.
      restore_buffer();
      s_.restore(m_.top, m_.left, m_.bottom, m_.right, buffer2_);
    }
  }

  // Step 4: six samples and the box number.
  void border_style() {
    buffer2_ = s_.save(19, 1, 24, 79);
    instruction_colour();
    for (int k = 1; k <= 6; ++k) {
      // Each sample is 11 columns wide with one column between: number 1 takes columns 4 to 14,
      // number 2 takes 16 to 26, number 6 takes 64 to 74.
      const int left = (k - 1) * 12 + 4;
      s_.box(19, left, 21, left + 10, toolkit::BOXTYPE(rt_, k));
      s_.say(20, left + 5, std::to_string(k));
    }
    s_.box(22, 24, 24, 54, single_box_blank_fill());
    constexpr std::string_view kPrompt = "Enter desired box number: ";
    s_.say(23, 26, kPrompt);
    toolkit::NEWCURS(rt_, 0, 7);
    Value box_no = Value::number(m_.box_no);
    ui::read_field(rt_, ui::FieldSpec(23, 26 + static_cast<int>(kPrompt.size()),
                                      ui::Target::value("MBOXNO", box_no), "#")
                            .with_range(1, 6));
    // Holds the number to the six known styles whatever the field gives back; a 0 becomes 1.
    m_.box_no = std::clamp(static_cast<int>(box_no.as_double()), 1, kBorderless);
    s_.restore(19, 1, 24, 79, buffer2_);
    // This also clears the old title from the top row, so that title() can write a shorter one
    // without leftovers.
    draw_border(m_.box_colour);
  }

  // Step 5: the title.
  void title() {
    const std::string under = s_.save(22, 10, 24, 69);
    instruction_colour();
    s_.box(22, 10, 24, 69, single_box_blank_fill());
    constexpr std::string_view kPrompt = "Enter help screen title: ";
    s_.say(23, 12, kPrompt);
    Value title = Value::character(pad_right(m_.title, kTitleWidth));
    ui::read_field(rt_, ui::FieldSpec(23, 12 + static_cast<int>(kPrompt.size()),
                                      ui::Target::value("MTITLE", title)));
    m_.title = pad_right(title.text(), kTitleWidth);
    toolkit::hide_cursor(rt_);
    s_.restore(22, 10, 24, 69, under);
    draw_title(rt_, m_, m_.title_colour);
  }

  // Step 6: the palette, drawn on the first pass and put back from its image later, and
  // the three colours chosen on it.
  void colours() {
    // The palette keeps clear of the box's top row, where the title is. A top of 9 or more puts it
    // on rows 0 to 7 with its shadow on row 8; otherwise it starts at row 14. The box may have
    // moved since the last pass, so this is worked out each time.
    palette_top_ = m_.top > 8 ? 0 : 14;
    if (palette_.empty()) {
      s_.set_colours("W/N");
      toolkit::EXBOX(rt_, palette_top_, kPaletteLeft, palette_top_ + kPaletteRows - 1,
                     kPaletteRight, kBorderless, 0, " ", true);
      for (int b = 0; b < kPaletteRows; ++b)
        for (int f = 0; f < 16; ++f) {
          const std::string swatch = {' ', kDiamond, ' '};
          s_.say_attr(palette_top_ + b, kPaletteLeft + kSwatchWidth * f, swatch,
                      static_cast<screen::Attribute>(f + 16 * b));
        }
      // Taken before a marker is drawn, and one row and two columns larger than the palette to
      // include the shadow. Its size is fixed, so a later pass can put it back at either position.
      palette_ =
          s_.save(palette_top_, kPaletteLeft, palette_top_ + kPaletteRows, kPaletteImageRight);
    } else {
      put_palette();
    }
    m_.box_colour = WHATCOLOR(1, "box", m_.box_colour);
    m_.title_colour = WHATCOLOR(2, "title", m_.title_colour);
    m_.text_colour = WHATCOLOR(3, "text", m_.text_colour);
  }

  void put_palette() {
    s_.restore(palette_top_, kPaletteLeft, palette_top_ + kPaletteRows, kPaletteImageRight,
               palette_);
  }

  // Chooses a colour for item 1 (border), 2 (title) or 3 (text), starting from `n`.
  int WHATCOLOR(int item, std::string_view word, int n) {
    // A stored colour may lie outside the palette, so it is clamped before the marker's place is
    // derived from it. Colour 30 gives 30 / 16 = 1, the second row, and 30 % 16 = 14, column 17 +
    // 42 = 59. In the loop n and the marker must move together: a row is worth 16, a swatch 1, and
    // the edges do not wrap round.
    n = std::clamp(n, 0, 127);
    int row = palette_top_ + n / 16;
    int col = kFirstMarkerColumn + kSwatchWidth * (n % 16);
    buffer2_ = s_.save(22, 6, 24, 73);
    instruction_colour();
    s_.box(22, 6, 24, 73, single_box_blank_fill());
    s_.say(23, 8,
           toolkit::STRPAD(rt_,
                           "Use arrow keys to change " + std::string(word) + " color " +
                               "- press Enter when finished",
                           64));
    bool first = true;
    for (;;) {
      s_.set_colours("*" + GETCOLOR(rt_, n));
      s_.say(row, col, std::string(1, kDiamond));
      const int k = key();
      if (first) {
        s_.restore(22, 6, 24, 73, buffer2_);
        first = false;
      }
      bool last = false;
      switch (k) {
        case key::kDown:
          if (row < palette_top_ + kPaletteRows - 1) ++row, n += 16;
          break;
        case key::kUp:
          if (row > palette_top_) --row, n -= 16;
          break;
        case key::kRight:
          if (col < kLastMarkerColumn) col += kSwatchWidth, ++n;
          break;
        case key::kLeft:
          if (col > kFirstMarkerColumn) col -= kSwatchWidth, --n;
          break;
        case key::kEnter:
          // A flag instead of a return, so that the palette is put back once more and the marker
          // is gone before the next item is chosen.
          last = true;
          break;
        default:
          break;
      }
      switch (item) {
        case 1:
          draw_border(n);
          // The new border has just overwritten the title in the top row.
          draw_title(rt_, m_, m_.title_colour);
          break;
        case 2:
          draw_title(rt_, m_, n);
          break;
        default:
          draw_text(n);
          break;
      }
      // Brings the palette back over whatever the redraw laid on it and removes the marker from
      // its old swatch.
      put_palette();
      if (last) return n;
    }
  }

  // Step 7: the help as it will show; true when the user is satisfied.
  bool preview() {
    restore_buffer();
    s_.set_colours(GETCOLOR(rt_, m_.box_colour));
    toolkit::EXBOX(rt_, m_.top, m_.left, m_.bottom, m_.right, m_.box_no, 0, std::nullopt, false);
    // Sets no colour of its own, so it has to come before draw_title() changes the box colour.
    draw_key_line(rt_, m_);
    draw_title(rt_, m_, m_.title_colour);
    draw_text(m_.text_colour);
    return toolkit::YES_NO(rt_, "Is this satisfactory");
  }

  // Step 8: the layout into the record, under its lock.
  void store() {
    // The fields go to the record the table stands on; nothing here moves to another, so the
    // caller must have chosen it. The lock is tried again after each short pause, without a limit.
    table::Table& t = context_.help;
    while (!t.rlock()) rt_.pause(0.1);
    rt_.guarded([&] {
      put("TOPROW", Value::number(m_.top));
      put("BOTROW", Value::number(m_.bottom));
      put("LT_COL", Value::number(m_.left));
      put("RT_COL", Value::number(m_.right));
      put("TITLE", Value::character(m_.title));
      put("BOXCOLOR", Value::number(m_.box_colour));
      put("TITCOLOR", Value::number(m_.title_colour));
      put("TXTCOLOR", Value::number(m_.text_colour));
      put("BOXNO", Value::number(m_.box_no));
      // Committed while the record is still locked, so the layout is written out before another
      // user can take the lock.
      t.commit();
    });
    t.unlock();
  }

  void put(std::string_view field, const Value& value) {
    Status stored = context_.help.put(field, value);
    if (!stored.ok()) rt_.fail(stored.error().describe());
  }

  Runtime& rt_;
  screen::Screen& s_;
  const DesignContext& context_;
  HelpLayout m_;
  std::string buffer2_;
  std::string palette_;
  int palette_top_ = 0;
};

// A corner, colour or box number as stored: another program's table may hold any number
// there, held to a range where the arithmetic on corners cannot overflow.
int number_of(const table::Table& t, std::string_view field) {
  const Value v = t.get(field);
  // A value that is not a number counts as 0.
  return v.is_number() ? whole_within(v.as_double(), 1 << 16) : 0;
}

}  // namespace

HelpLayout HelpLayout::fresh() {
  HelpLayout layout;
  layout.title = pad_right(kFreshTitle, kTitleWidth);
  return layout;
}

HelpLayout HelpLayout::of(const table::Table& help) {
  HelpLayout layout;
  layout.top = number_of(help, "TOPROW");
  layout.bottom = number_of(help, "BOTROW");
  layout.left = number_of(help, "LT_COL");
  layout.right = number_of(help, "RT_COL");
  const Value title = help.get("TITLE");
  layout.title = pad_right(title.is_character() ? title.text() : std::string(), kTitleWidth);
  layout.box_no = number_of(help, "BOXNO");
  layout.box_colour = number_of(help, "BOXCOLOR");
  layout.title_colour = number_of(help, "TITCOLOR");
  layout.text_colour = number_of(help, "TXTCOLOR");
  return layout;
}

void draw_title(Runtime& rt, const HelpLayout& layout, int colour) {
  // Trailing blanks are dropped first, or the padding to 30 characters would pull the title to the
  // left. A title of 11 characters starts 5 columns left of the middle.
  const std::string_view title = trim_right(layout.title);
  rt.screen().set_colours(GETCOLOR(rt, colour));
  rt.screen().say(layout.top, layout.mid() - static_cast<int>(title.size()) / 2, title);
}

void draw_key_line(Runtime& rt, const HelpLayout& layout) {
  rt.screen().say(layout.bottom, layout.mid() - kKeyLineOffset, kKeyLine);
}

void APPEARANCE(Runtime& rt, std::string_view mode, const DesignContext& context) {
  runtime::Operation op(rt, "APPEARANCE");
  // "E" in either case edits the stored layout; any other mode starts afresh, and the result
  // replaces what the record held.
  HelpLayout layout = upper(mode) == "E" ? HelpLayout::of(context.help) : HelpLayout::fresh();
  Designer(rt, context, layout).run();
}

}  // namespace vortel::help
