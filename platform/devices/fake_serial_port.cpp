/*
 * Plays both the port and the modem behind it around one queue of bytes sorted by arrival time.
 * Echoes, scripted answers and unprompted bytes enter through schedule() with the moment they fall
 * due, and receive() takes them from the front. Sending takes no time; a delayed answer falls due
 * as receives, or the owner of the clock, move time on.
 */
#include "platform/devices/fake_serial_port.h"

#include <algorithm>
#include <iterator>

#include "platform/core/text.h"
#include "platform/devices/clock.h"

namespace vortel::devices {

FakeSerialPort::FakeSerialPort(FixedClock* clock, double receive_timeout)
    : clock_(clock), receive_timeout_(receive_timeout) {}

PortStatus FakeSerialPort::init(std::uint8_t params) {
  ++inits_;
  params_ = params;
  return status();
}

std::uint8_t FakeSerialPort::send(std::uint8_t byte) {
  // Without the handshake lines the byte never leaves: the send times out.
  if (!dsr_ || !cts_) return kTimeOut;
  sent_ += static_cast<char>(byte);
  // The echo is queued before the command is answered, so an echoed carriage return comes ahead of
  // an answer due at the same moment.
  if (echo_) schedule(std::string_view(reinterpret_cast<const char*>(&byte), 1), now());
  if (byte == '\r') {
    commands_.push_back(command_);
    on_command(command_);
    command_.clear();
  } else if (byte != '\n') {
    command_ += static_cast<char>(byte);
  }
  return status().line;
}

Received FakeSerialPort::receive() {
  // The front byte is the earliest, so if it is too late the rest are too. With a time-out of 1, a
  // byte due in 0.4 s moves time by 0.4; one due in 1.5 s moves it by 1 and stays queued.
  if (incoming_.empty() || incoming_.front().first > now() + receive_timeout_) {
    pass(receive_timeout_);
    return {0, kTimeOut};
  }
  // A copy, because pop_front() destroys the element.
  const auto [at, byte] = incoming_.front();
  if (at > now()) pass(at - now());
  incoming_.pop_front();
  return {byte, status().line};
}

PortStatus FakeSerialPort::status() {
  PortStatus s;
  s.line = kTransmitterEmpty | (byte_ready() ? kDataReady : 0);
  if (cts_) s.modem |= kClearToSend;
  if (dsr_) s.modem |= kDataSetReady;
  if (carrier_) s.modem |= kCarrierDetect;
  return s;
}

void FakeSerialPort::answer(std::string prefix, ModemAnswer answer) {
  answers_.emplace_back(upper(prefix), std::move(answer));
}

void FakeSerialPort::arrive(std::string_view bytes, double after) {
  schedule(bytes, now() + std::max(after, 0.0));
}

double FakeSerialPort::now() const {
  return clock_ != nullptr ? clock_->elapsed() : own_time_;
}

void FakeSerialPort::pass(double seconds) {
  if (clock_ != nullptr)
    clock_->advance(seconds);
  else
    own_time_ += seconds;
}

void FakeSerialPort::schedule(std::string_view bytes, double at) {
  // Bytes stay in arrival order; those due at the same moment keep the order given.
  auto place = incoming_.end();
  while (place != incoming_.begin() && std::prev(place)->first > at) --place;
  for (const char c : bytes) {
    // Inserting invalidates a deque's iterators, so the place is taken from the result and stepped
    // past the new byte, which keeps the text in order.
    place = incoming_.insert(place, {at, static_cast<std::uint8_t>(c)});
    ++place;
  }
}

void FakeSerialPort::on_command(const std::string& command) {
  const std::string spoken = upper(command);
  const ModemAnswer* reply = &default_answer_;
  for (const auto& [prefix, answer] : answers_) {
    if (spoken.compare(0, prefix.size(), prefix) == 0) {
      reply = &answer;
      break;
    }
  }
  // Delays count from this one moment, not from the previous line: delays of 1 and 3 put the
  // second line two seconds after the first.
  const double at = now();
  for (const auto& line : *reply)
    schedule("\r\n" + line.text + "\r\n", at + std::max(line.after, 0.0));
}

bool FakeSerialPort::byte_ready() const {
  return !incoming_.empty() && incoming_.front().first <= now();
}

}  // namespace vortel::devices
