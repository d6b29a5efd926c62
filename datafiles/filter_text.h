// The texts of a stored query: the filter, an expression the table engine evaluates for
// every record, and the same condition in words for the user. One condition is a field,
// an operator and a typed value; conditions are joined by connectors, with parentheses
// counted so that the filter always closes them. Also the entry picture of a value by
// field type.
//
// A typed character value is written into the filter as a literal. It is enclosed in the
// quote its form uses (' for comparisons and Sounds like, " for Contains) unless it holds
// that quote; then in another delimiter of the expression syntax it does not hold (', ",
// or [ ]). A value holding ', " and ] together cannot be written and is refused, so a typed
// value never changes what the filter does.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "platform/table/field.h"

namespace vortel::datafiles {

// The operators offered for a condition, by number from 1 (OPERATORS).
inline constexpr std::array<std::string_view, 8> kOperatorLabels = {
    "Equal to",
    "Less than",
    "Greater than",
    "Less than or equal to",
    "Greater than or equal to",
    "Not equal to",
    "Contains",
    "Sounds like",
};
inline constexpr int kContains = 7;
inline constexpr int kSoundsLike = 8;
// The comparison operators 1 to 6 as two-character slots (OP_STRING).
inline constexpr std::string_view kOpString = "= < > <=>=<>";

// The connectors offered after a condition, by number from 1 (BOOLEANS).
inline constexpr std::array<std::string_view, 8> kConnectors = {
    "Discard", " .AND. ", " .OR. ", " .AND. (", " .OR. (", ") .AND. ", ") .OR. ", "<<done>>",
};
enum Connector : int {
  kDiscard = 1,
  kAnd = 2,
  kOr = 3,
  kAndOpen = 4,
  kOrOpen = 5,
  kCloseAnd = 6,
  kCloseOr = 7,
  kDone = 8,
};

inline constexpr std::string_view kAllRecords = "ALL RECORDS";

// The filter operator of comparison `n` (1 to 6): its slot of OP_STRING trimmed, with one
// blank on each side (" = ", " <= ").
std::string filter_operator(int n);
// The operator as the words text shows it: the label with one blank on each side.
std::string words_operator(int n);
// True when operator `n` may be used on a field of this type (Contains and Sounds like
// only on character fields).
bool operator_offered(int n, char field_type);

// `text` as a literal of the expression syntax, enclosed in `preferred` (' or ") when it
// does not hold it, else in the first other delimiter of ', ", [ ] that it does not hold.
// Nothing when it holds ', " and ].
std::optional<std::string> quoted_literal(std::string_view text, char preferred);

// One condition, in both texts.
struct Condition {
  std::string filter;
  std::string words;
};

inline constexpr std::string_view kValueNotWritable =
    "Sorry a value may not hold all of the quotes ' \" and ]";
inline constexpr std::string_view kNoSoundCode =
    "Sorry Sounds like needs a value of letters and blanks";

// Why the typed `value` cannot make a condition with operator `op`, or nothing: a
// character value holding every delimiter (see quoted_literal), or a Sounds like value
// without a sound code (empty, or holding other characters than letters and blanks after
// the first), which would otherwise select every record.
std::optional<std::string_view> value_problem(const table::Field& field, int op,
                                              const Value& value);

// The condition on `field` (name and type as the table gives them) with operator `op` (1
// to 8; ignored for a logical field) and the typed `value`: a character value without its
// trailing blanks, a number with as many decimals as the field has, a date as mm/dd/yyyy in
// the filter (its century written out) and mm/dd/yy in the words, a logical as the field
// itself or its negation. Nothing when value_problem() tells why not.
std::optional<Condition> make_condition(const table::Field& field, int op, const Value& value);

// The query being built: the filter and the words side by side, and the parentheses open.
class QueryTexts {
 public:
  QueryTexts() : words_(kAllRecords) {}

  const std::string& filter() const { return filter_; }
  const std::string& words() const { return words_; }
  int open_parens() const { return open_; }
  // Whether connector `n` may be chosen now: the closing ones only while a parenthesis is
  // open.
  bool offered(int n) const;
  // Adds the condition with the connector: "<<done>>" closes every open parenthesis,
  // "Discard" adds nothing. Every "ALL RECORDS" leaves the words when a condition is added.
  void add(const Condition& condition, int connector);

 private:
  std::string filter_;
  std::string words_;
  int open_ = 0;
};

// The entry picture of a value for `field` (PICTEMP): "@KS" and the smaller of the width
// and 78 for character fields; for numbers one "9" per position with "." where the
// decimal point stands; "Y" for logicals; empty otherwise.
std::string entry_picture(const table::Field& field);

}  // namespace vortel::datafiles
