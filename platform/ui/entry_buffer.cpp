/*
 * Lays a value out as text over a template, changes that text key by key and reads it back as a
 * value of the same type, or as nothing when a date cannot be read. The constructor chooses the
 * template by type and remembers the text it made. key() then edits through helpers that step from
 * one editable position to the next, so literals stay in place. value() compares the text with the
 * remembered one before converting anything. Two flags carry state between calls: whether the next
 * character may clear the field, and whether an edit was made.
 */
#include "platform/ui/entry_buffer.h"

#include <algorithm>

#include "platform/core/date.h"
#include "platform/core/number.h"
#include "platform/core/text.h"
#include "platform/input/keys.h"

namespace vortel::ui {
namespace {

bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}
// Bytes from 128 up count as letters, so an A or N position takes them, but upper_char leaves them
// as typed.
bool is_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128;
}
unsigned char upper_char(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
bool is_digit_mask(char m) {
  return m == '9' || m == '#';
}

// The first position of a date's year in mm/dd/yyyy.
constexpr int kYearPosition = 6;

// The template of a number with `width` positions and `decimals` after the point.
std::string number_mask(int width, int decimals) {
  width = std::clamp(width, 1, 32);
  std::string mask(static_cast<std::size_t>(width), '9');
  // Puts a point in only when at least one digit position stays in front of it. Width 8 with 2
  // decimals gives 99999.99; width 3 with 2 decimals fails the test (2 < 2) and stays 999.
  if (decimals > 0 && decimals < width - 1)
    mask[static_cast<std::size_t>(width - decimals - 1)] = '.';
  return mask;
}

}  // namespace

EntryBuffer::EntryBuffer(const Value& initial, std::string_view picture_text, int field_width,
                         int field_decimals, int shown_epoch)
    : type_(initial.type()), initial_(initial) {
  const Picture picture = Picture::parse(picture_text);
  upper_ = picture.upper;
  clear_first_ = picture.clear_on_first_key;
  scroll_width_ = picture.scroll_width;
  switch (type_) {
    case ValueType::kNumeric: {
      bool has_digits = false;
      for (char c : picture.mask) has_digits = has_digits || is_digit_mask(c);
      if (has_digits) {
        mask_ = picture.mask;
      } else if (field_width > 0) {
        mask_ = number_mask(field_width, field_decimals);
      } else {
        const Number& n = initial.num();
        // A number that carries no width of its own is given as many positions as its printed text
        // has characters.
        const int width = n.width > 0 ? n.width : static_cast<int>(to_text(n).size());
        mask_ = number_mask(width, n.decimals);
      }
      Picture shape;
      shape.mask = mask_;
      text_ = apply_picture(initial, shape);
      clear_first_ = true;  // number entry starts afresh at the first character typed
      break;
    }
    case ValueType::kDate:
      mask_.assign("99/99/9999");
      text_ = shown_epoch == kAnyCentury ? dtoc(initial.as_date())
                                         : dtoc_shown(initial.as_date(), shown_epoch);
      // An eight-character date gets two blanks here, so that the text has a character for each of
      // the ten template positions and a four-digit year can be typed.
      text_.resize(mask_.size(), ' ');
      break;
    case ValueType::kLogical: {
      const bool yes_no =
          !picture.mask.empty() && (picture.mask[0] == 'Y' || picture.mask[0] == 'y');
      mask_.assign(1, yes_no ? 'Y' : 'L');
      // The template only chooses the pair of letters shown, Y and N or T and F; value() reads Y
      // and T alike as true.
      text_.assign(1, initial.as_bool() ? (yes_no ? 'Y' : 'T') : (yes_no ? 'N' : 'F'));
      break;
    }
    case ValueType::kCharacter: {
      const std::string& v = initial.text();
      if (!picture.mask.empty()) {
        mask_ = picture.mask;
        text_.resize(mask_.size(), ' ');
        for (std::size_t i = 0; i < mask_.size(); ++i) {
          if (!is_mask_position(mask_[i])) {
            text_[i] = mask_[i];
            continue;
          }
          // The same index runs through value and template, so a literal covers the character the
          // value has there: ABCDEFG under XXX-XXX shows as ABC-EFG.
          unsigned char c = i < v.size() ? static_cast<unsigned char>(v[i]) : ' ';
          if (upper_ || mask_[i] == '!' || mask_[i] == 'Y' || mask_[i] == 'L') c = upper_char(c);
          text_[i] = static_cast<char>(c);
        }
        // What lies beyond the template is never shown or edited, and value() puts it back behind
        // the edited text.
        if (v.size() > mask_.size()) tail_ = v.substr(mask_.size());
      } else {
        mask_.assign(v.size(), 'X');
        text_ = upper_ ? upper(v) : v;
      }
      break;
    }
    case ValueType::kNil:
      break;
  }
  original_ = text_;
  // With no editable position first_position() is -1; the cursor then rests at 0 and key() turns
  // every key away before it can index the text.
  cursor_ = std::max(first_position(), 0);
  scroll_to_cursor();
}

bool EntryBuffer::editable(int pos) const {
  return pos >= 0 && pos < width() && is_mask_position(mask_[static_cast<std::size_t>(pos)]);
}

// The numeric test comes before the template character, so a number takes a sign at any position.
// The point is taken here only at a # position, since key() handles it earlier when the template
// has a point. A sign at a 9 position is for character values, which keeps it out of dates.
bool EntryBuffer::accepts(int pos, unsigned char c) const {
  const char m = mask_[static_cast<std::size_t>(pos)];
  if (type_ == ValueType::kNumeric)
    return is_digit(c) || c == ' ' || c == '-' || c == '+' || (m == '#' && c == '.');
  switch (m) {
    case '9':
      return is_digit(c) || c == ' ' || (type_ == ValueType::kCharacter && (c == '-' || c == '+'));
    case '#':
      return is_digit(c) || c == ' ' || c == '-' || c == '+' || c == '.';
    case 'A':
      return is_letter(c) || c == ' ';
    case 'N':
      return is_letter(c) || is_digit(c) || c == ' ';
    case 'Y': {
      const unsigned char u = upper_char(c);
      return u == 'Y' || u == 'N';
    }
    case 'L': {
      const unsigned char u = upper_char(c);
      return u == 'Y' || u == 'N' || u == 'T' || u == 'F';
    }
    default:
      return true;  // X and !
  }
}

int EntryBuffer::first_position() const {
  return next_position(-1);
}

int EntryBuffer::last_position() const {
  return prev_position(width());
}

int EntryBuffer::next_position(int pos) const {
  for (int p = pos + 1; p < width(); ++p)
    if (editable(p)) return p;
  return -1;
}

int EntryBuffer::prev_position(int pos) const {
  for (int p = pos - 1; p >= 0; --p)
    if (editable(p)) return p;
  return -1;
}

void EntryBuffer::put_char(int pos, unsigned char c) {
  const char m = mask_[static_cast<std::size_t>(pos)];
  if (upper_ || m == '!' || m == 'Y' || m == 'L') c = upper_char(c);
  text_[static_cast<std::size_t>(pos)] = static_cast<char>(c);
}

// Closes the gap by pulling each later editable character one position back, across literals, and
// blanks the last one. Deleting at 0 in 12/34 under 99/99 gives 23/4 and a blank. `pos` itself is
// written without a test, so it must be editable.
void EntryBuffer::delete_at(int pos) {
  for (int p = pos; p >= 0;) {
    const int next = next_position(p);
    text_[static_cast<std::size_t>(p)] = next >= 0 ? text_[static_cast<std::size_t>(next)] : ' ';
    p = next;
  }
}

bool EntryBuffer::insert_at(int pos, unsigned char c) {
  const int last = last_position();
  if (last < 0) return false;
  if (text_[static_cast<std::size_t>(last)] != ' ') {
    // A full field takes no insert, except at its last position: there the character
    // typed takes the place of the one that would be pushed out anyway, so a field of
    // one position can still be typed over in insert mode.
    if (pos != last) return false;
    put_char(pos, c);
    return true;
  }
  // Copies from the right end towards `pos`, so that each character is moved before its place is
  // overwritten. Under 99/99, inserting 9 at 0 into 12/3 and a blank gives 91/23. The loop stops
  // only on meeting `pos`, which must therefore be an editable position.
  for (int p = last; p != pos;) {
    const int prev = prev_position(p);
    text_[static_cast<std::size_t>(p)] = text_[static_cast<std::size_t>(prev)];
    p = prev;
  }
  put_char(pos, c);
  return true;
}

void EntryBuffer::blank_all() {
  for (int p = first_position(); p >= 0; p = next_position(p))
    text_[static_cast<std::size_t>(p)] = ' ';
}

// The point typed into a number: what was typed before it moves, right-aligned, in front
// of the template's point, and the cursor goes to the first decimal.
void EntryBuffer::number_point() {
  const std::size_t point = mask_.find('.');
  if (point == std::string::npos) return;
  // Gathers whatever is not blank, a sign included, so the sign travels with its digits. With
  // 99999.99 and 12 typed at the left, the part before the point becomes three blanks and 12, and
  // the cursor goes to position 6.
  std::string digits;
  for (std::size_t i = 0; i < point; ++i)
    if (editable(static_cast<int>(i)) && text_[i] != ' ') digits.push_back(text_[i]);
  // The index is lowered inside the test, so the unsigned counter visits point - 1 down to 0 and
  // does not wrap within the body.
  for (std::size_t i = point; i-- > 0;) {
    if (!editable(static_cast<int>(i))) continue;
    if (!digits.empty()) {
      text_[i] = digits.back();
      digits.pop_back();
    } else {
      text_[i] = ' ';
    }
  }
  const int next = next_position(static_cast<int>(point));
  if (next >= 0) cursor_ = next;
}

EntryBuffer::KeyResult EntryBuffer::key(int k, bool insert) {
  const bool first = first_key_;
  const int first_pos = first_position();
  if (first_pos < 0) return KeyResult::kNotMine;
  KeyResult result = KeyResult::kHandled;
  switch (k) {
    case key::kLeft: {
      const int p = prev_position(cursor_);
      if (p >= 0) cursor_ = p;
      break;
    }
    case key::kRight: {
      const int p = next_position(cursor_);
      if (p >= 0) cursor_ = p;
      break;
    }
    case key::kHome:
      cursor_ = first_pos;
      break;
    case key::kEnd: {
      // Ends one position after the last character that is not blank, ready to add to the text, or
      // on the last position when that one is filled. A blank field gives the first position.
      int end = first_pos;
      for (int p = first_pos; p >= 0; p = next_position(p))
        if (text_[static_cast<std::size_t>(p)] != ' ')
          end = next_position(p) >= 0 ? next_position(p) : p;
      cursor_ = end;
      break;
    }
    case key::kCtrlLeft: {
      // Starts left of the cursor, skips blanks, then walks to the start of the word found. In AB
      // CD the cursor goes from 4 to 3, and from 3 to 0.
      int p = prev_position(cursor_);
      while (p >= 0 && text_[static_cast<std::size_t>(p)] == ' ') p = prev_position(p);
      while (p >= 0) {
        const int q = prev_position(p);
        if (q < 0 || text_[static_cast<std::size_t>(q)] == ' ') break;
        p = q;
      }
      cursor_ = p >= 0 ? p : first_pos;
      break;
    }
    case key::kCtrlRight: {
      // Leaves the current word, then the blanks after it. When no further word follows, p ends at
      // -1 and the cursor stays where it was.
      int p = cursor_;
      while (p >= 0 && text_[static_cast<std::size_t>(p)] != ' ') p = next_position(p);
      while (p >= 0 && text_[static_cast<std::size_t>(p)] == ' ') p = next_position(p);
      if (p >= 0) cursor_ = p;
      break;
    }
    case key::kBackspace: {
      const int p = prev_position(cursor_);
      if (p >= 0) {
        cursor_ = p;
        delete_at(p);
        changed_ = true;
      }
      break;
    }
    case key::kDel:
      delete_at(cursor_);
      changed_ = true;
      break;
    case key::kCtrlY:
      for (int p = cursor_; p >= 0; p = next_position(p)) text_[static_cast<std::size_t>(p)] = ' ';
      changed_ = true;
      break;
    case key::kCtrlU:
      undo();
      break;
    default: {
      if (k < 32 || k > 255) return KeyResult::kNotMine;
      const auto c = static_cast<unsigned char>(k);
      if (type_ == ValueType::kNumeric && c == '.' && mask_.find('.') != std::string::npos) {
        // A point typed as the first key leaves nothing of the old number: the whole part is blank
        // and entry goes on with the decimals.
        if (first && clear_first_) blank_all();
        number_point();
        changed_ = true;
        break;
      }
      // Tested before anything is blanked, so a refused character cannot wipe the field, and the
      // early return keeps the first-key state for the next one.
      if (!accepts(cursor_, c)) return KeyResult::kRefused;  // not yet a first key
      if (first && clear_first_) {
        blank_all();
        cursor_ = first_pos;
      }
      // A year is typed afresh from its first digit, so that two digits typed over a
      // four-digit year are not followed by the old year's last two.
      if (type_ == ValueType::kDate && cursor_ == kYearPosition)
        for (std::size_t p = kYearPosition; p < text_.size(); ++p) text_[p] = ' ';
      if (insert && type_ != ValueType::kLogical) {
        // A full field that takes no insert leaves the text and changed_ alone, and the key still
        // counts as handled.
        if (!insert_at(cursor_, c)) break;
      } else {
        put_char(cursor_, c);
      }
      changed_ = true;
      const int next = next_position(cursor_);
      if (next >= 0)
        cursor_ = next;
      else
        result = KeyResult::kFilled;
      break;
    }
  }
  // Any handled key uses up the first-key state, even a cursor move, so pressing Right in a number
  // and then a digit edits the old digits instead of clearing them.
  first_key_ = false;
  scroll_to_cursor();
  return result;
}

void EntryBuffer::undo() {
  text_ = original_;
  cursor_ = std::max(first_position(), 0);
  // Clearing the flag makes value() give back the initial value itself and not one converted from
  // the text.
  changed_ = false;
  first_key_ = true;
  scroll_to_cursor();
}

// changed_ stays as it was, so confirming again without typing sends the same text through the
// form's checks once more.
void EntryBuffer::restart() {
  cursor_ = std::max(first_position(), 0);
  first_key_ = true;
  scroll_to_cursor();
}

int EntryBuffer::shown_width() const {
  return scroll_width_ > 0 ? std::min(scroll_width_, width()) : width();
}

void EntryBuffer::scroll_to_cursor() {
  const int shown = shown_width();
  if (shown <= 0) {
    offset_ = 0;
    return;
  }
  // Moves the window just far enough to hold the cursor. With 10 columns shown and offset 0, a
  // cursor at 12 gives offset 3, so columns 3 to 12 show; going back to 2 gives offset 2. The
  // clamp then keeps the window from running past the end of the text.
  if (cursor_ < offset_) offset_ = cursor_;
  if (cursor_ >= offset_ + shown) offset_ = cursor_ - shown + 1;
  offset_ = std::clamp(offset_, 0, std::max(width() - shown, 0));
}

std::string EntryBuffer::shown(bool masked, char mask) const {
  std::string out = text_;
  if (masked) {
    const std::size_t last = out.find_last_not_of(' ');
    // Without the npos test a blank text would make the loop run past its end. Blanks and literals
    // before the last character are masked too.
    for (std::size_t i = 0; last != std::string::npos && i <= last; ++i) out[i] = mask;
  }
  return out.substr(static_cast<std::size_t>(offset_), static_cast<std::size_t>(shown_width()));
}

std::optional<Value> EntryBuffer::value(int epoch, Date centre) const {
  // Text edited back to what it was also counts as unchanged. The initial value may hold more than
  // the text shows, such as decimals the template has no room for, and conversion would lose them.
  if (!changed_ || text_ == original_) return initial_;
  switch (type_) {
    case ValueType::kCharacter: {
      std::string text = text_;
      text.append(tail_);
      return Value::character(std::move(text), Origin::kData);
    }
    case ValueType::kNumeric: {
      std::string compact;
      // Blanks and grouping commas go before conversion, so 1,234.50 is read as 1234.50 and a sign
      // set apart from its digits joins them.
      for (char c : text_)
        if (c != ' ' && c != ',') compact.push_back(c);
      const double v = val(compact).value;
      const Number& old = initial_.num();
      const std::size_t point = mask_.find('.');
      const int decimals = point == std::string::npos
                               ? 0
                               : static_cast<int>(std::count_if(
                                     mask_.begin() + static_cast<std::ptrdiff_t>(point),
                                     mask_.end(), [](char m) { return is_digit_mask(m); }));
      // A number that came with a width keeps its own width and decimals, whatever the template;
      // otherwise the digit positions after the template's point give the decimals, 2 for 999.99.
      if (old.width > 0) return Value::number(Number::field(v, old.width, old.decimals));
      return Value::number(Number::computed(v, decimals));
    }
    case ValueType::kDate: {
      bool blank = true;
      for (int p = first_position(); p >= 0; p = next_position(p))
        blank = blank && text_[static_cast<std::size_t>(p)] == ' ';
      // A date blanked on purpose is a valid answer, the empty date. It has to be settled before
      // the year check, which would refuse it for having no digits.
      if (blank) return Value::date(Date::empty());
      // A year has two digits or four: one or three are a year half typed.
      const auto year_digits = std::count_if(text_.begin() + kYearPosition, text_.end(),
                                             [](char c) { return is_digit(static_cast<unsigned char>(c)); });
      if (year_digits != 2 && year_digits != 4) return std::nullopt;
      const Date held = centre.is_empty() ? initial_.as_date() : centre;
      const Date d = ctod(text_, window_around(held, epoch));
      // Blank entries were answered above, so an empty date here means the text could not be read
      // as one.
      if (d.is_empty()) return std::nullopt;
      return Value::date(d);
    }
    case ValueType::kLogical:
      return Value::logical(!text_.empty() && (text_[0] == 'Y' || text_[0] == 'T'));
    case ValueType::kNil:
      return Value::nil();
  }
  return std::nullopt;
}

}  // namespace vortel::ui
