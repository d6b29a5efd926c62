/*
 * Empties the buffer into the descriptor, looping over partial writes. The first failure sticks:
 * later calls write nothing and drop what was ready to go.
 */
#include "tools/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/cp437.h"

namespace vortel::tools {

bool Output::write_out(bool all) {
  std::string kept;
  if (safe_) {
    // The cut tail stays unconverted and returns to the buffer, to be converted once, whole.
    const std::size_t cut = all ? 0 : cp437::incomplete_tail(buffer_);
    kept = buffer_.substr(buffer_.size() - cut);
    buffer_ = cp437::terminal_safe(std::string_view(buffer_).substr(0, buffer_.size() - cut));
  }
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
  buffer_ = std::move(kept);
  return !failed_;
}

}  // namespace vortel::tools
