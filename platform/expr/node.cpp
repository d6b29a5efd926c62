/*
 * Supplies the fallback answers of the expression tree, the conversions between results and
 * Values, and the constant node. A node that lacks a direct answer to a typed question is
 * evaluated through eval() and the type of its result checked, so a node typed kAny fails here,
 * during evaluation, rather than while compiling. Block filtering runs from select_block() to
 * select() to test(), narrowing one index array in place.
 */
#include "platform/expr/node.h"

#include <utility>

namespace vortel::expr {

// Used by settings() when the evaluation has no context.
const EvalSettings Eval::kDefaults{};

void type_mismatch() {
  throw EvalError("Type mismatch");
}
void fail(std::string message) {
  throw EvalError(std::move(message));
}

// Compacts sel in place: kept never passes i, so no index is overwritten before it is read. With
// sel {2, 5, 7} and a test holding for 5 and 7, slot 0 gets 2 and then 5, slot 1 gets 7, and the
// result is 2.
std::size_t Node::select(Eval& e, const std::uint8_t* records, std::size_t length,
                         std::uint32_t* sel, std::size_t k) const {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < k; ++i) {
    // Drops the previous record's scratch texts, so views into them end here.
    e.next_record(records + std::size_t{sel[i]} * length);
    sel[kept] = sel[i];
    kept += test(e) ? 1 : 0;
  }
  return kept;
}

std::size_t Node::select_block(Eval& e, const std::uint8_t* records, std::size_t length,
                               std::size_t m, bool skip_deleted, std::uint32_t* sel) const {
  std::size_t k = 0;
  for (std::size_t i = 0; i < m; ++i) {
    // Written unconditionally; a deleted record leaves k in place and the next index overwrites
    // it.
    sel[k] = static_cast<std::uint32_t>(i);
    k += skip_deleted && records[i * length] == '*' ? 0 : 1;
  }
  // A virtual call, so a node overriding only select() still gets its own run test.
  return k == 0 ? 0 : select(e, records, length, sel, k);
}

bool Node::test(Eval& e) const {
  const Scalar s = eval(e);
  if (s.type != Type::kLogical) type_mismatch();
  return s.logical;
}

double Node::num(Eval& e) const {
  return number(e).value;
}

Number Node::number(Eval& e) const {
  const Scalar s = eval(e);
  if (s.type != Type::kNumber) type_mismatch();
  return s.number;
}

Text Node::text(Eval& e) const {
  const Scalar s = eval(e);
  if (s.type != Type::kText) type_mismatch();
  return {s.text, s.data};
}

std::int32_t Node::date(Eval& e) const {
  const Scalar s = eval(e);
  if (s.type != Type::kDate) type_mismatch();
  return s.date;
}

void Node::append(Eval& e, std::string& out) const {
  const Text t = text(e);
  // Checked before appending, so out is unchanged on failure; a total of exactly kMaxText still
  // passes.
  if (out.size() + t.s.size() > kMaxText) fail("String too long");
  out.append(t.s);
}

Value to_value(const Scalar& s) {
  switch (s.type) {
    case Type::kText:
      // Copies the text, so the Value may outlive the scratch area the view points into.
      return Value::character(std::string(s.text), s.data ? Origin::kData : Origin::kProgram);
    case Type::kNumber:
      return Value::number(s.number);
    case Type::kDate:
      return Value::date(Date::from_julian(s.date));
    case Type::kLogical:
      return Value::logical(s.logical);
    case Type::kNil:
    case Type::kAny:
      break;
  }
  return Value::nil();
}

Scalar from_value(const Value& v, Eval& e) {
  switch (v.type()) {
    case ValueType::kCharacter:
      return Scalar::of_text({e.keep(v.text()), v.is_data()});
    case ValueType::kNumeric:
      return Scalar::of_number(v.num());
    case ValueType::kDate:
      return Scalar::of_date(v.as_date().julian());
    case ValueType::kLogical:
      return Scalar::of_logical(v.as_bool());
    case ValueType::kNil:
      break;
  }
  return Scalar{};
}

Type type_of(ValueType t) {
  switch (t) {
    case ValueType::kCharacter:
      return Type::kText;
    case ValueType::kNumeric:
      return Type::kNumber;
    case ValueType::kDate:
      return Type::kDate;
    case ValueType::kLogical:
      return Type::kLogical;
    case ValueType::kNil:
      break;
  }
  return Type::kNil;
}

// Not a full inverse of type_of(): kAny has no Value counterpart and becomes kNil.
ValueType value_type_of(Type t) {
  switch (t) {
    case Type::kText:
      return ValueType::kCharacter;
    case Type::kNumber:
      return ValueType::kNumeric;
    case Type::kDate:
      return ValueType::kDate;
    case Type::kLogical:
      return ValueType::kLogical;
    case Type::kNil:
    case Type::kAny:
      break;
  }
  return ValueType::kNil;
}

namespace {

// A literal or a folded computation: answers every question without work.
class Constant final : public Node {
 public:
  // The base reads v's type before v is moved from. The text view must come from value_, not v,
  // because it lives as long as this node, which cannot be copied.
  explicit Constant(Value v) : Node(type_of(v.type())), value_(std::move(v)) {
    switch (value_.type()) {
      case ValueType::kCharacter:
        scalar_ = Scalar::of_text({value_.text(), value_.is_data()});
        break;
      case ValueType::kNumeric:
        scalar_ = Scalar::of_number(value_.num());
        break;
      case ValueType::kDate:
        scalar_ = Scalar::of_date(value_.as_date().julian());
        break;
      case ValueType::kLogical:
        scalar_ = Scalar::of_logical(value_.as_bool());
        break;
      case ValueType::kNil:
        break;
    }
  }
  Scalar eval(Eval&) const override { return scalar_; }
  bool test(Eval&) const override {
    if (scalar_.type != Type::kLogical) type_mismatch();
    return scalar_.logical;
  }
  double num(Eval&) const override {
    if (scalar_.type != Type::kNumber) type_mismatch();
    return scalar_.number.value;
  }
  Text text(Eval&) const override {
    if (scalar_.type != Type::kText) type_mismatch();
    return {scalar_.text, scalar_.data};
  }
  const Value* constant() const override { return &value_; }

 private:
  Value value_;
  Scalar scalar_;
};

}  // namespace

NodePtr make_constant(Value v) {
  return std::make_unique<Constant>(std::move(v));
}

}  // namespace vortel::expr
