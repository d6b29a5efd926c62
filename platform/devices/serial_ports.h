// The machine's serial ports, numbered from 1 as the desk numbers them. Port n is the
// device /dev/ttyS(n-1) unless the platform setting VORTEL_COMn (an environment variable)
// names another (a USB modem /dev/ttyUSB0, a pseudo-terminal). SerialPorts opens each port
// on first use and keeps it; tests put fake ports in place of the real ones.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/devices/serial_port.h"

namespace vortel::devices {

// The device of port n: VORTEL_COMn when set and not empty, else /dev/ttyS(n-1).
// Empty text for a port number below 1.
std::string serial_device_path(int port);

// Port n on its device (see above); a port number below 1 gives a port that never opens.
std::unique_ptr<SerialPort> open_serial(int port);

class SerialPorts {
 public:
  using Opener = std::function<std::unique_ptr<SerialPort>(int port)>;

  // The real ports (open_serial), or whatever `opener` makes for a port not installed.
  SerialPorts();
  explicit SerialPorts(Opener opener) : opener_(std::move(opener)) {}

  // Port n, opened on first use.
  SerialPort& port(int n);
  // Puts `port` in place of port n.
  void install(int n, std::unique_ptr<SerialPort> port);

 private:
  Opener opener_;
  std::map<int, std::unique_ptr<SerialPort>> ports_;
};

}  // namespace vortel::devices
