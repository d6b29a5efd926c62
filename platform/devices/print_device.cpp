/*
 * Picks a print device from a setting, converts job bytes to the device's encoding and appends
 * jobs to files or device nodes. print_device_for() builds the device, while encoding stays a
 * separate step: deliver() writes the bytes it is given, so the caller runs encode_job() first. A
 * file device opens its path for each delivery and closes it on every way out, so no descriptor
 * outlives a call. The default stream keeps only a reference to its device and turns each part
 * into one deliver(), so the device must outlive the stream.
 */
#include "platform/devices/print_device.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/core/text.h"
#include "platform/files/env.h"

namespace vortel::devices {

namespace {

// The folder that would hold a new file of this name.
std::string folder_of(const std::string& path) {
  // "/dev/lp0" gives "/dev", "printer.txt" gives "." and "/out" gives "/"; without the case for
  // position 0 the last would give an empty name.
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Opens for appending without waiting: a device that is busy or a pipe without a reader
// refuses at once instead of hanging the desk.
int open_for_printing(const std::string& path, int extra_flags) {
  // O_APPEND puts every write at the file's current end, and O_NOCTTY keeps a terminal device from
  // becoming the controlling terminal. The mode counts only when the caller adds O_CREAT.
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | extra_flags,
                0666);
}

// The slice of a wait between two interruption tests.
constexpr int kSliceMs = 100;

// The steady clock keeps a change of the system time from stretching or cutting short a wait.
double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string encode_job(std::string_view job, const CodePage& encoding) {
  if (encoding.is_437()) return std::string(job);
  // The whole job is tried first; only when that fails is it recoded byte by byte, so that a
  // character without a counterpart costs one "?" and its neighbours survive.
  if (auto whole = CodePage::cp437().recode(encoding, job)) return std::move(*whole);
  std::string out;
  for (const char c : job) {
    auto one = CodePage::cp437().recode(encoding, std::string_view(&c, 1));
    out += one ? *one : std::string("?");
  }
  return out;
}

bool FilePrintDevice::ready() {
  if (path_.empty()) return false;
  const int fd = open_for_printing(path_, 0);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // Only a missing file can still be ready. A refusal for any other reason, such as a pipe without
  // a reader, counts as not ready.
  if (errno != ENOENT) return false;
  // Making a new entry in a folder needs both write and search permission on it.
  return ::access(folder_of(path_).c_str(), W_OK | X_OK) == 0;
}

Status FilePrintDevice::deliver(std::string_view job) {
  if (path_.empty()) return Error::invalid(path_, "no printer file named");
  start_job();
  const int fd = open_for_printing(path_, O_CREAT);
  if (fd < 0) return files::error_from_errno(errno, path_, "cannot open the printer");
  // Written without blocking: a device that takes nothing for a while is a fault, and
  // the interruption test is asked while it waits.
  std::size_t done = 0;
  // Time is counted from the last byte accepted, not from the start of the job: with a bound of 30
  // seconds, a device that takes some bytes every 20 seconds never times out.
  double progress = seconds_now();
  while (done < job.size()) {
    const ssize_t n = ::write(fd, job.data() + done, job.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      progress = seconds_now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      // Saved first, because close() may change errno.
      const int e = errno;
      ::close(fd);
      return files::error_from_errno(e, path_, "cannot write to the printer");
    }
    if (interrupted()) {
      ::close(fd);
      return Error{ErrorCode::kIoError, 0, path_, "printing stopped"};
    }
    if (seconds_now() - progress > wait_bound()) {
      ::close(fd);
      return Error{ErrorCode::kIoError, 0, path_, "the printer takes nothing (timed out)"};
    }
    // The result of poll() is not needed: ready or not, the loop tries the write again, and the
    // short slice brings it back to the interruption test and the bound.
    pollfd watch{fd, POLLOUT, 0};
    ::poll(&watch, 1, kSliceMs);
  }
  // Some file systems report a failed write only at close, so its result counts as part of the
  // delivery.
  if (::close(fd) != 0 && errno != EINTR)
    return files::error_from_errno(errno, path_, "cannot write to the printer");
  return {};
}

std::optional<std::vector<std::string>> split_command(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  // Tells an empty quoted word from no word at all: lp "" gives two words, the second empty, while
  // extra blanks give none.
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
      // A quote does not end the word it stands in, so a'b c'd becomes the single word "ab cd".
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

std::unique_ptr<PrintDevice> print_device_for(std::string_view setting,
                                              std::string_view encoding) {
  const std::string_view value = trim(setting);
  std::unique_ptr<PrintDevice> device;
  if (value.empty()) {
    device = std::make_unique<FilePrintDevice>(kDefaultPrinterFile);
  } else if (value.front() == '|') {
    auto argv = split_command(value.substr(1));
    device =
        std::make_unique<CommandPrintDevice>(argv ? std::move(*argv) : std::vector<std::string>{});
    // Set before the named encoding is looked up, so that a known name below still replaces this
    // default.
    device->set_encoding(CodePage::get(CodePage::Id::kUtf8));
  } else {
    device = std::make_unique<FilePrintDevice>(std::string(value));
  }
  if (const CodePage* named = CodePage::named(trim(encoding))) device->set_encoding(*named);
  return device;
}

std::unique_ptr<PrintDevice> print_device_from_env() {
  const char* value = std::getenv(kPrinterSetting);
  const char* encoding = std::getenv(kPrinterEncodingSetting);
  return print_device_for(value != nullptr ? value : "", encoding != nullptr ? encoding : "");
}

}  // namespace vortel::devices

namespace vortel::devices {

namespace {

// Each part delivered as it comes: a file is appended to, part after part.
class DeliveringStream final : public PrintStream {
 public:
  explicit DeliveringStream(PrintDevice& device) : device_(device) {}
  // Parts already delivered stay in the file when a later one fails.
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
