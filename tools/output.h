// Standard output of vortel-db: buffered, written whole, and with a write failure
// remembered, so that a listing cut short by a full disk is never reported as done.
#pragma once

#include <string>
#include <string_view>

namespace vortel::tools {

class Output {
 public:
  // With `terminal_safe` every byte passes through cp437::terminal_safe() on its way out
  // (standard error, and standard output when it is a terminal); otherwise the bytes go
  // out exactly as given (a file or a pipe).
  explicit Output(int fd, bool terminal_safe = false) : fd_(fd), safe_(terminal_safe) {}
  ~Output() { flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Output& operator<<(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushAt) write_out(false);
    return *this;
  }
  Output& operator<<(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= kFlushAt) write_out(false);
    return *this;
  }
  // Writes what is buffered; false once any write has failed.
  bool flush() { return write_out(true); }
  bool failed() const { return failed_; }
  // The reason of the first failed write.
  const std::string& error() const { return error_; }
  int fd() const { return fd_; }

 private:
  static constexpr std::size_t kFlushAt = std::size_t{1} << 16;
  // Writes the buffer; without `all`, a character cut at its end waits for the rest.
  bool write_out(bool all);
  int fd_;
  bool safe_;
  std::string buffer_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace vortel::tools
