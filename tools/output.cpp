/*
 * Drains the buffer to the descriptor, going on after short writes and interrupted calls.
 */
#include "tools/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vortel::tools {

bool Output::flush() {
  std::size_t done = 0;
  while (!failed_ && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      error_ = n < 0 ? std::strerror(errno) : "nothing could be written";
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Cleared even after a failure, so unwritten text is dropped and cannot pile up.
  buffer_.clear();
  return !failed_;
}

}  // namespace vortel::tools
