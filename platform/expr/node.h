// The compiled tree of expression text, private to the expression layer. Every node
// knows its result type from compiling; typed nodes answer the typed questions directly
// (a logical test, a number, a text view) so that a filter over record bytes builds no
// Value and allocates nothing. Text results are views: into the record, into a constant,
// or into the evaluation's scratch area, which lives as long as one evaluation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/number.h"
#include "platform/core/value.h"
#include "platform/expr/eval_context.h"

namespace vortel::expr {

// Result types; kAny is known only when evaluated (variables, called operations).
enum class Type : std::uint8_t { kNil, kText, kNumber, kDate, kLogical, kAny };

// Longest text an expression may build (SPACE, REPLICATE, concatenation, padding).
inline constexpr std::size_t kMaxText = std::size_t{1} << 20;
// Deepest nesting of the compiled tree.
inline constexpr int kMaxDepth = 256;

[[noreturn]] void type_mismatch();
[[noreturn]] void fail(std::string message);

// A text result and whether it came from table data (or an entry field).
struct Text {
  std::string_view s;
  bool data = false;
};

// Any result, without owning anything: text is a view like Text.
struct Scalar {
  Type type = Type::kNil;
  bool data = false;
  bool logical = false;
  std::int32_t date = 0;  // julian day, 0 for the empty date
  Number number;
  std::string_view text;

  static Scalar of_text(Text t) {
    Scalar s;
    s.type = Type::kText;
    s.text = t.s;
    s.data = t.data;
    return s;
  }
  static Scalar of_number(Number n) {
    Scalar s;
    s.type = Type::kNumber;
    s.number = n;
    return s;
  }
  static Scalar of_date(std::int32_t jd) {
    Scalar s;
    s.type = Type::kDate;
    s.date = jd;
    return s;
  }
  static Scalar of_logical(bool b) {
    Scalar s;
    s.type = Type::kLogical;
    s.logical = b;
    return s;
  }
};

// One evaluation: the frame, the settings (fetched once, when first needed) and the
// scratch area for texts built on the way.
class Eval {
 public:
  explicit Eval(const Frame& frame) : context_(frame.context), record_(frame.record) {}
  // With the settings fetched already (a scan on several threads reads them once).
  Eval(const Frame& frame, const EvalSettings* settings)
      : context_(frame.context), record_(frame.record), settings_(settings) {}
  Eval(const Eval&) = delete;
  Eval& operator=(const Eval&) = delete;

  EvalContext& context() {
    if (context_ == nullptr) fail("No evaluation context");
    return *context_;
  }
  bool has_context() const { return context_ != nullptr; }
  const std::uint8_t* record() const { return record_; }
  Frame frame() const { return Frame{context_, record_}; }
  const EvalSettings& settings() {
    if (settings_ == nullptr) settings_ = context_ ? &context_->settings() : &kDefaults;
    return *settings_;
  }

  // The next record of a scan: the scratch area starts afresh.
  void next_record(const std::uint8_t* record) {
    record_ = record;
    next_ = local_;
    room_ = sizeof local_;
    if (!chunks_.empty()) chunks_.clear();
  }

  // Room for n bytes that stays valid until the evaluation ends.
  char* allocate(std::size_t n) {
    if (n <= room_) {
      char* p = next_;
      next_ += n;
      room_ -= n;
      return p;
    }
    const std::size_t size = n > kChunk ? n : kChunk;
    chunks_.emplace_back(new char[size]);
    next_ = chunks_.back().get() + n;
    room_ = size - n;
    return chunks_.back().get();
  }
  std::string_view keep(std::string_view s) {
    if (s.empty()) return {};
    char* p = allocate(s.size());
    s.copy(p, s.size());
    return {p, s.size()};
  }

 private:
  static constexpr std::size_t kChunk = 4096;
  static const EvalSettings kDefaults;

  EvalContext* context_;
  const std::uint8_t* record_;
  const EvalSettings* settings_ = nullptr;
  char* next_ = local_;
  std::size_t room_ = sizeof local_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  char local_[512];
};

class Node {
 public:
  explicit Node(Type type) : type_(type) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  Type type() const { return type_; }
  int depth() const { return depth_; }
  void set_depth(int d) { depth_ = d; }

  // The general path; typed nodes build it from their typed answer.
  virtual Scalar eval(Eval& e) const = 0;
  // Typed answers; each throws "Type mismatch" when the result is of another type.
  virtual bool test(Eval& e) const;
  virtual double num(Eval& e) const;
  virtual Number number(Eval& e) const;
  virtual Text text(Eval& e) const;
  virtual std::int32_t date(Eval& e) const;
  virtual void append(Eval& e, std::string& out) const;

  // A constant (a literal or a folded computation).
  virtual const Value* constant() const { return nullptr; }
  // A logical test that reads only the current record's bytes and constants: cheap,
  // without effects, and failing only when there is no record.
  virtual bool plain() const { return false; }
  // A plain test over a run of records (`length` bytes each from `records`): of those whose
  // indexes stand in sel[0..k), in rising order, keeps the ones it holds for, in order,
  // and gives their number. By default each record is tested in turn; the common tests
  // go over the run without a call per record, and a conjunction tests its second part
  // only on the records its first part kept.
  virtual std::size_t select(Eval& e, const std::uint8_t* records, std::size_t length,
                             std::uint32_t* sel, std::size_t k) const;
  // The first test of a block of `m` records: select() over all of them, or over those
  // not marked deleted ('*' in their first byte) when `skip_deleted`, the indexes of the
  // ones it holds for left in sel (room for m). The common tests do both in one pass.
  virtual std::size_t select_block(Eval& e, const std::uint8_t* records, std::size_t length,
                                   std::size_t m, bool skip_deleted, std::uint32_t* sel) const;

 private:
  Type type_;
  int depth_ = 1;
};

using NodePtr = std::unique_ptr<Node>;

// Typed bases: each answers one question and builds the general answer from it.
class TextNode : public Node {
 public:
  TextNode() : Node(Type::kText) {}
  Scalar eval(Eval& e) const override { return Scalar::of_text(text(e)); }
  Text text(Eval& e) const override = 0;
};

class NumberNode : public Node {
 public:
  NumberNode() : Node(Type::kNumber) {}
  Scalar eval(Eval& e) const override { return Scalar::of_number(number(e)); }
  double num(Eval& e) const override { return number(e).value; }
  Number number(Eval& e) const override = 0;
};

class DateNode : public Node {
 public:
  DateNode() : Node(Type::kDate) {}
  Scalar eval(Eval& e) const override { return Scalar::of_date(date(e)); }
  std::int32_t date(Eval& e) const override = 0;
};

class LogicalNode : public Node {
 public:
  LogicalNode() : Node(Type::kLogical) {}
  Scalar eval(Eval& e) const override { return Scalar::of_logical(test(e)); }
  bool test(Eval& e) const override = 0;
};

// Conversions between results and Values. A text kept from a Value is copied into the
// evaluation's scratch area, so later calls cannot change it under a view.
Value to_value(const Scalar& s);
Scalar from_value(const Value& v, Eval& e);
Type type_of(ValueType t);
ValueType value_type_of(Type t);

NodePtr make_constant(Value v);

}  // namespace vortel::expr
