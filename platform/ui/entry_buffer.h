// The editing of one entry field: the value laid into the positions of its template
// (literals kept in place and passed over), the cursor, the keys that change them, and
// the value read back. The form service runs one for the field being edited and uses the
// same shaping to show the others.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/picture.h"
#include "platform/core/value.h"

namespace vortel::ui {

class EntryBuffer {
 public:
  // `field_width` and `field_decimals` give a number's default shape when the picture has
  // no template (a table field's own; 0 for a variable, whose number shape is used).
  // A date is edited in ten positions, mm/dd/yyyy, and starts as "mm/dd/yy" while those two
  // digits read back as the same date in the window of `shown_epoch` (today's), else with
  // its four digits; the two positions after a two-digit year stay blank.
  EntryBuffer(const Value& initial, std::string_view picture, int field_width = 0,
              int field_decimals = 0, int shown_epoch = kAnyCentury);
  // No window to show a date in: its year shows in two digits.
  static constexpr int kAnyCentury = -1000000;

  enum class KeyResult {
    kHandled,  // the key was the field's (the buffer or the cursor may have changed)
    kFilled,   // a character filled the last position: the cursor leaves the field
    kNotMine,  // a key for the form (or none at all)
    kRefused,  // a character the position does not take: nothing changed
  };
  KeyResult key(int k, bool insert);
  // Ctrl-U: the buffer as it was made.
  void undo();
  // After a refused value: the cursor back at the first position and the next character
  // typed taken as a first key (a number or "@K" field starts afresh), the text kept.
  void restart();

  const std::string& text() const { return text_; }
  int width() const { return static_cast<int>(text_.size()); }
  int cursor() const { return cursor_; }
  // True once a key typed in the field changed it.
  bool changed() const { return changed_; }
  // The columns the field shows in ("@S<n>", else its width) and the first position
  // shown, so that the cursor stays in view.
  int shown_width() const;
  int scroll_offset() const { return offset_; }
  // What the field shows: `shown_width()` characters from the scroll offset, each
  // position up to the last non-blank one as `mask` when masked.
  std::string shown(bool masked = false, char mask = '*') const;

  // The value the buffer holds, of the initial value's type; nothing for a date that is
  // no real date. Character values carry Origin::kData. Until a key changed the field it
  // is the initial value itself, so a field confirmed unedited rewrites nothing. A date
  // typed with a two-digit year is read in the hundred years centred on the date the field
  // held (or on `centre`, when one is given); a field that held no date reads it in the
  // window of `epoch`. A year of four digits is taken as typed; one of one or three digits
  // is no date.
  std::optional<Value> value(int epoch, Date centre = Date()) const;
  ValueType type() const { return type_; }

 private:
  bool editable(int pos) const;
  bool accepts(int pos, unsigned char c) const;
  int first_position() const;
  int last_position() const;
  int next_position(int pos) const;  // -1 when none
  int prev_position(int pos) const;  // -1 when none
  void put_char(int pos, unsigned char c);
  void delete_at(int pos);
  bool insert_at(int pos, unsigned char c);
  void blank_all();
  void number_point();
  void scroll_to_cursor();

  ValueType type_;
  Value initial_;
  std::string mask_;  // one template character per position
  std::string text_;
  std::string original_;
  std::string tail_;  // a character value's part beyond its template, kept as it was
  bool upper_ = false;
  bool clear_first_ = false;
  int scroll_width_ = 0;
  int cursor_ = 0;
  int offset_ = 0;
  bool first_key_ = true;
  bool changed_ = false;
};

}  // namespace vortel::ui
