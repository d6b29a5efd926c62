// The printer as the desk's programs drive it: positioned output (row, column, text) with
// the row and column counters, line output (the new line of "?" and the plain output of
// "??"), the left margin, form feed, raw bytes copied from a file, and the ready test.
//
// What reaches the paper is code page 437 bytes with CR LF line ends and a form feed
// (0x0C) where a page ends:
// - The head only moves forward. A later row is reached with one CR LF per row, a later
//   column with blanks. A row above the current one starts a new page: a form feed, and
//   both counters back to 0, before moving down to that row. An earlier column of the
//   current row returns the carriage (a CR without a line feed) and spaces over, so that
//   the new text prints over the old, as on paper; it does not start a page.
// - The left margin: that many blanks start every line that carries any text (an empty
//   line stays empty). The column counter counts from the margin: column 0 is the first
//   column after it.
// - A form feed first ends the current line with CR LF when text stands on it, so every
//   page is whole lines followed by 0x0C; then both counters are 0.
// - Blanks that move the head to a column are written only when text follows, so moving
//   somewhere and printing nothing leaves no trailing blanks.
//
// Output is collected per print job. A job begins with the first output after the
// previous one ended and ends when the caller ends it (the run-time ends it when output
// is routed back to the screen); only then are its bytes handed to the print device, so a
// failing printer is reported once, for the whole job, and the job can be tried again.
// The counters carry on from one job to the next, as a printer's paper does.
//
// A printout too long to hold (a listing of every selected record) passes its bytes on
// while it prints: pass_on() hands what has collected to the device's stream for the job
// (a print command started at the first part), and end_job() hands the rest and finishes
// it. A part the device refuses stays collected; the next pass_on() or end_job() starts
// the stream afresh with it, and discard_job() abandons the job with its stream.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/devices/print_device.h"

namespace vortel::devices {

class Printer {
 public:
  explicit Printer(std::unique_ptr<PrintDevice> device);
  // Hands an unfinished job to the device (a failure is then lost: end the job first).
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Positioned output: moves the head to (row, col) as described above and prints `text`
  // there. Negative rows and columns are taken as 0.
  void write_at(int row, int col, std::string_view text);
  void move_to(int row, int col) { write_at(row, col, {}); }

  // Line output: "?" is new_line() and then write(text); "??" is write(text) alone.
  void new_line();
  void write(std::string_view text);

  // Ends the page (EJECT).
  void form_feed();

  // Bytes copied to the printer as they are (a form letter's body file). The margin
  // still starts every line that carries text; CR returns the head, LF moves it down a
  // row, a form feed ends the page, other bytes from 0x20 up take one column each and
  // other control bytes none.
  void write_raw(std::string_view bytes);

  // SET MARGIN: blanks before every printed line (negative is 0).
  void set_margin(int blanks);
  int margin() const { return margin_; }

  // PROW() and PCOL().
  int row() const { return row_; }
  int col() const { return col_; }

  // The device's ready test.
  bool ready() { return device_->ready(); }

  // The job being collected: its bytes so far (empty when none is open).
  const std::string& job() const { return job_; }
  // Hands the job to the device, in the device's encoding. Nothing to do when no byte was
  // printed. On failure the job is kept, so that a retry calls end_job() again and a
  // give-up calls discard_job(). `interrupt` is asked now and then while the device waits;
  // when it says stop, the job is given up: success, with job_stopped() true.
  [[nodiscard]] Status end_job(std::function<bool()> interrupt = {});
  void discard_job() {
    job_.clear();
    stream_.reset();
    dropping_ = false;
  }
  // The last job was given up by its interruption test.
  bool job_stopped() const { return job_stopped_; }
  // Hands the bytes collected so far to the job's stream, opened at the first call.
  // `interrupt` as for end_job(): a stream stopped by it drops the rest of its job.
  [[nodiscard]] Status pass_on(std::function<bool()> interrupt = {});

  PrintDevice& device() { return *device_; }

 private:
  void start_line_text();         // margin and blanks up to the column, CR when past it
  void emit_line_ends(int rows);  // CR LF per row
  void eject();

  std::unique_ptr<PrintDevice> device_;
  std::unique_ptr<PrintStream> stream_;  // the job passed on in parts, while one is
  std::string job_;
  int row_ = 0;
  int col_ = 0;
  int margin_ = 0;
  int head_ = 0;  // bytes printed on the current line since the carriage last returned
  bool job_stopped_ = false;
  bool dropping_ = false;  // the job was stopped while passed on: the rest goes nowhere
};

}  // namespace vortel::devices
