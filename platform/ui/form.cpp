/*
 * Draws queued fields, lets the user edit them one after another, and stores what passes the
 * checks. For each visit Form::read fetches the target's value, builds an EntryBuffer from it and
 * loops on keys: some are handled by the form, the others go to the buffer. A key that leaves the
 * field runs the date, range, store and VALID steps in that order, and a refusal at one of them
 * restarts the same buffer. While a form waits for a key, its field is on a stack kept with the
 * Runtime, where pending_entry finds it.
 */
#include "platform/ui/form.h"

#include <cmath>

#include "platform/core/text.h"
#include "platform/input/keys.h"
#include "platform/ui/entry_buffer.h"
#include "platform/ui/scoreboard.h"

namespace vortel::ui {
namespace {

using runtime::Runtime;

std::string range_number(double v) {
  // The size limit keeps the cast within long long and sends infinite bounds to the other branch.
  // A bound of 10 prints as 10; a fractional one goes through two decimals.
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  return std::string(trim(to_text(Number::computed(v, 2))));
}

bool same_value(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  // Compared as plain doubles, so a difference in width or decimals alone does not cause a store.
  if (a.is_number()) return a.as_double() == b.as_double();
  return a == b;
}

constexpr std::string_view kInvalidDate = "Invalid date";

// Drawing and editing both build their buffer here, so a field looks the same in either state. A
// shape of 0 and 0 makes the buffer use the number's own width.
EntryBuffer buffer_for(Runtime& rt, const FieldSpec& f, const Value& v) {
  const auto [width, decimals] = f.target.field_shape(rt);
  return EntryBuffer(v, f.picture, width, decimals, rt.set().expr.epoch);
}

std::string refusal_of(const FieldSpec& f, const EntryBuffer& b) {
  if (!f.refusal.empty() || b.type() != ValueType::kDate) return f.refusal;
  return std::string(kInvalidDate);
}

void draw(Runtime& rt, const FieldSpec& f, const EntryBuffer& b, screen::Slot slot) {
  rt.screen().say(f.row, f.col, b.shown(f.masked, f.mask_char), slot);
}

void place_cursor(Runtime& rt, const FieldSpec& f, const EntryBuffer& b) {
  // The scroll offset is taken off because the cursor counts from the start of the text: column
  // 10, cursor 12 and offset 3 give screen column 19.
  rt.screen().move_to(f.row, f.col + b.cursor() - b.scroll_offset());
}

// The fields being edited by the forms waiting for a key, innermost last.
struct PendingEntry {
  const FieldSpec* field;
  const EntryBuffer* buffer;
};
struct PendingEntries {
  // A stack, because a hot key pressed during the wait may run a form of its own. The entries
  // point at objects owned by the waiting read and hold good only while it waits.
  std::vector<PendingEntry> open;
};

// Marks the field being edited while the form waits for its next key.
class Waiting {
 public:
  Waiting(Runtime& rt, const FieldSpec& f, const EntryBuffer& b)
      : open_(rt.module_state<PendingEntries>().open) {
    open_.push_back({&f, &b});
  }
  // Runs on an exception out of the wait as well, so no entry is left pointing at a buffer that is
  // gone.
  ~Waiting() { open_.pop_back(); }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  std::vector<PendingEntry>& open_;
};

}  // namespace

std::optional<Value> pending_entry(Runtime& rt, std::string_view name) {
  const auto& open = rt.module_state<PendingEntries>().open;
  // Only the innermost waiting field is considered. The name is raised to upper case because the
  // Target factories store theirs that way.
  if (open.empty() || open.back().field->target.name() != upper(name)) return std::nullopt;
  return open.back().buffer->value(rt.set().expr.epoch, open.back().field->century_of);
}

// --- Targets ---------------------------------------------------------------------------

Target Target::variable(std::string name) {
  return Target(Kind::kVariable, upper(name), nullptr);
}
Target Target::field(std::string name) {
  return Target(Kind::kField, upper(name), nullptr);
}
Target Target::value(std::string name, Value& value) {
  return Target(Kind::kValue, upper(name), &value);
}

Value Target::get(Runtime& rt) const {
  switch (kind_) {
    case Kind::kVariable: {
      const Value* v = rt.vars().find(name_);
      // The dereference that follows relies on fail() not returning.
      if (v == nullptr) rt.fail("Variable does not exist: " + name_);
      return *v;
    }
    case Kind::kField: {
      // The table and the field's index are looked up on every call, so the target follows
      // whichever table is selected at that moment.
      table::Table& t = rt.current_table();
      const int i = t.field_index(name_);
      if (i < 0) rt.fail("Field does not exist: " + name_);
      return t.get(i);
    }
    case Kind::kValue:
      if (value_ == nullptr) rt.fail("No target for " + name_);
      return *value_;
  }
  return {};
}

std::string Target::set(Runtime& rt, Value value) const {
  switch (kind_) {
    case Kind::kVariable:
      rt.vars().assign(name_, std::move(value));
      return {};
    case Kind::kField: {
      table::Table& t = rt.current_table();
      const int i = t.field_index(name_);
      if (i < 0) rt.fail("Field does not exist: " + name_);
      Status stored = Status();
      rt.guarded([&] { stored = t.put(i, value); });
      // A refusal by the table comes back as text for the message row, while an unknown field name
      // is a run-time failure.
      if (!stored.ok()) return stored.error().describe();
      return {};
    }
    case Kind::kValue:
      if (value_ != nullptr) *value_ = std::move(value);
      return {};
  }
  return {};
}

std::pair<int, int> Target::field_shape(Runtime& rt) const {
  if (kind_ != Kind::kField) return {0, 0};
  table::Table& t = rt.current_table();
  const int i = t.field_index(name_);
  if (i < 0) return {0, 0};
  const table::Field& f = t.fields()[static_cast<std::size_t>(i)];
  if (f.type != 'N') return {0, 0};
  return {f.length, f.decimals};
}

// --- Form ------------------------------------------------------------------------------

void Form::add(FieldSpec desc) {
  fields_.push_back(std::move(desc));
  const FieldSpec& f = fields_.back();
  // Drawing reads the target, so a variable or field that does not exist fails here, before any
  // read.
  draw(rt_, f, buffer_for(rt_, f, f.target.get(rt_)), screen::Slot::kUnselected);
}

void Form::show() {
  for (const FieldSpec& f : fields_)
    draw(rt_, f, buffer_for(rt_, f, f.target.get(rt_)), screen::Slot::kUnselected);
}

ReadOutcome Form::read() {
  ReadOutcome out;
  if (fields_.empty()) return out;
  // A request to end the pending fields made before this read belongs to a read further
  // out (a hot key's own form runs inside it): keep it for that one.
  const bool outer_request = rt_.take_clear_gets();
  Scoreboard board(rt_);
  show();

  std::size_t i = 0;
  bool done = false;
  while (!done) {
    // This reference points into fields_, so nothing may add to or clear this form while the visit
    // lasts.
    const FieldSpec& f = fields_[i];
    const Value original = f.target.get(rt_);
    EntryBuffer buffer = buffer_for(rt_, f, original);
    board.set_message_row(f.message_row);
    bool stored = false;        // this visit stored a value (a VALID then refused it)
    if (buffer.width() == 0) {  // nothing to edit: pass over the field
      if (i + 1 < fields_.size()) {
        ++i;
        continue;
      }
      out.end = ReadEnd::kPastLast;
      break;
    }
    for (;;) {
      draw(rt_, f, buffer, screen::Slot::kEnhanced);
      board.show_insert();
      place_cursor(rt_, f, buffer);
      int k;
      {
        // The entry is open just for the wait, so this form's field is not reported as pending
        // while its checks run.
        Waiting waiting(rt_, f, buffer);
        k = rt_.wait_key(f.target.name());
      }
      board.clear_message();
      // Looked at before the key itself, so the key that came back with the request is dropped and
      // not typed into the field.
      if (rt_.take_clear_gets()) {
        if (stored) (void)f.target.set(rt_, original);
        out.end = ReadEnd::kCleared;
        done = true;
        break;
      }
      if (k == key::kEsc) {
        // An earlier pass may have stored a value that VALID then refused; this puts back what the
        // target held when the visit began.
        if (stored) (void)f.target.set(rt_, original);
        out.end = ReadEnd::kEscape;
        done = true;
        break;
      }
      // Handled here and not by the buffer, so pressing Ins before typing does not use up the
      // buffer's first key.
      if (k == key::kIns) {
        rt_.set().insert = !rt_.set().insert;
        continue;
      }
      int move = 0;  // +1 next field, -1 previous, 2 end of the read
      ReadEnd end = ReadEnd::kPastLast;
      switch (k) {
        case key::kEnter:
        case key::kDown:
          move = 1;
          break;
        case key::kUp:
          move = -1;
          break;
        case key::kPgDn:
          move = 2, end = ReadEnd::kPageDown;
          break;
        case key::kPgUp:
          move = 2, end = ReadEnd::kPageUp;
          break;
        case key::kCtrlW:
          move = 2, end = ReadEnd::kSave;
          break;
        default:
          switch (buffer.key(k, rt_.set().insert)) {
            case EntryBuffer::KeyResult::kFilled:
              // With `confirm` set the cursor stays on the last position and the form waits for a
              // leaving key.
              if (!f.confirm) move = 1;
              break;
            case EntryBuffer::KeyResult::kRefused:
              board.message(refusal_of(f, buffer));
              break;
            default:
              break;
          }
          break;
      }
      if (move == 0) continue;

      // Leaving the field: the checks, then the value is stored and VALID asked.
      const std::optional<Value> value = buffer.value(rt_.set().expr.epoch, f.century_of);
      // A refused value leaves the field ready to be typed again from its start.
      if (!value) {
        board.message(kInvalidDate);
        buffer.restart();
        continue;
      }
      // Both bounds are allowed values: with 1 to 10, 10 passes and 10.5 is refused.
      if (f.range && buffer.changed() && value->is_number() &&
          (value->as_double() < f.range->low || value->as_double() > f.range->high)) {
        board.message("Range: " + range_number(f.range->low) + " - " + range_number(f.range->high));
        buffer.restart();
        continue;
      }
      // Compared with what the target holds now, not with `original`. If it held 5 and VALID
      // refused a stored 9, typing 5 again differs from the 9 and is stored.
      if (!same_value(*value, f.target.get(rt_))) {
        const std::string refused = f.target.set(rt_, *value);
        if (!refused.empty()) {
          board.message(refused);
          buffer.restart();
          continue;
        }
        stored = true;
        out.updated = true;
      }
      // Asked even when nothing was stored. `check` is called only once VALID has passed or there
      // is none.
      if ((!f.valid.empty() && !rt_.eval_logical(f.valid)) || (f.check && !f.check(rt_, *value))) {
        // A VALID operation that refuses says why itself; a field with a refusal text of
        // its own says that.
        if (!f.refusal.empty()) board.message(f.refusal);
        buffer.restart();
        continue;
      }
      // Drawn from the target and not from the buffer, since VALID or the store may have left
      // another value there.
      draw(rt_, f, buffer_for(rt_, f, f.target.get(rt_)), screen::Slot::kUnselected);

      if (move == 2) {
        out.end = end;
        done = true;
      } else if (move == 1) {
        if (i + 1 < fields_.size()) {
          ++i;
        } else {
          out.end = ReadEnd::kPastLast;
          done = true;
        }
      } else if (i > 0) {
        --i;
      }
      break;
    }
  }
  board.clear();
  // Redraws from the targets, which replaces text abandoned with Esc and picks up fields that a
  // VALID changed.
  show();
  // Raised again only after the loop, so that it ends the outer read and not this one.
  if (outer_request) rt_.request_clear_gets();
  return out;
}

ReadOutcome read_field(Runtime& rt, FieldSpec desc) {
  Form form(rt);
  form.add(std::move(desc));
  return form.read();
}

}  // namespace vortel::ui
