// A real serial port on a terminal device (/dev/ttyS0, a USB modem /dev/ttyUSB0, a
// pseudo-terminal), through termios: raw mode, no echo and no line editing, modem control
// lines ignored for reading, speed, parity, stop and data bits from the parameter byte.
// The modem lines come from TIOCMGET; a device that has none (a pseudo-terminal) reports
// Clear To Send and Data Set Ready on. A port that cannot be opened reports every status
// bit off, so the dialer finds no modem; each call tries to open it again, so a modem
// plugged in later is found.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

#include "platform/devices/serial_port.h"

namespace vortel::devices {

// Terminal settings for a port: raw mode (no echo, no line editing, no translation of
// line ends, no flow control), modem control lines ignored for reading and dropped on
// close, and the speed, parity, stop and data bits of the parameter byte.
void set_line_termios(termios& t, std::uint8_t params);

class PosixSerialPort final : public SerialPort {
 public:
  explicit PosixSerialPort(std::string device, double receive_timeout = kReceiveTimeoutSeconds);
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  PortStatus init(std::uint8_t params) override;
  std::uint8_t send(std::uint8_t byte) override;
  Received receive() override;
  PortStatus status() override;

  const std::string& device() const { return device_; }
  bool is_open() const { return fd_ >= 0; }

 private:
  bool ensure_open();
  bool apply_settings();
  void close_port();
  std::uint8_t line_status();
  std::uint8_t modem_status();

  std::string device_;
  double receive_timeout_;
  int fd_ = -1;
  std::uint8_t params_ = kParams1200_8N1;
  std::uint8_t last_modem_ = 0;
};

}  // namespace vortel::devices
