// Standard output of vortel-db: buffered, written whole, and with a write failure
// remembered, so that a listing cut short by a full disk is never reported as done.
#pragma once

#include <string>
#include <string_view>

namespace vortel::tools {

class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  ~Output() { flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Output& operator<<(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushAt) flush();
    return *this;
  }
  Output& operator<<(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= kFlushAt) flush();
    return *this;
  }
  // Writes what is buffered; false once any write has failed.
  bool flush();
  bool failed() const { return failed_; }
  // The reason of the first failed write.
  const std::string& error() const { return error_; }

 private:
  static constexpr std::size_t kFlushAt = std::size_t{1} << 16;
  int fd_;
  std::string buffer_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace vortel::tools
