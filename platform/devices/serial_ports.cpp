/*
 * Maps port numbers to device paths and keeps one port object per number, made by opener_ at the
 * first port() call unless install() has already supplied one.
 */
#include "platform/devices/serial_ports.h"

#include <cstdlib>

#include "platform/devices/posix_serial_port.h"

namespace vortel::devices {

std::string serial_device_path(int port) {
  if (port < 1) return {};
  const std::string setting = "VORTEL_COM" + std::to_string(port);
  const char* device = std::getenv(setting.c_str());
  if (device != nullptr && *device != '\0') return device;
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::unique_ptr<SerialPort> open_serial(int port) {
  return std::make_unique<PosixSerialPort>(serial_device_path(port));
}

SerialPorts::SerialPorts() : opener_(open_serial) {}

SerialPort& SerialPorts::port(int n) {
  auto found = ports_.find(n);
  if (found == ports_.end()) {
    std::unique_ptr<SerialPort> opened = opener_ ? opener_(n) : nullptr;
    // An empty or failing opener still leaves an object to return, here one with an empty device
    // path.
    if (!opened) opened = std::make_unique<PosixSerialPort>(std::string());
    found = ports_.emplace(n, std::move(opened)).first;
  }
  return *found->second;
}

void SerialPorts::install(int n, std::unique_ptr<SerialPort> port) {
  // Destroys the port it replaces, so references to that one from port() must no longer be used;
  // null changes nothing.
  if (port) ports_[n] = std::move(port);
}

}  // namespace vortel::devices
