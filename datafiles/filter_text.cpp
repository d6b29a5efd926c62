/*
 * Turns a field, an operator number and a typed value into a condition, once as a filter
 * expression and once in words, and strings conditions together into a query. value_problem judges
 * a character value, make_condition writes both texts, and QueryTexts::add appends them with a
 * connector while counting open parentheses. Operators and connectors are numbered from 1 and
 * index the tables of the header, so numbers and tables must change together.
 */
#include "datafiles/filter_text.h"

#include <algorithm>
#include <cmath>

#include "platform/core/date.h"
#include "platform/core/number.h"
#include "platform/core/text.h"
#include "platform/expr/functions.h"

namespace vortel::datafiles {
namespace {

// Removes every occurrence of `what` from `text`.
void remove_all(std::string& text, std::string_view what) {
  // The search goes on from the same place, because the rest of the text has moved up to it. An
  // empty `what` would be found for ever, so it must hold something.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.erase(at, what.size());
}

// A typed number as the filter writes it: with the field's decimals, no leading blanks.
std::string number_text(const Value& value, int decimals) {
  const double v = value.is_number() ? value.as_double() : 0;
  std::string digits = fixed_text(v, std::max(decimals, 0));
  // A value of -0.004 with two decimals has only zeros as digits and is written 0.00, without the
  // sign.
  const bool zero =
      std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0' || c == '.'; });
  return (v < 0 && !zero ? "-" : "") + digits;
}

std::string date_text(const Value& value) {
  return dtoc(value.is_date() ? value.as_date() : Date::empty());
}

// mm/dd/yyyy; the empty date as the blank two-digit form.
std::string filter_date_text(const Value& value) {
  const Date d = value.is_date() ? value.as_date() : Date::empty();
  return d.is_empty() ? dtoc(d) : dtoc_full(d);
}

}  // namespace

std::string filter_operator(int n) {
  if (n < 1 || n > 6) return {};
  // Operator 4 starts at character 6 and gives " <= "; the slot of operator 1 ends in a blank that
  // trim removes.
  const std::string_view slot = kOpString.substr(static_cast<std::size_t>(2 * (n - 1)), 2);
  return " " + std::string(trim(slot)) + " ";
}

std::string words_operator(int n) {
  if (n < 1 || n > static_cast<int>(kOperatorLabels.size())) return {};
  return " " + std::string(kOperatorLabels[static_cast<std::size_t>(n - 1)]) + " ";
}

bool operator_offered(int n, char field_type) {
  if (n == kContains || n == kSoundsLike) return field_type == 'C';
  return n >= 1 && n <= 6;
}

std::optional<std::string> quoted_literal(std::string_view text, char preferred) {
  struct Delimiters {
    char open, close;
  };
  constexpr Delimiters kSingle{'\'', '\''}, kDouble{'"', '"'}, kBrackets{'[', ']'};
  const Delimiters order[] = {preferred == '"' ? kDouble : kSingle,
                              preferred == '"' ? kSingle : kDouble, kBrackets};
  // Only the closing character is looked for, since it alone would end the literal early. With '
  // preferred, O'Brien becomes "O'Brien", and 5'6" goes into brackets.
  for (const Delimiters& d : order)
    if (text.find(d.close) == std::string_view::npos) return d.open + std::string(text) + d.close;
  return std::nullopt;
}

std::optional<std::string_view> value_problem(const table::Field& field, int op,
                                              const Value& value) {
  if (field.type != 'C') return std::nullopt;
  const std::string_view text =
      trim_right(value.is_character() ? value.text() : std::string_view());
  if (!quoted_literal(text, op == kContains ? '"' : '\'')) return kValueNotWritable;
  char code[4];
  if (op == kSoundsLike && expr::soundex_code(text, code) == 0) return kNoSoundCode;
  return std::nullopt;
}

std::optional<Condition> make_condition(const table::Field& field, int op, const Value& value) {
  const std::string& name = field.name;
  switch (field.type) {
    case 'L': {
      // A value that is not logical counts as false, and op plays no part.
      const bool yes = value.is_logical() && value.as_bool();
      return yes ? Condition{name, name} : Condition{"! " + name, "NOT " + name};
    }
    case 'N': {
      // For a field PRICE with two decimals, operator 5 and 12.5 give PRICE >= 12.50.
      const std::string number = number_text(value, field.decimals);
      return Condition{name + filter_operator(op) + number, name + words_operator(op) + number};
    }
    case 'D': {
      // The filter holds the year in full, so that the query means the same day in any
      // year it is run; the words keep the date as it is shown.
      const std::string date = date_text(value);
      return Condition{name + filter_operator(op) + "ctod('" + filter_date_text(value) + "')",
                       name + words_operator(op) + date};
    }
    default:
      break;
  }
  if (value_problem(field, op, value)) return std::nullopt;
  const std::string text(trim_right(value.is_character() ? value.text() : std::string()));
  const std::string words = name + words_operator(op) + "'" + text + "'";
  const auto literal = quoted_literal(text, op == kContains ? '"' : '\'');
  // value_problem judges only type C, so for other types that come through the default case this
  // test is the one that refuses.
  if (!literal) return std::nullopt;
  if (op == kContains) return Condition{"AT(" + *literal + ", " + name + ") > 0", words};
  if (op == kSoundsLike)
    return Condition{"SOUNDEX(" + name + ") = SOUNDEX(" + *literal + ")", words};
  return Condition{name + filter_operator(op) + *literal, words};
}

bool QueryTexts::offered(int n) const {
  if (n == kCloseAnd || n == kCloseOr) return open_ > 0;
  return n >= 1 && n <= static_cast<int>(kConnectors.size());
}

void QueryTexts::add(const Condition& condition, int connector) {
  // Refusing a closing connector while nothing is open keeps open_ from going below zero.
  if (connector == kDiscard || !offered(connector)) return;
  std::string joint;
  // The end closes what is still open: A added with " .AND. (", B with " .OR. " and C with
  // <<done>> give A .AND. (B .OR. C).
  if (connector == kDone) {
    joint.assign(static_cast<std::size_t>(open_), ')');
    open_ = 0;
  } else {
    joint = kConnectors[static_cast<std::size_t>(connector - 1)];
    if (connector == kAndOpen || connector == kOrOpen) ++open_;
    if (connector == kCloseAnd || connector == kCloseOr) --open_;
  }
  filter_ += condition.filter + joint;
  remove_all(words_, kAllRecords);
  words_ += condition.words + joint;
}

std::string entry_picture(const table::Field& field) {
  switch (field.type) {
    case 'C':
      return "@KS" + std::to_string(std::min(field.length, 78));
    case 'N': {
      std::string picture(static_cast<std::size_t>(std::max(field.length, 0)), '9');
      // A length of 8 with 2 decimals puts the point at index 5: 99999.99.
      const int point = field.length - field.decimals - 1;
      if (field.decimals > 0 && point >= 0) picture[static_cast<std::size_t>(point)] = '.';
      return picture;
    }
    case 'L':
      return "Y";
    default:
      return {};
  }
}

}  // namespace vortel::datafiles
