#include "platform/expr/ops.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/text.h"
#include "platform/expr/functions.h"

namespace vortel::expr {
namespace {

// An operand of type kAny can be checked only when evaluated; known types are checked while the
// tree is built.
bool known(Type t) {
  return t != Type::kAny;
}

// ---- Fields ---------------------------------------------------------------------------

const std::uint8_t* field_bytes(Eval& e, const FieldRef& f) {
  const std::uint8_t* record =
      f.source == kCurrentSource ? e.record() : e.context().record(f.source);
  // The check comes before the offset is added, so a missing record gives an error and not a
  // pointer near null.
  if (record == nullptr) fail("Work area not in use");
  return record + f.offset;
}

// The view covers the field's full width, trailing blanks included, and holds only while the
// record's bytes stay in place.
std::string_view field_view(Eval& e, const FieldRef& f) {
  return {reinterpret_cast<const char*>(field_bytes(e, f)), f.width};
}

// The records of a run a test goes over: those whose indexes stand in sel[0..k), or, as
// the first test of a block (`whole`), all k records of the block or those of them not
// marked deleted (`skip_deleted`), their indexes written to sel as they are kept.
struct Run {
  const std::uint8_t* records;
  std::size_t length;
  std::uint32_t* sel;
  std::size_t k;
  bool whole = false;
  bool skip_deleted = false;
};

// The record by record test of a node over a run.
std::size_t select_each(const Node& node, Eval& e, const Run& run) {
  if (run.whole)
    return node.Node::select_block(e, run.records, run.length, run.k, run.skip_deleted, run.sel);
  return node.Node::select(e, run.records, run.length, run.sel, run.k);
}

// A test of one field of the current record over a run: `holds` is given the field's
// bytes in each record the run names and the kept ones stay. A whole block is tested
// with its deletion marks in the same pass (a plain test may look at any record).
template <class Holds>
std::size_t select_by_field(const FieldRef& f, const Run& run, const Holds& holds) {
  const std::uint8_t* fields = run.records + f.offset;
  std::uint32_t* sel = run.sel;
  std::size_t kept = 0;
  if (run.whole) {
    const int all = run.skip_deleted ? 0 : 1;
    for (std::size_t i = 0; i < run.k; ++i) {
      sel[kept] = static_cast<std::uint32_t>(i);
      const int seen = all | static_cast<int>(run.records[i * run.length] != '*');
      kept += static_cast<std::size_t>(static_cast<int>(holds(fields + i * run.length)) & seen);
    }
    return kept;
  }
  for (std::size_t i = 0; i < run.k; ++i) {
    const std::uint32_t at = sel[i];
    sel[kept] = at;
    kept += holds(fields + std::size_t{at} * run.length) ? 1 : 0;
  }
  return kept;
}

// A logical node tested over a run by its select_run(): both ways in lead there.
template <class Derived>
class RunTest : public LogicalNode {
 public:
  std::size_t select(Eval& e, const std::uint8_t* records, std::size_t length, std::uint32_t* sel,
                     std::size_t k) const override {
    return static_cast<const Derived&>(*this).select_run(e, Run{records, length, sel, k});
  }
  std::size_t select_block(Eval& e, const std::uint8_t* records, std::size_t length,
                           std::size_t m, bool skip_deleted, std::uint32_t* sel) const override {
    return static_cast<const Derived&>(*this).select_run(
        e, Run{records, length, sel, m, true, skip_deleted});
  }
};

// Powers of ten up to 1e22 are exact as doubles, so dividing by an entry rounds only once.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A numeric field's value read in place. The common shapes (blanks, sign, up to 15
// significant digits and a point) are read here; anything else as VAL() reads it, which
// gives the same double for the common shapes too.
double field_number(std::string_view s) {
  // For "  -12.50" the blanks are skipped, negative is set, m becomes 1250 and frac 2, and the
  // result is -(1250 / 100) = -12.5. A blank field gives zero.
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && s[i] == '-') {
    negative = true;
    ++i;
  }
  std::uint64_t m = 0;
  int digits = 0, frac = 0;
  bool point = false;
  for (; i < n; ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      m = m * 10 + static_cast<unsigned>(c - '0');
      // Leading zeros do not count, since m is still zero: "000123" has three significant digits.
      if (m != 0) ++digits;
      if (point) ++frac;
      // With at most 15 digits m is below 2^53 and so exact as a double; the limit on frac keeps
      // the index inside kPow10. Beyond either limit the whole text is read again by
      // read_number().
      if (digits > 15 || frac > 22) return read_number(s);
    } else if (c == '.' && !point) {
      point = true;
    } else {
      // The first character that does not fit ends the number, so "12 " and "12AB" both give 12; a
      // second point ends it too.
      break;
    }
  }
  double v = static_cast<double>(m);
  if (frac > 0) v /= kPow10[frac];
  return negative ? -v : v;
}

// Gives the record's bytes without copying, marked as data so that the mark follows the text into
// joined results.
class TextField final : public TextNode {
 public:
  explicit TextField(const FieldRef& f) : f_(f) {}
  Text text(Eval& e) const override { return {field_view(e, f_), true}; }
  void append(Eval& e, std::string& out) const override { out.append(field_view(e, f_)); }
  const FieldRef& field() const { return f_; }

 private:
  FieldRef f_;
};

class MemoField final : public TextNode {
 public:
  explicit MemoField(const FieldRef& f) : f_(f) {}
  Text text(Eval& e) const override {
    const std::uint8_t* bytes = field_bytes(e, f_);
    // The memo is asked for with the start of the record, hence the offset is taken off again. The
    // returned string is local, so its text is copied into the scratch area before it goes.
    const std::string memo = e.context().memo(f_, bytes - f_.offset);
    return {e.keep(memo), true};
  }

 private:
  FieldRef f_;
};

class NumberField final : public NumberNode {
 public:
  explicit NumberField(const FieldRef& f) : f_(f) {}
  // Comparisons and plain arithmetic ask for this double and so skip the building of a Number,
  // which number() does with the field's width and decimals.
  double num(Eval& e) const override { return field_number(field_view(e, f_)); }
  Number number(Eval& e) const override {
    return Number::field(num(e), static_cast<int>(f_.width), f_.decimals);
  }
  const FieldRef& field() const { return f_; }

 private:
  FieldRef f_;
};

class DateField final : public DateNode {
 public:
  explicit DateField(const FieldRef& f) : f_(f) {}
  // This stod takes the field's text and returns a date, unlike the standard library function of
  // that name, which gives a double.
  std::int32_t date(Eval& e) const override { return stod(field_view(e, f_)).julian(); }
  const FieldRef& field() const { return f_; }

 private:
  FieldRef f_;
};

class LogicalField final : public LogicalNode {
 public:
  explicit LogicalField(const FieldRef& f) : f_(f) {}
  bool test(Eval& e) const override {
    // A field of no width is false without touching the record, as there is no byte to read.
    if (f_.width == 0) return false;
    const std::uint8_t c = *field_bytes(e, f_);
    // Any other byte counts as false, blanks included.
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
  }
  // Only a field of the current source qualifies: one from another source has to ask the context
  // for its record, which can fail on its own.
  bool plain() const override { return f_.source == kCurrentSource; }

 private:
  FieldRef f_;
};

// ---- Variables and called operations ---------------------------------------------------

class Variable final : public Node {
 public:
  explicit Variable(std::string name) : Node(Type::kAny), name_(std::move(name)) {}
  // The variable is looked up by name on every evaluation, so the tree sees its current value and
  // type. A compiled tree may name a variable that does not exist; the error comes only here.
  Scalar eval(Eval& e) const override {
    const Value* v = e.context().find_variable(name_);
    if (v == nullptr) fail("Variable does not exist: " + name_);
    return from_value(*v, e);
  }

 private:
  std::string name_;
};

class Call final : public Node {
 public:
  Call(std::string name, std::vector<NodePtr> args)
      : Node(Type::kAny), name_(std::move(name)), args_(std::move(args)) {}
  // Arguments are evaluated from left to right and turned into Values that own their text, so
  // nothing done during a later argument or the call can change an earlier one. The result is a
  // local Value, and from_value() copies its text before it is destroyed.
  Scalar eval(Eval& e) const override {
    std::vector<Value> values;
    values.reserve(args_.size());
    for (const auto& a : args_) values.push_back(to_value(a->eval(e)));
    const Value result = e.context().call(name_, std::span<const Value>(values));
    return from_value(result, e);
  }

 private:
  std::string name_;
  std::vector<NodePtr> args_;
};

// ---- Comparisons -----------------------------------------------------------------------

bool holds(Op op, int c) {
  switch (op) {
    case Op::kEq:
    case Op::kExactEq:
      return c == 0;
    case Op::kNe:
      return c != 0;
    case Op::kLt:
      return c < 0;
    case Op::kGt:
      return c > 0;
    case Op::kLe:
      return c <= 0;
    case Op::kGe:
      return c >= 0;
    default:
      return false;
  }
}

int text_order(Eval& e, Op op, std::string_view a, std::string_view b) {
  // Exact equality takes length and blanks into account, so "AB" and "AB " differ. The 1 means
  // only "different", not "greater"; it suits no operator other than kExactEq.
  if (op == Op::kExactEq) return a == b ? 0 : 1;
  return compare_text(a, b, e.settings().exact);
}

template <class T>
int order(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// The comparison itself, without an intermediate order, so that it compiles to a flag
// and not to a branch on the data.
template <class T>
bool relate(Op op, T a, T b) {
  // Numbers, dates and logicals have no blank padding to consider, so kExactEq and kEq are the
  // same here.
  switch (op) {
    case Op::kEq:
    case Op::kExactEq:
      return a == b;
    case Op::kNe:
      return a != b;
    case Op::kLt:
      return a < b;
    case Op::kGt:
      return a > b;
    case Op::kLe:
      return a <= b;
    case Op::kGe:
      return a >= b;
    default:
      return false;
  }
}

// The general text comparison, used when the right side is not a constant. Both views may point
// into the scratch area together, since later allocations do not move earlier ones.
class CompareText final : public LogicalNode {
 public:
  CompareText(Op op, NodePtr l, NodePtr r) : op_(op), l_(std::move(l)), r_(std::move(r)) {}
  bool test(Eval& e) const override {
    const Text a = l_->text(e);
    const Text b = r_->text(e);
    return holds(op_, text_order(e, op_, a.s, b.s));
  }

 private:
  Op op_;
  NodePtr l_, r_;
};

// A character field compared with a constant: the record's bytes in place. Equality of
// a constant of at most eight bytes with a field at least that wide, under exact
// comparison off, is one masked word compare.
class CompareTextFieldConst final : public RunTest<CompareTextFieldConst> {
 public:
  CompareTextFieldConst(Op op, const FieldRef& f, std::string c)
      : op_(op), f_(f), c_(std::move(c)) {
    word_path_ = (op == Op::kEq || op == Op::kNe) && f.width >= 8 && c_.size() <= 8;
    if (word_path_) {
      char bytes[8] = {};
      c_.copy(bytes, c_.size());
      std::memcpy(&word_, bytes, 8);
      mask_ = c_.size() == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * c_.size())) - 1;
      if (std::endian::native != std::endian::little) word_path_ = false;
    }
  }
  bool test(Eval& e) const override {
    const std::uint8_t* p = field_bytes(e, f_);
    if (word_path_ && !e.settings().exact) return word_holds(p);
    const std::string_view v(reinterpret_cast<const char*>(p), f_.width);
    return holds(op_, text_order(e, op_, v, c_));
  }
  bool plain() const override { return f_.source == kCurrentSource; }
  // Compared as one masked word (unless exact comparison is on).
  bool by_word() const { return word_path_; }
  friend RunTest;

 private:
  Op op_;
  FieldRef f_;
  std::string c_;
  std::size_t select_run(Eval& e, const Run& run) const {
    if (!word_path_ || e.settings().exact || f_.source != kCurrentSource)
      return select_each(*this, e, run);
    return select_by_field(f_, run, [this](const std::uint8_t* p) { return word_holds(p); });
  }
  bool word_holds(const std::uint8_t* p) const {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return (((x ^ word_) & mask_) == 0) != (op_ == Op::kNe);
  }

  bool word_path_ = false;
  std::uint64_t word_ = 0, mask_ = 0;
};

// The constant is held as a string of its own, so only the left side is evaluated.
class CompareTextConst final : public LogicalNode {
 public:
  CompareTextConst(Op op, NodePtr l, std::string c) : op_(op), l_(std::move(l)), c_(std::move(c)) {}
  bool test(Eval& e) const override { return holds(op_, text_order(e, op_, l_->text(e).s, c_)); }

 private:
  Op op_;
  NodePtr l_;
  std::string c_;
};

class CompareNumber final : public LogicalNode {
 public:
  CompareNumber(Op op, NodePtr l, NodePtr r) : op_(op), l_(std::move(l)), r_(std::move(r)) {}
  bool test(Eval& e) const override {
    // Separate statements fix the order, so when both sides would fail, the left side's error is
    // the one reported.
    const double a = l_->num(e);
    const double b = r_->num(e);
    return relate(op_, a, b);
  }

 private:
  Op op_;
  NodePtr l_, r_;
};

class CompareNumberFieldConst final : public RunTest<CompareNumberFieldConst> {
 public:
  CompareNumberFieldConst(Op op, const FieldRef& f, double c) : op_(op), f_(f), c_(c) {}
  bool test(Eval& e) const override { return relate(op_, field_number(field_view(e, f_)), c_); }
  bool plain() const override { return f_.source == kCurrentSource; }
  friend RunTest;

 private:
  std::size_t select_run(Eval& e, const Run& run) const {
    if (f_.source != kCurrentSource) return select_each(*this, e, run);
    return select_by_field(f_, run, [this](const std::uint8_t* p) {
      return relate(op_, field_number({reinterpret_cast<const char*>(p), f_.width}), c_);
    });
  }
  Op op_;
  FieldRef f_;
  double c_;
};

class CompareNumberConst final : public LogicalNode {
 public:
  CompareNumberConst(Op op, NodePtr l, double c) : op_(op), l_(std::move(l)), c_(c) {}
  bool test(Eval& e) const override { return relate(op_, l_->num(e), c_); }

 private:
  Op op_;
  NodePtr l_;
  double c_;
};

// Dates are compared by julian day; the empty date is 0 and so comes before any later day.
class CompareDate final : public LogicalNode {
 public:
  CompareDate(Op op, NodePtr l, NodePtr r) : op_(op), l_(std::move(l)), r_(std::move(r)) {}
  bool test(Eval& e) const override { return relate(op_, l_->date(e), r_->date(e)); }

 private:
  Op op_;
  NodePtr l_, r_;
};

class CompareLogical final : public LogicalNode {
 public:
  CompareLogical(Op op, NodePtr l, NodePtr r) : op_(op), l_(std::move(l)), r_(std::move(r)) {}
  bool test(Eval& e) const override {
    // Both sides are always evaluated, as a comparison needs both values. As ints, false is 0 and
    // true is 1, so false orders before true.
    const int a = l_->test(e), b = r_->test(e);
    return relate(op_, a, b);
  }

 private:
  Op op_;
  NodePtr l_, r_;
};

// A constant looked for in a character field of the current record, in place.
class ContainsInField final : public RunTest<ContainsInField> {
 public:
  ContainsInField(std::string needle, const FieldRef& f) : needle_(std::move(needle)), f_(f) {
    for (std::size_t j = 0; j < spread_.size() && j < needle_.size(); ++j)
      spread_[j] = 0x0101010101010101ull * static_cast<std::uint8_t>(needle_[j]);
  }
  bool test(Eval& e) const override { return found_in(field_bytes(e, f_)); }
  bool plain() const override { return true; }
  friend RunTest;

 private:
  std::size_t select_run(Eval& e, const Run& run) const {
    if (f_.source != kCurrentSource) return select_each(*this, e, run);
    const std::size_t n = needle_.size();
#if defined(__SSE2__)
    if (n >= 2 && n <= f_.width) {
      const Places places(needle_, f_.width);
      if (n <= 3 && f_.width <= 16)
        return n == 2 ? select_one_load<2>(places, run) : select_one_load<3>(places, run);
      if (places.one_chunk)
        return n <= 3 ? select_16<true, true>(places, run) : select_16<false, true>(places, run);
      return n <= 3 ? select_16<true, false>(places, run) : select_16<false, false>(places, run);
    }
#endif
    if (std::endian::native == std::endian::little && n >= 2 && n <= spread_.size() &&
        n <= f_.width && f_.offset + f_.width + 8 <= run.length)
      return select_by_field(f_, run, [this](const std::uint8_t* p) { return found_before_more(p); });
    return select_by_field(f_, run, [this](const std::uint8_t* p) { return found_in(p); });
  }

#if defined(__SSE2__)
  static constexpr std::size_t kPaddedWidth = 256;

  // The needle's first, second and last bytes, each in all sixteen bytes of a register,
  // and the places it may start at in a field of `width` bytes.
  struct Places {
    Places(const std::string& needle, std::size_t width)
        : first(_mm_set1_epi8(static_cast<char>(needle[0]))),
          second(_mm_set1_epi8(static_cast<char>(needle[1]))),
          end(_mm_set1_epi8(static_cast<char>(needle.back()))),
          last(width - needle.size()),
          one_chunk(last < 16),
          last_mask(last < 16 ? (2u << last) - 1 : 0xFFFFu) {}
    __m128i first, second, end;
    std::size_t last;    // the last place the needle may start at
    bool one_chunk;      // all places in the first sixteen
    unsigned last_mask;  // the places of the first sixteen where it may start
  };

  // The test over a run of records, sixteen places at a time. That reads up to 15 bytes
  // past the field: in place where the record has them after it, else from a copy of the
  // field with room after it.
  template <bool kShort, bool kOneChunk>
  std::size_t select_16(const Places& places, const Run& run) const {
    if (f_.offset + f_.width + 15 <= run.length)
      return select_by_field(f_, run, [&](const std::uint8_t* p) {
        return found_by_16<kShort, kOneChunk>(places, p);
      });
    if (f_.width > kPaddedWidth)
      return select_by_field(f_, run, [this](const std::uint8_t* p) { return found_in(p); });
    std::array<std::uint8_t, kPaddedWidth + 16> padded{};
    return select_by_field(f_, run, [&](const std::uint8_t* p) {
      std::memcpy(padded.data(), p, f_.width);
      return found_by_16<kShort, kOneChunk>(places, padded.data());
    });
  }

  // A needle of kLength (2 or 3) bytes in a field of at most 16: the field's sixteen bytes
  // read once (in place where the record has them, else from a copy), the places of the
  // needle's later bytes those bytes shifted down.
  template <int kLength>
  std::size_t select_one_load(const Places& places, const Run& run) const {
    const auto holds = [&](const std::uint8_t* p) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(a, places.first),
                                   _mm_cmpeq_epi8(_mm_srli_si128(a, 1), places.second));
      if constexpr (kLength == 3)
        hits = _mm_and_si128(hits, _mm_cmpeq_epi8(_mm_srli_si128(a, 2), places.end));
      return (static_cast<unsigned>(_mm_movemask_epi8(hits)) & places.last_mask) != 0;
    };
    if (f_.offset + 16 <= run.length) return select_by_field(f_, run, holds);
    std::array<std::uint8_t, 16> padded{};
    return select_by_field(f_, run, [&](const std::uint8_t* p) {
      std::memcpy(padded.data(), p, f_.width);
      return holds(padded.data());
    });
  }

  // found_in() for a needle of at least 2 bytes (kShort: at most 3), no longer than the
  // field, in a field with 15 readable bytes after it: at each of sixteen places the
  // needle's first, second and last bytes compared at once, the places past the last
  // start masked off. A short needle is then found without a branch on the text, a longer
  // one compared in full where those three stand. kOneChunk: the field holds at most
  // sixteen places.
  template <bool kShort, bool kOneChunk>
  bool found_by_16(const Places& places, const std::uint8_t* field) const {
    const std::size_t k = needle_.size();
    const auto chunk = [&](std::size_t i) {
      const auto at = [&](std::size_t offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + i + offset));
      };
      const __m128i hits =
          _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at(0), places.first),
                                      _mm_cmpeq_epi8(at(1), places.second)),
                        _mm_cmpeq_epi8(at(k - 1), places.end));
      return static_cast<unsigned>(_mm_movemask_epi8(hits));
    };
    const auto whole = [&](std::size_t i, unsigned bits) {
      for (; bits != 0; bits &= bits - 1) {
        const std::size_t start = i + static_cast<std::size_t>(std::countr_zero(bits));
        if (std::memcmp(field + start + 2, needle_.data() + 2, k - 3) == 0) return true;
      }
      return false;
    };
    if constexpr (kOneChunk) {
      const unsigned bits = chunk(0) & places.last_mask;
      if constexpr (kShort)
        return bits != 0;
      else
        return bits != 0 && whole(0, bits);
    }
    unsigned found = 0;
    for (std::size_t i = 0; i <= places.last; i += 16) {
      unsigned bits = chunk(i);
      if (places.last - i < 15) bits &= (2u << (places.last - i)) - 1;
      if constexpr (kShort) {
        found |= bits;
      } else if (bits != 0 && whole(i, bits)) {
        return true;
      }
    }
    return found != 0;
  }
#endif

  // found_in() for a needle of 2 to 8 bytes in a field that has at least 8 more bytes of
  // its record after it: eight places at a time, each byte of the needle compared at all
  // of them with one word read (past the field's end, where places past its last start
  // are masked off), without a branch on the text.
  bool found_before_more(const std::uint8_t* field) const {
    constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
    const std::size_t k = needle_.size();
    const std::size_t last = f_.width - k;
    std::uint64_t found = 0;
    for (std::size_t i = 0; i <= last; i += 8) {
      std::uint64_t x = 0;
      for (std::size_t j = 0; j < k; ++j) {
        std::uint64_t w;
        std::memcpy(&w, field + i + j, 8);
        x |= w ^ spread_[j];
      }
      // The high bit of each byte of x that is zero: a place where the whole needle stands.
      std::uint64_t zero = ~(((x & kLows) + kLows) | x | kLows);
      if (last - i < 7) zero &= (std::uint64_t{1} << (8 * (last - i + 1))) - 1;
      found |= zero;
    }
    return found != 0;
  }

  bool found_in(const std::uint8_t* field) const {
    const std::size_t k = needle_.size(), width = f_.width;
    if (k == 0 || k > width) return false;
    const char* hay = reinterpret_cast<const char*>(field);
    const char* needle = needle_.data();
    if (k == 1) return std::memchr(hay, needle[0], width) != nullptr;
    if constexpr (std::endian::native != std::endian::little)
      return std::string_view(hay, width).find(needle_) != std::string_view::npos;
    // Eight places at a time: a byte of (a ^ first) | (b ^ second) is zero where the
    // needle's first two bytes stand; only such places are compared in full.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    const std::uint64_t first = kOnes * static_cast<std::uint8_t>(needle[0]);
    const std::uint64_t second = kOnes * static_cast<std::uint8_t>(needle[1]);
    const std::size_t last = width - k;
    auto match = [&](std::size_t at) {
      return hay[at] == needle[0] && hay[at + 1] == needle[1] &&
             std::memcmp(hay + at + 2, needle + 2, k - 2) == 0;
    };
    std::size_t i = 0;
    for (; i + 9 <= width && i <= last; i += 8) {
      std::uint64_t a, b;
      std::memcpy(&a, hay + i, 8);
      std::memcpy(&b, hay + i + 1, 8);
      const std::uint64_t x = (a ^ first) | (b ^ second);
      std::uint64_t zero = (x - kOnes) & ~x & kHighs;
      while (zero != 0) {
        const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
        if (at <= last && match(at)) return true;
        zero &= zero - 1;
      }
    }
    for (; i <= last; ++i)
      if (match(i)) return true;
    return false;
  }

  std::string needle_;
  std::array<std::uint64_t, 8> spread_{};  // each byte of the needle in every byte of a word
  FieldRef f_;
};

// AT() of a constant in a character field of the current record: the position from 1,
// or 0.
class AtInField final : public NumberNode {
 public:
  AtInField(std::string needle, const FieldRef& f) : needle_(std::move(needle)), f_(f) {}
  // Both answers go through position(), which CompareAtInFieldConst also calls directly, so all
  // three agree.
  double num(Eval& e) const override { return position(e); }
  Number number(Eval& e) const override { return Number::computed(position(e), 0); }
  double position(Eval& e) const {
    if (needle_.empty()) return 0;
    const std::size_t p = field_view(e, f_).find(needle_);
    // Looking for "BC" in "ABCD", find() gives 1 and the result is 2. That leaves 0 free to mean
    // "not found".
    return p == std::string_view::npos ? 0 : static_cast<double>(p + 1);
  }

 private:
  std::string needle_;
  FieldRef f_;
};

// AT() of a constant in a field compared with a number: the query builder's "Contains".
class CompareAtInFieldConst final : public LogicalNode {
 public:
  CompareAtInFieldConst(Op op, NodePtr at, double c)
      : op_(op), node_(std::move(at)), at_(static_cast<const AtInField&>(*node_)), c_(c) {}
  bool test(Eval& e) const override { return relate(op_, at_.position(e), c_); }
  bool plain() const override { return true; }

 private:
  Op op_;
  NodePtr node_;
  const AtInField& at_;
  double c_;
};

// SOUNDEX() of a character field of the current record.
class SoundexField final : public TextNode {
 public:
  explicit SoundexField(const FieldRef& f) : f_(f) {}
  Text text(Eval& e) const override {
    char code[4];
    const std::size_t n = soundex_code(field_view(e, f_), code);
    // The code stands in a local array, so it is copied into the scratch area before the view is
    // returned.
    return {e.keep({code, n}), true};
  }
  const FieldRef& field() const { return f_; }

 private:
  FieldRef f_;
};

// SOUNDEX() of a field compared with a constant: the code is made on the stack.
class CompareSoundexFieldConst final : public LogicalNode {
 public:
  CompareSoundexFieldConst(Op op, const FieldRef& f, std::string c)
      : op_(op), f_(f), c_(std::move(c)) {}
  bool test(Eval& e) const override {
    // The code begins with the field's first character, upper-cased (or is empty): when
    // that is not the constant's, (in)equality is settled without making the code.
    if ((op_ == Op::kEq || op_ == Op::kNe) && !c_.empty() && f_.width > 0) {
      char first = static_cast<char>(*field_bytes(e, f_));
      if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
      // With the constant "S530" and a field starting with "J", equality is false and inequality
      // true at once. The width test above lets the first byte be read.
      if (first != c_[0]) return op_ == Op::kNe;
    }
    char code[4];
    const std::size_t n = soundex_code(field_view(e, f_), code);
    // Reached when the first characters agree, and for the ordering operators. The comparison is
    // the general one, so the exact setting counts here as well.
    return holds(op_, text_order(e, op_, {code, n}, c_));
  }
  bool plain() const override { return true; }

 private:
  Op op_;
  FieldRef f_;
  std::string c_;
};

// The form for any two text operands. The empty needle is ruled out explicitly because find()
// would report it at place 0.
class Contains final : public LogicalNode {
 public:
  Contains(NodePtr l, NodePtr r) : l_(std::move(l)), r_(std::move(r)) {}
  bool test(Eval& e) const override {
    const Text needle = l_->text(e);
    const Text hay = r_->text(e);
    return !needle.s.empty() && hay.s.find(needle.s) != std::string_view::npos;
  }

 private:
  NodePtr l_, r_;
};

// ---- Logical connectives --------------------------------------------------------------

class And final : public LogicalNode {
 public:
  And(NodePtr l, NodePtr r) : l_(std::move(l)), r_(std::move(r)) {}
  // The right side is evaluated only when the left is true, so a condition on the left can keep an
  // error or a call on the right from happening. PlainAnd may give this up because its sides have
  // no effects.
  bool test(Eval& e) const override { return l_->test(e) && r_->test(e); }

 private:
  NodePtr l_, r_;
};

class Or final : public LogicalNode {
 public:
  Or(NodePtr l, NodePtr r) : l_(std::move(l)), r_(std::move(r)) {}
  bool test(Eval& e) const override { return l_->test(e) || r_->test(e); }

 private:
  NodePtr l_, r_;
};

// Both sides plain tests of the current record: evaluating both costs less than a
// branch on data that cannot be foreseen, and can fail only as the left side would.
class PlainAnd final : public LogicalNode {
 public:
  PlainAnd(NodePtr l, NodePtr r) : l_(std::move(l)), r_(std::move(r)) {}
  bool test(Eval& e) const override {
    return (static_cast<int>(l_->test(e)) & static_cast<int>(r_->test(e))) != 0;
  }
  bool plain() const override { return true; }
  std::size_t select(Eval& e, const std::uint8_t* records, std::size_t length, std::uint32_t* sel,
                     std::size_t k) const override {
    k = l_->select(e, records, length, sel, k);
    return k == 0 ? 0 : r_->select(e, records, length, sel, k);
  }
  std::size_t select_block(Eval& e, const std::uint8_t* records, std::size_t length,
                           std::size_t m, bool skip_deleted, std::uint32_t* sel) const override {
    const std::size_t k = l_->select_block(e, records, length, m, skip_deleted, sel);
    return k == 0 ? 0 : r_->select(e, records, length, sel, k);
  }
  const Node& left() const { return *l_; }

 private:
  NodePtr l_, r_;
};

// Where a plain test goes in a conjunction over a run, lowest first: the first side is
// tested on every record and the second only on those it kept, so the cheaper of the
// common tests leads (a text field against a constant as one word, a logical field; a
// constant in a field; a number field against a constant; the rest). A conjunction ranks
// as its first side.
int run_rank(const Node& n) {
  if (const auto* a = dynamic_cast<const PlainAnd*>(&n)) return run_rank(a->left());
  if (const auto* t = dynamic_cast<const CompareTextFieldConst*>(&n)) return t->by_word() ? 0 : 3;
  if (dynamic_cast<const LogicalField*>(&n) != nullptr) return 0;
  if (dynamic_cast<const ContainsInField*>(&n) != nullptr) return 1;
  if (dynamic_cast<const CompareNumberFieldConst*>(&n) != nullptr) return 2;
  return 3;
}

class PlainOr final : public LogicalNode {
 public:
  PlainOr(NodePtr l, NodePtr r) : l_(std::move(l)), r_(std::move(r)) {}
  bool test(Eval& e) const override {
    return (static_cast<int>(l_->test(e)) | static_cast<int>(r_->test(e))) != 0;
  }
  bool plain() const override { return true; }

 private:
  NodePtr l_, r_;
};

class Not final : public LogicalNode {
 public:
  explicit Not(NodePtr operand) : operand_(std::move(operand)) {}
  bool test(Eval& e) const override { return !operand_->test(e); }
  // Negation adds no effects and no new failure, so the operand decides.
  bool plain() const override { return operand_->plain(); }

 private:
  NodePtr operand_;
};

// ---- Arithmetic and joining -----------------------------------------------------------

Number arithmetic(Eval& e, Op op, const Number& a, const Number& b) {
  switch (op) {
    case Op::kAdd:
      return add(a, b);
    case Op::kSub:
      return subtract(a, b);
    case Op::kMul:
      return multiply(a, b);
    case Op::kDiv: {
      // The decimals setting is needed only for division and powers, so the settings are not
      // fetched for the other operators. An empty result means the divisor was refused.
      auto q = divide(a, b, e.settings().decimals);
      if (!q) fail("Division by zero");
      return *q;
    }
    case Op::kMod: {
      auto m = modulo(a, b);
      if (!m) fail("Division by zero");
      return *m;
    }
    case Op::kPow:
      return power(a, b, e.settings().decimals);
    default:
      // Operators that are not arithmetic end here, for instance .AND. on two numbers.
      type_mismatch();
  }
}

class Arithmetic final : public NumberNode {
 public:
  Arithmetic(Op op, NodePtr l, NodePtr r) : op_(op), l_(std::move(l)), r_(std::move(r)) {}
  // The short way when only the value is wanted, as in a comparison: it works on bare doubles and
  // carries no width or decimals. number() below takes the full rules through arithmetic().
  double num(Eval& e) const override {
    const double a = l_->num(e), b = r_->num(e);
    switch (op_) {
      case Op::kAdd:
        return a + b;
      case Op::kSub:
        return a - b;
      case Op::kMul:
        return a * b;
      case Op::kDiv:
        // The divisor is tested first, so the caller gets an error instead of infinity; for fmod()
        // below it would be NaN.
        if (b == 0) fail("Division by zero");
        return a / b;
      case Op::kMod:
        if (b == 0) fail("Division by zero");
        return std::fmod(a, b);
      default:
        return std::pow(a, b);
    }
  }
  Number number(Eval& e) const override {
    const Number a = l_->number(e);
    const Number b = r_->number(e);
    return arithmetic(e, op_, a, b);
  }

 private:
  Op op_;
  NodePtr l_, r_;
};

Text join(Eval& e, Text a, Text b, bool move_blanks) {
  // Counted before any blanks are trimmed: the blanks are moved, not dropped, so the result always
  // has the length of both sides together.
  const std::size_t n = a.s.size() + b.s.size();
  if (n > kMaxText) fail("String too long");
  // Nothing is allocated for an empty result, but the data mark is still passed on.
  if (n == 0) return {{}, a.data || b.data};
  char* p = e.allocate(n);
  std::string_view left = a.s;
  if (move_blanks) left = trim_right(left);
  left.copy(p, left.size());
  b.s.copy(p + left.size(), b.s.size());
  // Fills what trimming left over. "AB  " minus "CD" has n = 6: "AB" and "CD" are copied and two
  // blanks follow, giving "ABCD  ". Without trimming the count is zero.
  std::memset(p + left.size() + b.s.size(), ' ', n - left.size() - b.s.size());
  // One side from data is enough to mark the whole text as data, so joining it with program text
  // does not remove the mark.
  return {{p, n}, a.data || b.data};
}

// Character + (joining) and - (joining with the left side's trailing blanks moved to the end).
class Join final : public TextNode {
 public:
  Join(bool move_blanks, NodePtr l, NodePtr r)
      : move_blanks_(move_blanks), l_(std::move(l)), r_(std::move(r)) {}
  Text text(Eval& e) const override {
    const Text a = l_->text(e);
    const Text b = r_->text(e);
    return join(e, a, b, move_blanks_);
  }
  void append(Eval& e, std::string& out) const override {
    // Moving blanks needs the finished left side and the right side together, so this form builds
    // the whole text first. A plain join can hand each side straight to out, which saves the
    // scratch copy at every level of a chain such as a + b + c.
    if (move_blanks_) return TextNode::append(e, out);
    l_->append(e, out);
    r_->append(e, out);
  }

 private:
  bool move_blanks_;
  NodePtr l_, r_;
};

std::int32_t shift_date(std::int32_t jd, double days) {
  // The empty date stays empty whatever is added to it.
  if (jd == 0) return 0;
  // Tested before the cast, because converting a double that does not fit into an int32 is
  // undefined. Such shifts give the empty date rather than an error.
  if (!std::isfinite(days) || std::fabs(days) > 1e7) return 0;
  // The cast drops the fraction towards zero: 1.9 days count as 1 and -1.9 as -1.
  return Date::from_julian(jd).plus_days(static_cast<std::int32_t>(days)).julian();
}

// Compares two results of any types: the rules of the typed nodes, chosen when evaluated.
bool compare_scalars(Eval& e, Op op, const Scalar& a, const Scalar& b) {
  // Handled before the general type check, since both sides have to be text here and equal types
  // alone would not be enough.
  if (op == Op::kContains) {
    if (a.type != Type::kText || b.type != Type::kText) type_mismatch();
    return !a.text.empty() && b.text.find(a.text) != std::string_view::npos;
  }
  // Nothing is converted to make the types meet; a number against a text is an error, and so are
  // two nil results, which end in the default case.
  if (a.type != b.type) type_mismatch();
  switch (a.type) {
    case Type::kText:
      return holds(op, text_order(e, op, a.text, b.text));
    case Type::kNumber:
      return relate(op, a.number.value, b.number.value);
    case Type::kDate:
      return relate(op, a.date, b.date);
    case Type::kLogical:
      return relate<int>(op, a.logical, b.logical);
    default:
      type_mismatch();
  }
}

// Any operator on results whose types are known only when evaluated, and the rarer
// typed combinations (dates and numbers).
Scalar apply(Eval& e, Op op, const Scalar& a, const Scalar& b) {
  if (is_comparison(op)) return Scalar::of_logical(compare_scalars(e, op, a, b));
  if (op == Op::kAnd || op == Op::kOr) {
    if (a.type != Type::kLogical || b.type != Type::kLogical) type_mismatch();
    return Scalar::of_logical(op == Op::kAnd ? a.logical && b.logical : a.logical || b.logical);
  }
  // The pairs are tried by type first. Whatever fits none of them, such as a date plus a date,
  // reaches the mismatch at the end.
  if (a.type == Type::kNumber && b.type == Type::kNumber)
    return Scalar::of_number(arithmetic(e, op, a.number, b.number));
  if (a.type == Type::kText && b.type == Type::kText && (op == Op::kAdd || op == Op::kSub))
    return Scalar::of_text(join(e, {a.text, a.data}, {b.text, b.data}, op == Op::kSub));
  if (op == Op::kAdd && a.type == Type::kDate && b.type == Type::kNumber)
    return Scalar::of_date(shift_date(a.date, b.number.value));
  if (op == Op::kAdd && a.type == Type::kNumber && b.type == Type::kDate)
    return Scalar::of_date(shift_date(b.date, a.number.value));
  if (op == Op::kSub && a.type == Type::kDate && b.type == Type::kNumber)
    return Scalar::of_date(shift_date(a.date, -b.number.value));
  if (op == Op::kSub && a.type == Type::kDate && b.type == Type::kDate) {
    // With an empty date on either side the difference is 0, not the full julian number of the
    // other. Otherwise it is days: 2460010 - 2460000 gives 10. The subtraction is done in double,
    // so it cannot overflow an int32.
    const double days = a.date == 0 || b.date == 0 ? 0 : double(a.date) - double(b.date);
    return Scalar::of_number(Number::computed(days));
  }
  type_mismatch();
}

// The node for operands whose types are not all known when compiling, and for dates combined with
// numbers. Typed questions reach it through Node's defaults, which call eval() and check the
// result.
class Binary final : public Node {
 public:
  Binary(Type type, Op op, NodePtr l, NodePtr r)
      : Node(type), op_(op), l_(std::move(l)), r_(std::move(r)) {}
  Scalar eval(Eval& e) const override {
    if (op_ == Op::kAnd || op_ == Op::kOr) {
      const bool a = l_->test(e);
      // The left side settles .AND. when false and .OR. when true; the right side is then neither
      // evaluated nor checked for its type.
      if (op_ == Op::kAnd ? !a : a) return Scalar::of_logical(a);
      return Scalar::of_logical(r_->test(e));
    }
    const Scalar a = l_->eval(e);
    const Scalar b = r_->eval(e);
    return apply(e, op_, a, b);
  }

 private:
  Op op_;
  NodePtr l_, r_;
};

class UnaryMinus final : public Node {
 public:
  // The base takes the type from operand before it is moved into the member, as bases are
  // initialised first. An operand of unknown type keeps this node unknown as well.
  explicit UnaryMinus(NodePtr operand) : Node(operand->type()), operand_(std::move(operand)) {}
  Scalar eval(Eval& e) const override {
    const Scalar s = operand_->eval(e);
    if (s.type != Type::kNumber) type_mismatch();
    return Scalar::of_number(negate(s.number));
  }
  double num(Eval& e) const override { return -operand_->num(e); }

 private:
  NodePtr operand_;
};

// The type of `op` on operands of these types, when both are known; throws when they
// can never go together.
Type result_type(Op op, Type a, Type b) {
  // These give a logical whatever the operands are, so an unknown operand does not make the result
  // unknown. Whether the operands fit is checked elsewhere.
  if (is_comparison(op) || op == Op::kAnd || op == Op::kOr) return Type::kLogical;
  // One unknown side leaves the result open: a number plus a variable may turn out to be a number
  // or a date.
  if (!known(a) || !known(b)) return Type::kAny;
  if (a == Type::kNumber && b == Type::kNumber) return Type::kNumber;
  if (op == Op::kAdd || op == Op::kSub) {
    if (a == Type::kText && b == Type::kText) return Type::kText;
    if (a == Type::kDate && b == Type::kNumber) return Type::kDate;
    if (op == Op::kAdd && a == Type::kNumber && b == Type::kDate) return Type::kDate;
    // Days between two dates. The reverse of a date shift, a number minus a date, has no meaning
    // and falls through to the mismatch.
    if (op == Op::kSub && a == Type::kDate && b == Type::kDate) return Type::kNumber;
  }
  type_mismatch();
}

NodePtr make_comparison(Op op, NodePtr l, NodePtr r) {
  const Type a = l->type(), b = r->type();
  if (op == Op::kContains) {
    // A side known to be no text is refused now, even when the other is still unknown.
    if ((known(a) && a != Type::kText) || (known(b) && b != Type::kText)) type_mismatch();
    if (a == Type::kText && b == Type::kText) {
      // The field must be of the current source, because ContainsInField always calls itself
      // plain.
      const auto* f = dynamic_cast<const TextField*>(r.get());
      if (l->constant() != nullptr && f != nullptr && f->field().source == kCurrentSource)
        return std::make_unique<ContainsInField>(l->constant()->text(), f->field());
      return std::make_unique<Contains>(std::move(l), std::move(r));
    }
    return std::make_unique<Binary>(Type::kLogical, op, std::move(l), std::move(r));
  }
  if (!known(a) || !known(b))
    return std::make_unique<Binary>(Type::kLogical, op, std::move(l), std::move(r));
  // Both types are known from here on, so unequal ones can never compare and the error is raised
  // while compiling. Nil has no order and is refused too.
  if (a != b || a == Type::kNil) type_mismatch();
  // Only a constant on the right gets the special nodes; with it on the left, as in 5 < field, the
  // general typed node is used. The pointer leads into r, which is destroyed when this function
  // returns, so the nodes keep copies of the text or number.
  const Value* c = r->constant();
  switch (a) {
    case Type::kText:
      if (c != nullptr) {
        // The field description is copied into the new node, and the old field node in l goes away
        // with this call.
        if (auto* f = dynamic_cast<const TextField*>(l.get()); f && f->field().source == 0)
          return std::make_unique<CompareTextFieldConst>(op, f->field(), c->text());
        if (auto* s = dynamic_cast<const SoundexField*>(l.get()))
          return std::make_unique<CompareSoundexFieldConst>(op, s->field(), c->text());
        return std::make_unique<CompareTextConst>(op, std::move(l), c->text());
      }
      return std::make_unique<CompareText>(op, std::move(l), std::move(r));
    case Type::kNumber:
      if (c != nullptr) {
        if (auto* f = dynamic_cast<const NumberField*>(l.get()); f && f->field().source == 0)
          return std::make_unique<CompareNumberFieldConst>(op, f->field(), c->as_double());
        // The place number is compared directly, so the usual "AT(...) > 0" test builds no Number.
        // The node l itself is handed over and kept.
        if (dynamic_cast<const AtInField*>(l.get()) != nullptr)
          return std::make_unique<CompareAtInFieldConst>(op, std::move(l), c->as_double());
        return std::make_unique<CompareNumberConst>(op, std::move(l), c->as_double());
      }
      return std::make_unique<CompareNumber>(op, std::move(l), std::move(r));
    case Type::kDate:
      return std::make_unique<CompareDate>(op, std::move(l), std::move(r));
    default:
      return std::make_unique<CompareLogical>(op, std::move(l), std::move(r));
  }
}

}  // namespace

bool is_comparison(Op op) {
  // Depends on the order of Op: comparison operators must stand between kEq and kContains, and
  // other operators outside that range.
  return op >= Op::kEq && op <= Op::kContains;
}

// Gives a negative, zero or positive order. With exact off the right side acts as a prefix:
// "SMITH" against "SM" is 0, but "SM" against "SMITH" is -1, so swapping the sides can change the
// answer. With exact on, only trailing blanks are disregarded.
int compare_text(std::string_view a, std::string_view b, bool exact) {
  if (exact) {
    a = trim_right(a);
    b = trim_right(b);
  } else {
    // An empty right side equals any text when exact is off.
    if (b.empty()) return 0;
    if (a.size() > b.size()) a = a.substr(0, b.size());
  }
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  if (common > 0) {
    const int c = std::memcmp(a.data(), b.data(), common);
    // memcmp() compares bytes as unsigned, so characters above 127 come after the ASCII ones; the
    // tails below keep to the same order.
    if (c != 0) return c;
  }
  // The shorter side counts as blank-padded.
  for (std::size_t i = common; i < a.size(); ++i)
    if (a[i] != ' ') return static_cast<unsigned char>(a[i]) < ' ' ? -1 : 1;
  // Here a is the shorter side and its missing places count as blanks. For "AB" against "ABC" the
  // "C" is above a blank, so a is smaller and the result is -1; a control character below the
  // blank gives 1.
  for (std::size_t i = common; i < b.size(); ++i)
    if (b[i] != ' ') return static_cast<unsigned char>(b[i]) < ' ' ? 1 : -1;
  return 0;
}

// Types without a case of their own are read as text over the field's full width.
NodePtr make_field(const FieldRef& field) {
  switch (field.type) {
    case 'N':
      return std::make_unique<NumberField>(field);
    case 'D':
      return std::make_unique<DateField>(field);
    case 'L':
      return std::make_unique<LogicalField>(field);
    case 'M':
      return std::make_unique<MemoField>(field);
    default:
      return std::make_unique<TextField>(field);
  }
}

NodePtr make_variable(std::string name) {
  return std::make_unique<Variable>(std::move(name));
}

NodePtr make_call(std::string name, std::vector<NodePtr> args) {
  return std::make_unique<Call>(std::move(name), std::move(args));
}

NodePtr make_binary(Op op, NodePtr l, NodePtr r) {
  const Type a = l->type(), b = r->type();
  if (op == Op::kAnd || op == Op::kOr) {
    if ((known(a) && a != Type::kLogical) || (known(b) && b != Type::kLogical)) type_mismatch();
    if (a == Type::kLogical && b == Type::kLogical) {
      if (l->plain() && r->plain()) {
        // Plain tests have no effects and fail only where there is no record: the order
        // of the two sides does not change the answer.
        if (op == Op::kAnd && run_rank(*r) < run_rank(*l)) std::swap(l, r);
        if (op == Op::kAnd) return std::make_unique<PlainAnd>(std::move(l), std::move(r));
        return std::make_unique<PlainOr>(std::move(l), std::move(r));
      }
      if (op == Op::kAnd) return std::make_unique<And>(std::move(l), std::move(r));
      return std::make_unique<Or>(std::move(l), std::move(r));
    }
    return std::make_unique<Binary>(Type::kLogical, op, std::move(l), std::move(r));
  }
  if (is_comparison(op)) return make_comparison(op, std::move(l), std::move(r));
  const Type t = result_type(op, a, b);
  if (t == Type::kNumber && a == Type::kNumber && b == Type::kNumber)
    return std::make_unique<Arithmetic>(op, std::move(l), std::move(r));
  if (t == Type::kText && a == Type::kText && b == Type::kText)
    return std::make_unique<Join>(op == Op::kSub, std::move(l), std::move(r));
  return std::make_unique<Binary>(t, op, std::move(l), std::move(r));
}

// Returns nullptr when the short form does not apply. The operands are only read and copied from,
// so the caller still owns them and can build the general call.
NodePtr make_at_in_field(const Node& needle, const Node& hay) {
  const auto* f = dynamic_cast<const TextField*>(&hay);
  if (needle.constant() == nullptr || f == nullptr || f->field().source != kCurrentSource)
    return nullptr;
  return std::make_unique<AtInField>(needle.constant()->text(), f->field());
}

// Works like make_at_in_field(): nullptr means no short form, and the argument stays with the
// caller. The source test matters because the comparison made from this node calls itself plain.
NodePtr make_soundex_of_field(const Node& argument) {
  const auto* f = dynamic_cast<const TextField*>(&argument);
  if (f == nullptr || f->field().source != kCurrentSource) return nullptr;
  return std::make_unique<SoundexField>(f->field());
}

NodePtr make_not(NodePtr operand) {
  if (known(operand->type()) && operand->type() != Type::kLogical) type_mismatch();
  if (operand->type() == Type::kLogical) return std::make_unique<Not>(std::move(operand));
  // Of unknown type: checked when evaluated, through test().
  return std::make_unique<Not>(std::move(operand));
}

// An operand of unknown type is let through; UnaryMinus checks it on evaluation.
NodePtr make_negate(NodePtr operand) {
  if (known(operand->type()) && operand->type() != Type::kNumber) type_mismatch();
  return std::make_unique<UnaryMinus>(std::move(operand));
}

// A plus sign changes nothing, so the operand is returned as it is and no node is added; a field
// or constant keeps its own class and can still get a special comparison node.
NodePtr make_unary_plus(NodePtr operand) {
  if (known(operand->type()) && operand->type() != Type::kNumber) type_mismatch();
  return operand;
}

}  // namespace vortel::expr
