// Where printed output goes. A print job (everything printed between routing output to the
// printer and routing it back) is handed to the print device whole. Which device is the
// platform's printer setting VORTEL_PRINTER: unset or empty, the file printer.txt in the
// current directory, to which every job is appended; a file or device name, written to the
// same way; or "|command args", a print command such as lp that is started for every job
// and given the job on its standard input.
//
// The desk prints in code page 437. VORTEL_PRINTER_ENCODING names the encoding the device
// is given ("437", "850", "1252", "UTF-8", ... as code pages are named): 437 by default for
// a file or device, as a PC printer takes it, UTF-8 for a print command, as lp and CUPS
// take text. Control bytes (line ends, form feeds, a printer's escape sequences) pass as
// they are; a character the encoding cannot hold prints as "?".
//
// Handing a job over waits a bounded time: a device or command that takes no byte of the
// job for a while, or a command that does not finish once it has the whole job, is a
// printer fault, its command ended. While it waits it asks its interruption test (the
// run-time's: Esc pressed) now and then; when that says stop, the command is ended (killed
// and reaped), the job is given up and stopped() tells so.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include "platform/core/code_page.h"
#include "platform/core/result.h"

namespace vortel::devices {

inline constexpr char kPrinterSetting[] = "VORTEL_PRINTER";
inline constexpr char kPrinterEncodingSetting[] = "VORTEL_PRINTER_ENCODING";
inline constexpr char kDefaultPrinterFile[] = "printer.txt";
// How long a device may take no byte of a job, and a command may take to finish after it.
inline constexpr double kDefaultPrintSeconds = 30;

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
  // print command failed, a wait past its bound, or stopped by the interruption test).
  virtual Status deliver(std::string_view job) = 0;
  // What the device is, for messages: the file name or the command line.
  virtual std::string name() const = 0;
  // A job handed over in parts. By default each part is delivered as it comes, which
  // appends it to a file; a print command streams one job to one run of the command.
  virtual std::unique_ptr<PrintStream> open_stream();

  // The interruption test asked while a job is handed over (none: never stopped).
  void set_interrupt(std::function<bool()> stop) { interrupt_ = std::move(stop); }
  // True when the last deliver() was stopped by the interruption test.
  bool stopped() const { return stopped_; }
  // The encoding jobs are given to the device in.
  const CodePage& encoding() const { return *encoding_; }
  void set_encoding(const CodePage& encoding) { encoding_ = &encoding; }
  // The bound of each wait while a job is handed over, in seconds.
  void set_wait_bound(double seconds) { wait_bound_ = seconds; }
  double wait_bound() const { return wait_bound_; }

 protected:
  // Asks the interruption test; once it said stop, stays stopped for this job.
  bool interrupted() {
    if (!stopped_ && interrupt_) stopped_ = interrupt_();
    return stopped_;
  }
  void start_job() { stopped_ = false; }

 private:
  std::function<bool()> interrupt_;
  bool stopped_ = false;
  const CodePage* encoding_ = &CodePage::cp437();
  double wait_bound_ = kDefaultPrintSeconds;
};

// The job's bytes (code page 437) in `encoding`, control bytes as they are and "?" for a
// character the encoding cannot hold.
std::string encode_job(std::string_view job, const CodePage& encoding);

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
  // The command is started at once and reads the pieces of the job as they come.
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
// anything else a file or device name; in the encoding named (empty, or a name not known:
// the device's default).
std::unique_ptr<PrintDevice> print_device_for(std::string_view setting,
                                              std::string_view encoding = {});
// The device VORTEL_PRINTER names, in the encoding VORTEL_PRINTER_ENCODING names.
std::unique_ptr<PrintDevice> print_device_from_env();

}  // namespace vortel::devices
