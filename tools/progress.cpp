#include "tools/progress.h"

#include <unistd.h>

#include <cerrno>

#include "platform/core/cp437.h"
#include "platform/core/text.h"

namespace vortel::tools {
namespace {

constexpr auto kQuiet = std::chrono::seconds(1);  // work this short says nothing
constexpr auto kBetween = std::chrono::milliseconds(100);
constexpr std::size_t kWidest = 79;  // one line of an 80-column terminal

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a progress line is never worth failing for
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

Progress::Progress(Output& err)
    : err_(err), shown_(::isatty(err.fd()) == 1), start_(Clock::now()), last_(start_) {}

void Progress::at(std::string_view what, std::size_t done, std::size_t total) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < kQuiet || (width_ != 0 && now - last_ < kBetween)) return;
  last_ = now;
  std::string line = "vortel-db: " + std::string(what) + " " + grouped(done);
  if (total != 0) line += " of " + grouped(total);
  show(line);
}

void Progress::clear() {
  if (width_ == 0) return;
  std::string out(width_ + 2, ' ');
  out.front() = '\r';
  out.back() = '\r';
  write_all(err_.fd(), out);
  width_ = 0;
}

void Progress::show(const std::string& line) {
  // What is already waiting to be written goes first, so the line never cuts into it.
  err_.flush();
  std::string text = cp437::terminal_safe(line);
  std::size_t width = 0, cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // a character's rest
    if (width == kWidest) {
      cut = i;
      break;
    }
    ++width;
  }
  text.resize(cut);
  std::string out(1, '\r');
  out.append(text);
  if (width < width_) out.append(width_ - width, ' ');
  write_all(err_.fd(), out);
  width_ = width;
}

}  // namespace vortel::tools
