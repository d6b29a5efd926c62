// Entry forms: fields queued at screen positions and then read in order. Each field edits
// a target (a run-time variable by name, a field of the current record of the selected
// table, or a value owned by the calling C++ code) through a picture, with an optional
// VALID condition and RANGE.
//
// Showing. Queued fields not being edited show their values through the picture in the
// unselected colour (the fifth pair of the colour setting, which is the enhanced colour
// unless the setting names one); the field being edited shows in the enhanced colour. A
// character field is as wide as its template, else as its value; "@S<n>" shows it in n
// columns, scrolling. A number without a template shows in its default width (a table
// field's own width and decimals).
//
// Keys. Characters are typed over or inserted by the program-wide insert mode, which Ins
// toggles; Left and Right (passing over a template's literals), Home and End, Ctrl-Left
// and Ctrl-Right by word, Backspace and Del close up the field, Ctrl-Y blanks it from the
// cursor to its end, Ctrl-U puts back what the field held when the cursor came to it.
// Enter and Down go to the next field, Up to the previous one; filling a field's last
// position goes on to the next field. Enter or a filled position past the last field,
// PgDn, PgUp and Ctrl-W end the read; Esc ends it leaving the field being edited as it was.
// "@K" clears the field at the first character typed, and so does every number field.
// Number fields take digits, blanks, a sign and the point (which moves the digits typed so
// far in front of it); a date field takes mm/dd/yy.
//
// Checks, when the cursor leaves a field by any key but Esc, in this order: a date that
// is no real date is refused with "Invalid date"; a number outside its RANGE, once the user
// has typed in the field, with "Range: lo - hi"; then the value is stored and the VALID
// text evaluated (it sees the stored value: a variable or field by its name); false keeps
// the cursor in the field with the field's refusal text, as does a value the table refuses
// to store (its reason shown like the messages). A character the position does not take
// is refused too. Every refusal rings the bell and stands on the field's message row (row
// 0 unless it names another) from column 0 until the next key, whether or not the
// scoreboard is on; "Ins" stands at row 0, column 60 while insert mode and the scoreboard
// are on.
//
// A field the user leaves without changing it stores nothing: the target keeps its value
// as it was, to the byte. A date is typed as mm/dd/yy or mm/dd/yyyy (the field has ten
// positions); a two-digit year is read in the hundred years centred on the date the field
// held, or on the field's `century_of` date, and in a field that held no date in the
// window of SET EPOCH (around today). A date whose century its two digits would hide in
// that window shows its four.
//
// Every wait is the run-time's hot-key-aware wait with the name of the field being read.
// A hot key that calls Runtime::request_clear_gets() ends the read at its next key without
// storing the field being edited. Character values typed into a field carry Origin::kData.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "platform/runtime/runtime.h"

namespace vortel::ui {

// What a field edits.
class Target {
 public:
  enum class Kind { kVariable, kField, kValue };

  Target() = default;  // no target yet: a field must be given one before it is read

  // A run-time variable by name; it must exist when the read starts.
  static Target variable(std::string name);
  // A field of the current record of the table in the selected area, stored with
  // Table::put.
  static Target field(std::string name);
  // A value owned by the caller, which must outlive the read; `name` is what a hot key
  // is told is being read.
  static Target value(std::string name, Value& value);

  Kind kind() const { return kind_; }
  // The name as a hot key and the scoreboard see it.
  const std::string& name() const { return name_; }

  Value get(runtime::Runtime& rt) const;
  // Stores the value. A table that refuses it (a number too wide for the field, the end
  // of the table) gives the reason and nothing changes; otherwise the result is empty.
  std::string set(runtime::Runtime& rt, Value value) const;
  // Width and decimals of a numeric table field (0 and 0 for any other target).
  std::pair<int, int> field_shape(runtime::Runtime& rt) const;

 private:
  Target(Kind kind, std::string name, Value* value)
      : kind_(kind), name_(std::move(name)), value_(value) {}
  Kind kind_ = Kind::kVariable;
  std::string name_;
  Value* value_ = nullptr;
};

struct Range {
  double low = 0;
  double high = 0;
};

// One queued field:
//     form.add(FieldSpec(10, 10, Target::field("FIELD_NAME"),
//     "@!").with_valid("checknm(field_name)"));
struct FieldSpec {
  FieldSpec() = default;
  FieldSpec(int row, int col, Target target, std::string picture = {})
      : row(row), col(col), target(std::move(target)), picture(std::move(picture)) {}

  FieldSpec& with_valid(std::string text) {
    valid = std::move(text);
    return *this;
  }
  FieldSpec& with_range(double low, double high) {
    range = Range{low, high};
    return *this;
  }
  FieldSpec& with_mask(char c = '*') {
    masked = true;
    mask_char = c;
    return *this;
  }
  FieldSpec& with_check(std::function<bool(runtime::Runtime&, const Value&)> fn) {
    check = std::move(fn);
    return *this;
  }
  FieldSpec& with_refusal(std::string text) {
    refusal = std::move(text);
    return *this;
  }
  FieldSpec& with_century_of(Date d) {
    century_of = d;
    return *this;
  }
  FieldSpec& with_confirm() {
    confirm = true;
    return *this;
  }
  FieldSpec& with_message_row(int r) {
    message_row = r;
    return *this;
  }

  int row = 0;
  int col = 0;
  Target target;
  std::string picture;         // "@!", "XXXX-XXX-XXXX", "@KS78", "99", "Y", "@D"; may be empty
  std::string valid;           // VALID expression text; empty for none
  std::optional<Range> range;  // RANGE for numbers
  bool masked = false;         // each character shows as `mask_char` (password entry)
  char mask_char = '*';
  // A check written in C++, run after `valid` with the stored value; false keeps the
  // cursor in the field.
  std::function<bool(runtime::Runtime&, const Value&)> check;
  // Why `valid` or `check` refused, and a refused character; a date field says "Invalid
  // date" when it has none of its own.
  std::string refusal;
  // The date whose hundred years a two-digit year is read in; none: the date the field held.
  Date century_of;
  int message_row = 0;
  // The field is left only by a key (Enter, Ctrl-W ...), not by filling its last position.
  bool confirm = false;
};

// How a read ended.
enum class ReadEnd {
  kEscape,    // Esc: the field being edited is left as it was
  kSave,      // Ctrl-W
  kPageDown,  // PgDn
  kPageUp,    // PgUp
  kPastLast,  // Enter, Down or a filled position on the last field
  kCleared,   // the pending fields were ended from a hot key
  kNoFields,  // nothing was queued
};

struct ReadOutcome {
  ReadEnd end = ReadEnd::kNoFields;
  bool updated = false;  // some target was given a new value
};

class Form {
 public:
  explicit Form(runtime::Runtime& rt) : rt_(rt) {}

  // Queues a field (the GET); it shows at once.
  void add(FieldSpec desc);
  // Shows every queued field in the unselected colour.
  void show();
  // Reads the queued fields in order (READ). The fields stay queued, so the same form can
  // be read again; values are taken afresh from the targets at each read. The last key
  // (Runtime::last_key) is the key that ended the read.
  ReadOutcome read();
  // Drops the queued fields (CLEAR GETS).
  void clear() { fields_.clear(); }
  std::size_t size() const { return fields_.size(); }

 private:
  runtime::Runtime& rt_;
  std::vector<FieldSpec> fields_;
};

// A form of one field read at once: the entry of a single value (a prompt's answer).
ReadOutcome read_field(runtime::Runtime& rt, FieldSpec desc);

// The value as it stands in the field being edited, while a form waits for a key in it
// and that field edits the target `name` (any case); nothing otherwise, and nothing for a
// date that is no real date. A hot key that works on the entry under way reads the text
// typed so far here: it reaches the target only when the cursor leaves the field.
std::optional<Value> pending_entry(runtime::Runtime& rt, std::string_view name);

}  // namespace vortel::ui
