// The modem dialer: turns a stored telephone number into a dial string (long-distance and
// outside-line prefixes, letters to digits), checks that the modem is switched on, dials
// it for a voice call through a Hayes modem on a serial port, watches the replies for a
// busy line or a missing answer until the user picks up and presses the space bar, and
// hangs the modem up again whatever happened. DSR, MODEMCMD and MODEMRCV drive the port.
//
// Every wait on the port is bounded: a character is sent within a bounded time or given
// up, and a reply is collected until the line stays quiet for one receive time-out. The
// replies are only searched, never shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"

namespace vortel::phone {

using runtime::Runtime;

// What the stored number becomes: the number shown after "Dialing " and the dial string.
struct DialNumber {
  std::string shown;
  std::string dial;
};

// The number preparation: nothing when the number holds a character that is neither a
// digit nor a capital letter of a telephone dial (Q and Z have none), or no digit at all.
std::optional<DialNumber> prepare_number(std::string_view phone_num);

// How long MODEMCMD tries to get one character out while the transmitter is busy, in
// seconds of real time.
inline constexpr double kSendWaitSeconds = 2.0;

// Dials `phone_num` on serial port `port` (numbered from 1). False when the number is
// invalid or the modem is not on (nothing was dialled, "Invalid phone number" or "Modem is
// not on" shown); true after a dialling attempt whatever its outcome. The modem is hung up
// after every attempt that reached it.
bool DIALER(Runtime& rt, std::string_view phone_num, int port);

// Whether the modem on `port` has Data Set Ready on.
bool DSR(Runtime& rt, int port);
// Sets the port to 1200 bit/s, 8 data bits, no parity, one stop bit and sends `command`
// character by character, stopping at the first character that cannot be sent (the
// handshake lines down, the transmitter timing out). True when all of it was sent.
bool MODEMCMD(Runtime& rt, std::string_view command, int port);
// The characters received until the line stays quiet for one receive time-out, at most
// kReceiveBuffer of them; what comes after them is left for the next call.
std::string MODEMRCV(Runtime& rt, int port);
inline constexpr std::size_t kReceiveBuffer = 64;

// Enters DIALER, DSR, MODEMCMD and MODEMRCV in the registry.
void install_dialer(runtime::Registry& registry);

}  // namespace vortel::phone
