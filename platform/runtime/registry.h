// The named operations that arrive as text: hot keys, menu dispatch, the callbacks that
// browsers, memo editors and forms are given by name ("querybrow", "frowlfun"), and the
// functions that VALID and column expressions call ("checknm(field_name)"). Each module
// hands the registry one static table of its operations; an adapter per row unpacks the
// Values once, at the edge. C++ callers call the typed functions directly.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/value.h"

namespace vortel::runtime {

class Runtime;

// The arguments of a call by name. Operations tell an omitted argument (index past
// count()) from an empty one; typed getters raise a platform failure on a wrong type.
class Args {
 public:
  Args(Runtime& rt, std::span<const Value> values) : rt_(&rt), values_(values) {}

  std::size_t count() const { return values_.size(); }
  bool has(std::size_t i) const { return i < values_.size() && !values_[i].is_nil(); }
  const Value& operator[](std::size_t i) const;  // NIL when omitted
  std::span<const Value> all() const { return values_; }

  std::string text(std::size_t i) const;
  double number(std::size_t i) const;
  // The whole part of a number (towards zero), kept within int; NaN gives 0.
  int integer(std::size_t i) const;
  bool logical(std::size_t i) const;
  Date date(std::size_t i) const;
  // Nothing when omitted (or NIL); a wrong type is still a failure.
  std::optional<std::string> opt_text(std::size_t i) const;
  std::optional<double> opt_number(std::size_t i) const;
  std::optional<int> opt_integer(std::size_t i) const;
  std::optional<bool> opt_logical(std::size_t i) const;

 private:
  [[noreturn]] void wrong_type(std::size_t i, const char* expected) const;
  Runtime* rt_;
  std::span<const Value> values_;
};

using OperationFn = Value (*)(Runtime&, const Args&);

struct OperationEntry {
  std::string_view name;
  int min_args = 0;
  int max_args = 0;
  OperationFn fn = nullptr;
};

class Registry {
 public:
  // Adds a module's table. Names are matched without regard to case; a name added twice is
  // a programming error (std::logic_error).
  void add(std::span<const OperationEntry> entries);
  const OperationEntry* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  std::vector<std::string> names() const;

 private:
  std::unordered_map<std::string, OperationEntry> entries_;  // keyed by upper-cased name
};

// A callback given by name. The name is kept as given; it is looked up when called, so a
// name that is not registered fails then, naming the operation that does not exist.
class OperationRef {
 public:
  OperationRef() = default;
  explicit OperationRef(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  bool empty() const { return name_.empty(); }
  Value operator()(Runtime& rt, std::span<const Value> args = {}) const;

 private:
  std::string name_;
};

}  // namespace vortel::runtime
