/*
 * Runs compiled expressions and keeps the recently compiled ones for reuse. compile() parses a
 * text into a tree of nodes and gives its root to a Program, whose evaluating methods each build a
 * fresh Eval over the caller's frame and pass it to the root. count_true() and first_true() take
 * packed records of equal length and hand them to the root's select_block() one block at a time.
 * ProgramCache looks a program up by layout and text, compiles it when missing, and drops the one
 * unused longest once its capacity is passed.
 */
#include <algorithm>
#include <array>
#include <list>
#include <unordered_map>
#include <utility>

#include "platform/expr/expr.h"
#include "platform/expr/functions.h"
#include "platform/expr/node.h"

namespace vortel::expr {

namespace {

constexpr std::size_t kSelectBlock = 1024;  // records a count tests together
constexpr std::size_t kSearchBlock = 64;    // records a search tests together

}  // namespace

Program::Program(std::string text, std::unique_ptr<Node> root)
    : text_(std::move(text)), root_(std::move(root)) {}

Program::~Program() = default;

ValueType Program::static_type() const {
  return value_type_of(root_->type());
}

Value Program::evaluate(const Frame& frame) const {
  Eval e(frame);
  return to_value(root_->eval(e));
}

bool Program::test(const Frame& frame) const {
  Eval e(frame);
  return root_->test(e);
}

void Program::append_text(const Frame& frame, std::string& out) const {
  Eval e(frame);
  root_->append(e, out);
}

bool Program::plain() const {
  return root_->plain();
}

std::uint64_t Program::count_true(const Frame& frame, const EvalSettings& settings,
                                  const std::uint8_t* records, std::size_t n, std::size_t length,
                                  bool skip_deleted) const {
  Eval e(frame, &settings);
  const Node& root = *root_;
  std::uint64_t total = 0;
  std::array<std::uint32_t, kSelectBlock> sel;
  for (std::size_t start = 0; start < n; start += kSelectBlock) {
    const std::size_t m = std::min(kSelectBlock, n - start);
    const std::uint8_t* block = records + start * length;
    // The last block may be short: 2500 records are tested as 1024, 1024 and 452. Only the
    // returned number counts here; sel is scratch space that the next block reuses.
    total += root.select_block(e, block, length, m, skip_deleted, sel.data());
  }
  return total;
}

std::size_t Program::first_true(const Frame& frame, const EvalSettings& settings,
                                const std::uint8_t* records, std::size_t n, std::size_t length,
                                bool skip_deleted) const {
  Eval e(frame, &settings);
  const Node& root = *root_;
  // Small blocks: a search mostly stops near where it starts.
  std::array<std::uint32_t, kSearchBlock> sel;
  for (std::size_t start = 0; start < n; start += kSearchBlock) {
    const std::size_t m = std::min(kSearchBlock, n - start);
    const std::uint8_t* block = records + start * length;
    // sel holds positions within the block, lowest first as this search needs, so start is added:
    // position 5 in the block that starts at 128 is record 133.
    if (root.select_block(e, block, length, m, skip_deleted, sel.data()) > 0)
      return start + sel[0];
  }
  return n;
}

ProgramPtr compile(std::string_view text, EvalContext& context, TextFrom from) {
  return std::make_shared<const Program>(std::string(text), parse(text, context, from));
}

// Least recently used programs go first when the cache is full.
struct ProgramCache::Impl {
  struct Key {
    std::uint64_t layout;
    std::string text;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<std::string>()(k.text) ^ (std::hash<std::uint64_t>()(k.layout) * 31);
    }
  };
  using Order = std::list<std::pair<Key, ProgramPtr>>;

  std::size_t capacity;
  Order order;  // most recent first
  std::unordered_map<Key, Order::iterator, KeyHash> index;
};

ProgramCache::ProgramCache(std::size_t capacity) : impl_(std::make_unique<Impl>()) {
  // At least 1, because get() inserts before it evicts: with 0 each new program would be dropped
  // at once.
  impl_->capacity = capacity == 0 ? 1 : capacity;
}

ProgramCache::~ProgramCache() = default;

ProgramPtr ProgramCache::get(std::string_view text, std::uint64_t layout, EvalContext& context) {
  Impl::Key key{layout, std::string(text)};
  if (auto it = impl_->index.find(key); it != impl_->index.end()) {
    // splice() relinks the list node without copying it, so the iterator held in the index stays
    // valid.
    impl_->order.splice(impl_->order.begin(), impl_->order, it->second);
    return it->second->second;
  }
  // Compiled before the cache is touched, so a text that fails to parse by throwing leaves no
  // entry behind.
  ProgramPtr program = compile(text, context);
  impl_->order.emplace_front(key, program);
  impl_->index.emplace(std::move(key), impl_->order.begin());
  if (impl_->order.size() > impl_->capacity) {
    // The index entry goes first, since its key is read from the list element that pop_back()
    // destroys.
    impl_->index.erase(impl_->order.back().first);
    impl_->order.pop_back();
  }
  return program;
}

void ProgramCache::clear() {
  impl_->index.clear();
  impl_->order.clear();
}

}  // namespace vortel::expr
