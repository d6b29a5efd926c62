// Results of code that reads and writes bytes on disk: a value, or an error that names
// the file, the DOS error number the desk reports, and what went wrong.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vortel {

enum class ErrorCode {
  kNotFound,  // no such file (DOS 2)
  kExists,    // the file is there already (DOS 80)
  kLocked,    // another station holds it (DOS 32/33)
  kCorrupt,   // the bytes do not make a valid file of that kind
  kIoError,   // the operating system refused a read or write
  kDiskFull,  // no room left (DOS 39)
  kInvalid,   // a request that cannot be carried out (bad name, bad definition)
  kReadOnly,  // the file is open for reading only
};

struct Error {
  ErrorCode code = ErrorCode::kIoError;
  int dos_error = 0;    // DOS error number mapped from errno (0 when none applies)
  std::string file;     // the file concerned, as named by the caller
  std::string message;  // what went wrong, in words

  // "file: message", or the message alone when no file applies.
  std::string describe() const { return file.empty() ? message : file + ": " + message; }

  static Error corrupt(std::string file, std::string message) {
    return {ErrorCode::kCorrupt, 0, std::move(file), std::move(message)};
  }
  static Error invalid(std::string file, std::string message) {
    return {ErrorCode::kInvalid, 0, std::move(file), std::move(message)};
  }
};

// A value of type T or an Error. Ignoring a Result takes a visible call (`.ignore()`).
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

  void ignore() const {}

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }
  void ignore() const {}

 private:
  Error error_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace vortel

// Returns the error of `expr` from the enclosing function, which returns a Result.
#define VORTEL_TRY(expr)                                                        \
  do {                                                                          \
    auto vortel_try_result_ = (expr);                                           \
    if (!vortel_try_result_.ok()) return std::move(vortel_try_result_).error(); \
  } while (0)
