// Program-wide variables: the names that expression text and the hot-key context must
// see (headings, the current filter, the value a VALID checks). Public variables live for
// the whole run; private ones belong to the frame of the operation that created them and
// are visible to everything it calls (dynamic scope) until it returns.
//
// Each name is declared once, typed, beside the module that owns it:
//     inline constexpr Var<std::string> MFILTER{"MFILTER"};
// C++ code reads and writes through the handle; expression text uses the name. Reading a
// missing name or one of another type is a platform failure, never a silent default.
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/value.h"

namespace vortel::runtime {

// A typed name. T is one of std::string, double, int, bool, Date or Value (any type).
template <class T>
struct Var {
  std::string_view name;
};

// Converts between Values and the C++ types of Var handles.
template <class T>
struct VarTraits;

template <>
struct VarTraits<std::string> {
  static bool matches(const Value& v) { return v.is_character(); }
  static std::string from(const Value& v) { return v.text(); }
  static Value to(std::string s) { return Value::character(std::move(s)); }
  static constexpr const char* kTypeName = "character";
};
template <>
struct VarTraits<double> {
  static bool matches(const Value& v) { return v.is_number(); }
  static double from(const Value& v) { return v.as_double(); }
  static Value to(double d) { return Value::number(d); }
  static constexpr const char* kTypeName = "numeric";
};
// A number held under a whole-number name may have come from anywhere a value can (a
// table's field, an entry, a host's setting): its whole number within int's range, NaN as 0.
template <>
struct VarTraits<int> {
  static bool matches(const Value& v) { return v.is_number(); }
  static int from(const Value& v) {
    return whole_within(v.as_double(), std::numeric_limits<int>::max());
  }
  static Value to(int i) { return Value::number(static_cast<double>(i)); }
  static constexpr const char* kTypeName = "numeric";
};
template <>
struct VarTraits<bool> {
  static bool matches(const Value& v) { return v.is_logical(); }
  static bool from(const Value& v) { return v.as_bool(); }
  static Value to(bool b) { return Value::logical(b); }
  static constexpr const char* kTypeName = "logical";
};
template <>
struct VarTraits<Date> {
  static bool matches(const Value& v) { return v.is_date(); }
  static Date from(const Value& v) { return v.as_date(); }
  static Value to(Date d) { return Value::date(d); }
  static constexpr const char* kTypeName = "date";
};
template <>
struct VarTraits<Value> {
  static bool matches(const Value&) { return true; }
  static Value from(const Value& v) { return v; }
  static Value to(Value v) { return v; }
  static constexpr const char* kTypeName = "any";
};

class Vars {
 public:
  // Raised for a missing name or a wrong type: (name, what went wrong). The run-time turns
  // it into a platform failure naming the running operation.
  using FailureHandler = std::function<void(const std::string& description)>;
  explicit Vars(FailureHandler on_failure = {});

  // Frames of private variables, one per running operation.
  void push_frame();
  void pop_frame();
  std::size_t depth() const { return frames_.size(); }

  // A public variable: created (or overwritten) at the bottom, visible for the whole run
  // unless a private of the same name hides it.
  void set_public(std::string_view name, Value value);
  // A private variable of the current frame, hiding any outer one of that name.
  void set_private(std::string_view name, Value value);
  // Assignment: the visible variable of that name takes the value; when there is none, a
  // private of the current frame is created (as an assignment in an operation does).
  void assign(std::string_view name, Value value);
  // The visible variable, or nullptr.
  const Value* find(std::string_view name) const;
  bool exists(std::string_view name) const { return find(name) != nullptr; }
  // The frame the visible variable of that name belongs to (0 for a public one, n for the
  // n-th frame), or nothing when there is none.
  std::optional<std::size_t> frame_of(std::string_view name) const;
  // Removes the visible variable of that name (the outer one becomes visible again).
  void release(std::string_view name);

  // Typed access through handles.
  template <class T>
  T get(const Var<T>& var) const {
    const Value* v = find(var.name);
    if (v == nullptr) fail("Variable does not exist: " + std::string(var.name));
    if (!VarTraits<T>::matches(*v))
      fail("Variable " + std::string(var.name) + " is not " + VarTraits<T>::kTypeName);
    return VarTraits<T>::from(*v);
  }
  // The value when the name exists with the handle's type, else `fallback` (optional
  // settings that a host may define, such as COMM_PORT).
  template <class T>
  T get_or(const Var<T>& var, T fallback) const {
    const Value* v = find(var.name);
    if (v == nullptr || !VarTraits<T>::matches(*v)) return fallback;
    return VarTraits<T>::from(*v);
  }
  template <class T>
  void set_public(const Var<T>& var, T value) {
    set_public(var.name, VarTraits<T>::to(std::move(value)));
  }
  template <class T>
  void set_private(const Var<T>& var, T value) {
    set_private(var.name, VarTraits<T>::to(std::move(value)));
  }
  template <class T>
  void assign(const Var<T>& var, T value) {
    assign(var.name, VarTraits<T>::to(std::move(value)));
  }
  template <class T>
  bool exists(const Var<T>& var) const {
    return exists(var.name);
  }

 private:
  struct Binding {
    std::size_t depth;  // 0 = public; n = the n-th frame
    Value value;
  };
  [[noreturn]] void fail(const std::string& description) const;
  std::vector<Binding>* bindings(std::string_view name);
  const std::vector<Binding>* bindings(std::string_view name) const;

  std::unordered_map<std::string, std::vector<Binding>> names_;  // upper-cased names
  std::vector<std::vector<std::string>> frames_;                 // names created per frame
  FailureHandler on_failure_;
};

}  // namespace vortel::runtime
