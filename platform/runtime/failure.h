// Failures of the platform itself: an expression that cannot be evaluated, a named
// operation that does not exist, a file that cannot be opened, a printer fault. They carry
// the name of the operation that was running, a line and a description. Raised inside an
// accessory, a failure ends only that accessory's action (Runtime::contain); at the main
// level the top level shows "Proc OPERATION line N, description" on row 0 and ends the
// program.
#pragma once

#include <exception>
#include <string>

namespace vortel::runtime {

enum class FailureKind {
  kGeneral,   // ends the program after the message
  kFileOpen,  // a file that cannot be opened (not a network conflict): "Retry? (Y/N)" first
  kPrinter,   // a printer fault: "Retry? (Y/N)" first
};

class PlatformFailure : public std::exception {
 public:
  PlatformFailure(std::string operation, int line, std::string description,
                  FailureKind kind = FailureKind::kGeneral)
      : operation_(std::move(operation)),
        line_(line),
        description_(std::move(description)),
        kind_(kind),
        text_("Proc " + operation_ + " line " + std::to_string(line_) + ", " + description_) {}

  const std::string& operation() const { return operation_; }
  int line() const { return line_; }
  const std::string& description() const { return description_; }
  FailureKind kind() const { return kind_; }
  bool retryable() const { return kind_ != FailureKind::kGeneral; }
  // True once the user has seen the failure and answered "Retry? (Y/N)" with N: it need not
  // be shown again.
  bool answered() const { return answered_; }
  void set_answered() { answered_ = true; }
  // "Proc " + operation + " line " + number + ", " + description.
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string operation_;
  int line_;
  std::string description_;
  FailureKind kind_;
  std::string text_;
  bool answered_ = false;
};

}  // namespace vortel::runtime
