/*
 * Names, compares and prints a Value by switching on its type. That type is the index of the
 * alternative the variant holds, so the enumerators of ValueType must stay in the order of the
 * variant's alternatives.
 */
#include "platform/core/value.h"

namespace vortel {

char Value::type_letter() const {
  switch (type()) {
    case ValueType::kCharacter:
      return 'C';
    case ValueType::kNumeric:
      return 'N';
    case ValueType::kDate:
      return 'D';
    case ValueType::kLogical:
      return 'L';
    case ValueType::kNil:
      break;
  }
  return 'U';
}

bool operator==(const Value& a, const Value& b) {
  // Values of different types are unequal rather than an error, and past this line one accessor
  // suits both sides. The origin takes no part: program text equals the same text marked as data.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case ValueType::kNil:
      return true;
    case ValueType::kCharacter:
      return a.text() == b.text();
    case ValueType::kNumeric:
      return a.as_double() == b.as_double();
    case ValueType::kDate:
      return a.as_date() == b.as_date();
    case ValueType::kLogical:
      return a.as_bool() == b.as_bool();
  }
  return false;
}

std::string display(const Value& v) {
  switch (v.type()) {
    case ValueType::kCharacter:
      return v.text();
    case ValueType::kNumeric:
      return to_text(v.num());
    case ValueType::kDate:
      return dtoc(v.as_date());
    case ValueType::kLogical:
      return v.as_bool() ? ".T." : ".F.";
    case ValueType::kNil:
      break;
  }
  return "NIL";
}

}  // namespace vortel
