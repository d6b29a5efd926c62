/*
 * Unpacks the parameter byte into line settings by shifting and masking its fields; 0xFA, for
 * example, gives 9600 bit/s, even parity, one stop bit and seven data bits.
 */
#include "platform/devices/serial_port.h"

namespace vortel::devices {

LineSettings decode_line_settings(std::uint8_t params) {
  static constexpr int kSpeeds[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
  LineSettings settings;
  settings.speed = kSpeeds[(params >> 5) & 0x07];
  switch ((params >> 3) & 0x03) {
    case 1:
      settings.parity = Parity::kOdd;
      break;
    case 3:
      settings.parity = Parity::kEven;
      break;
    default:
      settings.parity = Parity::kNone;
  }
  settings.stop_bits = (params & 0x04) != 0 ? 2 : 1;
  settings.data_bits = 5 + (params & 0x03);
  return settings;
}

}  // namespace vortel::devices
