// Where printed output goes. A print job (everything printed between routing output to the
// printer and routing it back) is handed to the print device whole. Which device is the
// platform's printer setting VORTEL_PRINTER: unset or empty, the file printer.txt in the
// current directory, to which every job is appended; a file or device name, written to the
// same way; or "|command args", a print command such as lp that is started for every job
// and given the job on its standard input.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace vortel::devices {

inline constexpr char kPrinterSetting[] = "VORTEL_PRINTER";
inline constexpr char kDefaultPrinterFile[] = "printer.txt";

// One job handed over in parts while it is printed (a listing too long to hold whole): the
// parts in order, then finish(). A stream dropped without finish() abandons its job (a
// print command is stopped).
class PrintStream {
 public:
  virtual ~PrintStream() = default;
  virtual Status write(std::string_view part) = 0;
  // Ends the job: for a print command, when it has exited with status 0 having read it all.
  [[nodiscard]] virtual Status finish() = 0;
};

class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  // The ready test: whether a job could be handed over now.
  virtual bool ready() = 0;
  // Hands over one whole job; fails when the device refuses it (not ready, write error,
  // print command failed).
  virtual Status deliver(std::string_view job) = 0;
  // What the device is, for messages: the file name or the command line.
  virtual std::string name() const = 0;
  // A job handed over in parts. By default each part is delivered as it comes, which
  // appends it to a file; a print command streams one job to one run of the command.
  virtual std::unique_ptr<PrintStream> open_stream();
};

// A file, to which each job is appended (created when missing), or a device such as
// /dev/usb/lp0. Ready when it can be opened for writing; a file that does not exist yet is
// ready when its directory takes new files. The ready test creates nothing.
class FilePrintDevice final : public PrintDevice {
 public:
  explicit FilePrintDevice(std::string path) : path_(std::move(path)) {}
  bool ready() override;
  Status deliver(std::string_view job) override;
  std::string name() const override { return path_; }

 private:
  std::string path_;
};

// A print command, started for every job with its argument vector (never through a shell):
// the job goes to its standard input, its standard output is discarded (it must not reach
// the terminal), and the start of its standard error is kept for the message when it
// fails. The job is delivered when the command exits with status 0 having read all of it.
// Ready when the program is found (on PATH unless its name holds a "/") and may be
// executed.
class CommandPrintDevice final : public PrintDevice {
 public:
  explicit CommandPrintDevice(std::vector<std::string> argv) : argv_(std::move(argv)) {}
  bool ready() override;
  Status deliver(std::string_view job) override;
  std::string name() const override;
  // The command is started at once and reads the parts as they come.
  std::unique_ptr<PrintStream> open_stream() override;

 private:
  std::vector<std::string> argv_;
};

// The words of a print command line: blanks and tabs separate words, '...' or "..." keep
// blanks (and the other quote) inside a word, nothing else is special. Nothing when a quote
// is left open.
std::optional<std::vector<std::string>> split_command(std::string_view text);

// The device a printer setting names: empty (or all blanks) printer.txt, "|..." a print
// command (a command line that is empty or left open is a device that is never ready),
// anything else a file or device name.
std::unique_ptr<PrintDevice> print_device_for(std::string_view setting);
// The device VORTEL_PRINTER names.
std::unique_ptr<PrintDevice> print_device_from_env();

}  // namespace vortel::devices
