/*
 * Connects names that arrive as text to the functions behind them. The registry maps an
 * upper-cased name to a row of a module's table. An OperationRef holds just the name and goes back
 * through Runtime::invoke at each call, which finds the row, checks the argument count and hands
 * the function an Args view of the values. HotKeys stores one such reference per key code and
 * gives back the old one on a rebind, so a caller can undo its binding.
 */
#include "platform/runtime/registry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/core/text.h"
#include "platform/runtime/hot_keys.h"
#include "platform/runtime/runtime.h"

namespace vortel::runtime {

// --- Args ---------------------------------------------------------------------------

const Value& Args::operator[](std::size_t i) const {
  // Static, because the reference returned for an omitted argument must outlive this call.
  static const Value kNil;
  return i < values_.size() ? values_[i] : kNil;
}

void Args::wrong_type(std::size_t i, const char* expected) const {
  // Messages count arguments from 1: index 0 is reported as "Argument 1". fail() throws, so a
  // getter reads its value only after the type check has passed.
  rt_->fail("Argument " + std::to_string(i + 1) + " must be " + expected);
}

std::string Args::text(std::size_t i) const {
  const Value& v = (*this)[i];
  if (!v.is_character()) wrong_type(i, "character");
  return v.text();
}

double Args::number(std::size_t i) const {
  const Value& v = (*this)[i];
  if (!v.is_number()) wrong_type(i, "numeric");
  return v.as_double();
}

int Args::integer(std::size_t i) const {
  // The whole part, kept within int (a value from expression text can be anything).
  return whole_within(number(i), std::numeric_limits<int>::max());
}

bool Args::logical(std::size_t i) const {
  const Value& v = (*this)[i];
  if (!v.is_logical()) wrong_type(i, "logical");
  return v.as_bool();
}

Date Args::date(std::size_t i) const {
  const Value& v = (*this)[i];
  if (!v.is_date()) wrong_type(i, "a date");
  return v.as_date();
}

std::optional<std::string> Args::opt_text(std::size_t i) const {
  if (!has(i)) return std::nullopt;
  return text(i);
}

std::optional<double> Args::opt_number(std::size_t i) const {
  if (!has(i)) return std::nullopt;
  return number(i);
}

std::optional<int> Args::opt_integer(std::size_t i) const {
  if (!has(i)) return std::nullopt;
  return integer(i);
}

std::optional<bool> Args::opt_logical(std::size_t i) const {
  if (!has(i)) return std::nullopt;
  return logical(i);
}

// --- Registry -----------------------------------------------------------------------

void Registry::add(std::span<const OperationEntry> entries) {
  for (const OperationEntry& entry : entries) {
    std::string key = upper(entry.name);
    // The row is copied but its name is a view, so a table's name text must outlive the registry.
    // On a duplicate the first row stays, as do the rows added before the throw.
    if (!entries_.emplace(key, entry).second)
      throw std::logic_error("operation registered twice: " + key);
  }
}

const OperationEntry* Registry::find(std::string_view name) const {
  auto it = entries_.find(upper(trim(name)));
  // The pointer stays good when later tables are added: growing an unordered_map does not move its
  // elements.
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> Registry::names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

Value OperationRef::operator()(Runtime& rt, std::span<const Value> args) const {
  return rt.invoke(name_, args);
}

// --- Hot keys -----------------------------------------------------------------------

std::optional<OperationRef> HotKeys::bind(int key, OperationRef operation) {
  std::optional<OperationRef> before = unbind(key);
  bindings_[key] = std::move(operation);
  return before;
}

std::optional<OperationRef> HotKeys::unbind(int key) {
  auto it = bindings_.find(key);
  if (it == bindings_.end()) return std::nullopt;
  // Moved out first, since erase() destroys the stored reference.
  OperationRef before = std::move(it->second);
  bindings_.erase(it);
  return before;
}

const OperationRef* HotKeys::find(int key) const {
  auto it = bindings_.find(key);
  return it == bindings_.end() ? nullptr : &it->second;
}

void HotKeys::restore(int key, const std::optional<OperationRef>& binding) {
  // An empty `binding` means the key was free before bind(), so it is freed again.
  if (binding)
    bindings_[key] = *binding;
  else
    bindings_.erase(key);
}

}  // namespace vortel::runtime
