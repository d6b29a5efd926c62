// A serial port with a Hayes modem on the line, for tests. It keeps every byte sent. A
// command ending in a carriage return is answered as scripted: the answer of the first
// prefix that the command begins with (letter case ignored), otherwise the default answer
// ("OK"). Each line of an answer arrives after its delay, in the modem's verbose form:
// CR LF, the text, CR LF. An empty answer is silence. With Data Set Ready off the modem is
// switched off: nothing can be sent and nothing answers.
//
// Time is the given fixed clock: a receive that finds nothing waiting moves it on by the
// receive time-out, as a real port would wait, and a byte due within the time-out moves
// it to that byte's arrival. Without a clock the port keeps its own time the same way.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/devices/serial_port.h"

namespace vortel::devices {

class FixedClock;

struct ModemLine {
  double after = 0;  // seconds after the command's carriage return
  std::string text;
};
using ModemAnswer = std::vector<ModemLine>;

class FakeSerialPort final : public SerialPort {
 public:
  explicit FakeSerialPort(FixedClock* clock = nullptr,
                          double receive_timeout = kReceiveTimeoutSeconds);

  PortStatus init(std::uint8_t params) override;
  std::uint8_t send(std::uint8_t byte) override;
  Received receive() override;
  PortStatus status() override;

  // The modem lines. Both handshake lines are on at first, carrier detect off.
  void set_dsr(bool on) { dsr_ = on; }
  void set_cts(bool on) { cts_ = on; }
  void set_carrier(bool on) { carrier_ = on; }
  // The modem echoes every byte it gets (off at first).
  void set_echo(bool on) { echo_ = on; }

  // The answer to commands beginning with `prefix` (the first such rule wins).
  void answer(std::string prefix, ModemAnswer answer);
  // The answer to every other command.
  void set_default_answer(ModemAnswer answer) { default_answer_ = std::move(answer); }
  // Bytes that arrive `after` seconds from now, whatever was sent (line noise, a ring).
  void arrive(std::string_view bytes, double after = 0);

  // Every byte sent, and the commands (without their carriage return) in order.
  const std::string& sent() const { return sent_; }
  const std::vector<std::string>& commands() const { return commands_; }
  // The last parameter byte and the number of inits.
  std::optional<std::uint8_t> params() const { return params_; }
  int inits() const { return inits_; }

 private:
  double now() const;
  void pass(double seconds);
  void schedule(std::string_view bytes, double at);
  void on_command(const std::string& command);
  bool byte_ready() const;

  FixedClock* clock_;
  double receive_timeout_;
  double own_time_ = 0;
  bool dsr_ = true;
  bool cts_ = true;
  bool carrier_ = false;
  bool echo_ = false;
  std::vector<std::pair<std::string, ModemAnswer>> answers_;
  ModemAnswer default_answer_{{0, "OK"}};
  std::deque<std::pair<double, std::uint8_t>> incoming_;  // arrival time, byte; in order
  std::string sent_;
  std::string command_;
  std::vector<std::string> commands_;
  std::optional<std::uint8_t> params_;
  int inits_ = 0;
};

}  // namespace vortel::devices
