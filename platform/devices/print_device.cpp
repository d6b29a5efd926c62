#include "platform/devices/print_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/core/text.h"
#include "platform/files/env.h"

namespace vortel::devices {

namespace {

// The folder that would hold a new file of this name.
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Opens for appending without waiting: a device that is busy or a pipe without a reader
// refuses at once instead of hanging the desk.
int open_for_printing(const std::string& path, int extra_flags) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | extra_flags,
                0666);
}

}  // namespace

bool FilePrintDevice::ready() {
  if (path_.empty()) return false;
  const int fd = open_for_printing(path_, 0);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno != ENOENT) return false;
  return ::access(folder_of(path_).c_str(), W_OK | X_OK) == 0;
}

Status FilePrintDevice::deliver(std::string_view job) {
  if (path_.empty()) return Error::invalid(path_, "no printer file named");
  const int fd = open_for_printing(path_, O_CREAT);
  if (fd < 0) return files::error_from_errno(errno, path_, "cannot open the printer");
  // Opened without waiting; the job itself is written with waiting.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::size_t done = 0;
  while (done < job.size()) {
    const ssize_t n = ::write(fd, job.data() + done, job.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return files::error_from_errno(e, path_, "cannot write to the printer");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR)
    return files::error_from_errno(errno, path_, "cannot write to the printer");
  return {};
}

std::optional<std::vector<std::string>> split_command(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (const char c : text) {
    if (quote != 0) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quote != 0) return std::nullopt;
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::unique_ptr<PrintDevice> print_device_for(std::string_view setting) {
  const std::string_view value = trim(setting);
  if (value.empty()) return std::make_unique<FilePrintDevice>(kDefaultPrinterFile);
  if (value.front() == '|') {
    auto argv = split_command(value.substr(1));
    return std::make_unique<CommandPrintDevice>(argv ? std::move(*argv)
                                                     : std::vector<std::string>{});
  }
  return std::make_unique<FilePrintDevice>(std::string(value));
}

std::unique_ptr<PrintDevice> print_device_from_env() {
  const char* value = std::getenv(kPrinterSetting);
  return print_device_for(value != nullptr ? value : "");
}

}  // namespace vortel::devices

namespace vortel::devices {

namespace {

// Each part delivered as it comes: a file is appended to, part after part.
class DeliveringStream final : public PrintStream {
 public:
  explicit DeliveringStream(PrintDevice& device) : device_(device) {}
  Status write(std::string_view part) override { return device_.deliver(part); }
  Status finish() override { return {}; }

 private:
  PrintDevice& device_;
};

}  // namespace

std::unique_ptr<PrintStream> PrintDevice::open_stream() {
  return std::make_unique<DeliveringStream>(*this);
}

}  // namespace vortel::devices
