/*
 * Lays out printed output as code page 437 bytes in job_, then hands them to the device whole
 * through end_job() or in parts through pass_on(). Two positions are tracked: col_ is where the
 * next text belongs, counted from the margin, and head_ is how far the carriage really stands from
 * the left edge. start_line_text() brings them together just before text is added. Encoding
 * happens only at the handover, so bytes kept after a failure can be encoded again for the next
 * try.
 */
#include "platform/devices/printer.h"

#include <algorithm>

namespace vortel::devices {

Printer::Printer(std::unique_ptr<PrintDevice> device) : device_(std::move(device)) {
  if (!device_) device_ = print_device_for("");
}

Printer::~Printer() {
  if (stream_) {
    end_job().ignore();
    return;
  }
  if (!job_.empty()) device_->deliver(encode_job(job_, device_->encoding())).ignore();
}

void Printer::write_at(int row, int col, std::string_view text) {
  row = std::max(row, 0);
  col = std::max(col, 0);
  // eject() sets row_ to 0, so going from row 10 to row 3 writes a form feed and then three line
  // ends.
  if (row < row_) eject();
  if (row > row_) emit_line_ends(row - row_);
  // Must follow the line ends, which set the column back to 0.
  col_ = col;
  write(text);
}

void Printer::new_line() {
  emit_line_ends(1);
}

void Printer::write(std::string_view text) {
  if (text.empty()) return;
  start_line_text();
  job_.append(text);
  head_ += static_cast<int>(text.size());
  col_ += static_cast<int>(text.size());
}

void Printer::form_feed() {
  eject();
}

void Printer::write_raw(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') {
      job_ += c;
      head_ = 0;
      col_ = 0;
    } else if (byte == '\n') {
      job_ += c;
      ++row_;
      head_ = 0;
      col_ = 0;
    } else if (byte == '\f') {
      job_ += c;
      row_ = col_ = head_ = 0;
    } else if (byte >= 0x20) {
      start_line_text();
      job_ += c;
      ++head_;
      ++col_;
    } else {
      job_ += c;
    }
  }
}

void Printer::set_margin(int blanks) {
  margin_ = std::max(blanks, 0);
}

Status Printer::end_job(std::function<bool()> interrupt) {
  job_stopped_ = false;
  if (dropping_) {
    // The rest of a job stopped while it was passed on goes nowhere.
    dropping_ = false;
    job_.clear();
    job_stopped_ = true;
    return {};
  }
  if (stream_) {
    Status passed = pass_on(interrupt);
    if (!passed.ok() || dropping_) {
      // pass_on() has just met a stop; the second call takes the dropping_ branch above, which
      // clears the flag and records the stop.
      if (dropping_) return end_job();
      return passed;
    }
    Status finished = stream_->finish();
    stream_.reset();
    return finished;
  }
  if (job_.empty()) return {};
  device_->set_interrupt(std::move(interrupt));
  Status delivered = device_->deliver(encode_job(job_, device_->encoding()));
  // The test is lent for this handover only, so the device does not keep the caller's function
  // afterwards.
  device_->set_interrupt({});
  if (!delivered.ok() && device_->stopped()) {
    job_stopped_ = true;
    job_.clear();
    return {};
  }
  if (delivered.ok()) job_.clear();
  return delivered;
}

Status Printer::pass_on(std::function<bool()> interrupt) {
  if (dropping_) {
    job_.clear();
    return {};
  }
  if (!stream_) stream_ = device_->open_stream();
  if (job_.empty()) return {};
  device_->set_interrupt(std::move(interrupt));
  Status passed = stream_->write(encode_job(job_, device_->encoding()));
  device_->set_interrupt({});
  if (passed.ok()) {
    job_.clear();
  } else {
    // A refused stream is not used again: job_ still holds the part, and the next call opens a new
    // stream for it.
    stream_.reset();  // a print command is stopped
    if (device_->stopped()) {
      // Given up at the user's word: what the job prints from now on is dropped.
      dropping_ = true;
      job_.clear();
      return {};
    }
  }
  return passed;
}

void Printer::start_line_text() {
  // With margin 5 and column 2 the target is 7: a head at 0 gets seven blanks, while a head at 10
  // gets a CR first and then seven blanks.
  const int target = margin_ + col_;
  if (head_ > target) {
    job_ += '\r';
    head_ = 0;
  }
  job_.append(static_cast<std::size_t>(target - head_), ' ');
  head_ = target;
}

void Printer::emit_line_ends(int rows) {
  for (int i = 0; i < rows; ++i) job_ += "\r\n";
  row_ += rows;
  col_ = 0;
  head_ = 0;
}

void Printer::eject() {
  // Tests head_ and not col_, since a column moved to without printing has put nothing on the
  // line.
  if (head_ > 0) job_ += "\r\n";
  job_ += '\f';
  row_ = col_ = head_ = 0;
}

}  // namespace vortel::devices
