// A serial port as the PC's serial service offers it: initialise with a parameter byte,
// send a byte and get the line status, receive a byte waiting at most the port's time-out,
// and read the line and modem status. The modem dialer drives its Hayes modem through it.
//
// The parameter byte:
//   bits 7-5  speed: 000 110, 001 150, 010 300, 011 600, 100 1200, 101 2400, 110 4800,
//             111 9600 bit/s
//   bits 4-3  parity: x0 none, 01 odd, 11 even
//   bit  2    stop bits: 0 one, 1 two
//   bits 1-0  data bits: 00 five, 01 six, 10 seven, 11 eight
// so 0x83 is 1200 bit/s, no parity, one stop bit, eight data bits.
#pragma once

#include <cstdint>

namespace vortel::devices {

// Line status bits.
inline constexpr std::uint8_t kDataReady = 0x01;
inline constexpr std::uint8_t kOverrunError = 0x02;
inline constexpr std::uint8_t kParityError = 0x04;
inline constexpr std::uint8_t kFramingError = 0x08;
inline constexpr std::uint8_t kBreakDetect = 0x10;
inline constexpr std::uint8_t kHoldingRegisterEmpty = 0x20;
inline constexpr std::uint8_t kShiftRegisterEmpty = 0x40;
inline constexpr std::uint8_t kTimeOut = 0x80;
// Both transmitter bits: nothing waits to be sent.
inline constexpr std::uint8_t kTransmitterEmpty = kHoldingRegisterEmpty | kShiftRegisterEmpty;

// Modem status bits.
inline constexpr std::uint8_t kDeltaClearToSend = 0x01;
inline constexpr std::uint8_t kDeltaDataSetReady = 0x02;
inline constexpr std::uint8_t kTrailingEdgeRing = 0x04;
inline constexpr std::uint8_t kDeltaCarrierDetect = 0x08;
inline constexpr std::uint8_t kClearToSend = 0x10;
inline constexpr std::uint8_t kDataSetReady = 0x20;
inline constexpr std::uint8_t kRingIndicator = 0x40;
inline constexpr std::uint8_t kCarrierDetect = 0x80;

// How long a receive waits for a byte on a real port.
inline constexpr double kReceiveTimeoutSeconds = 0.5;

// The parameter byte 1200 bit/s, no parity, one stop bit, eight data bits.
inline constexpr std::uint8_t kParams1200_8N1 = 0x83;

enum class Parity { kNone, kOdd, kEven };

struct LineSettings {
  int speed = 1200;  // bit/s
  int data_bits = 8;
  int stop_bits = 1;
  Parity parity = Parity::kNone;
  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

LineSettings decode_line_settings(std::uint8_t params);

struct PortStatus {
  std::uint8_t line = 0;
  std::uint8_t modem = 0;
  friend bool operator==(const PortStatus&, const PortStatus&) = default;
};

struct Received {
  std::uint8_t byte = 0;
  std::uint8_t line = 0;  // kTimeOut set when no byte came
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Sets speed, parity, stop and data bits from the parameter byte; gives the status.
  virtual PortStatus init(std::uint8_t params) = 0;
  // Sends one byte; the line status, with kTimeOut set when the byte could not be sent.
  virtual std::uint8_t send(std::uint8_t byte) = 0;
  // One received byte, waiting at most the port's time-out; kTimeOut set when none came.
  virtual Received receive() = 0;
  // Line and modem status. The modem's delta bits tell what changed since the last read.
  virtual PortStatus status() = 0;
};

}  // namespace vortel::devices
