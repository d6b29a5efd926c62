#include "phone/dialer.h"

#include <chrono>
#include <thread>

#include "platform/core/text.h"
#include "platform/devices/serial_port.h"
#include "platform/input/keys.h"
#include "toolkit/dialogs.h"

namespace vortel::phone {
namespace {

using runtime::Args;
using runtime::Operation;

constexpr std::string_view kDigits = "0123456789";

// The letters of a telephone dial and their digits; Q and Z have none.
constexpr std::string_view kLetterGroups[] = {"ABC", "DEF", "GHI", "JKL",
                                              "MNO", "PRS", "TUV", "WXY"};

std::optional<char> dial_digit(char c) {
  if (kDigits.find(c) != std::string_view::npos) return c;
  for (int i = 0; i < 8; ++i)
    if (kLetterGroups[i].find(c) != std::string_view::npos) return static_cast<char>('2' + i);
  return std::nullopt;
}

// The modem's answers the dialer looks for, and how long it waits for an answer.
constexpr std::string_view kBusy = "BUSY";
constexpr std::string_view kNoCarrier = "NO CARRIER";
constexpr double kDialerTimeoutSeconds = 30;
constexpr double kSecondsPerDay = 86400;
// Replies are searched together with the end of the one before, so that an answer cut in
// two by a pause on the line is still found.
constexpr std::size_t kReplyOverlap = kNoCarrier.size() - 1;

constexpr int kMaxReceiveAttempts = 128;
constexpr std::uint8_t kHandshake = devices::kClearToSend | devices::kDataSetReady;
// The line status while a received character waits and the transmitter is empty.
constexpr std::uint8_t kEmptyWithData = devices::kTransmitterEmpty | devices::kDataReady;

using SteadyClock = std::chrono::steady_clock;

bool past(SteadyClock::time_point deadline) {
  return SteadyClock::now() >= deadline;
}

void pause_briefly() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Sends one character: waits (within the bound) until the transmitter is empty with both
// handshake lines on, then sends it, sending it again when it timed out while only a
// received character was waiting.
bool send_character(devices::SerialPort& port, std::uint8_t c) {
  const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                 std::chrono::duration<double>(kSendWaitSeconds));
  for (;;) {
    const devices::PortStatus s = port.status();
    if ((s.modem & kHandshake) != kHandshake) return false;
    const std::uint8_t line = s.line & static_cast<std::uint8_t>(~devices::kDataReady);
    if (line == devices::kTransmitterEmpty) break;
    if (line == devices::kTimeOut || past(deadline)) return false;
    pause_briefly();
  }
  for (;;) {
    if ((port.send(c) & devices::kTimeOut) == 0) return true;
    if (port.status().line != kEmptyWithData || past(deadline)) return false;
  }
}

// Hangs the modem up when the dialer leaves before it did so itself.
class HangUp {
 public:
  HangUp(Runtime& rt, int port) : rt_(rt), port_(port) {}
  ~HangUp() {
    if (!done_) {
      try {
        now();
      } catch (...) {
        // Leaving already: the modem hangs up on its own when the port closes.
      }
    }
  }
  HangUp(const HangUp&) = delete;
  HangUp& operator=(const HangUp&) = delete;
  void now() {
    done_ = true;
    MODEMCMD(rt_, "ATH0\r", port_);
  }

 private:
  Runtime& rt_;
  int port_;
  bool done_ = false;
};

// --- Registry ---------------------------------------------------------------------------

Value dialer_by_name(Runtime& rt, const Args& args) {
  const std::string number = args.text(0);
  return Value::logical(DIALER(rt, number, args.opt_integer(1).value_or(1)));
}

Value dsr_by_name(Runtime& rt, const Args& args) {
  return Value::logical(DSR(rt, args.integer(0)));
}

Value modemcmd_by_name(Runtime& rt, const Args& args) {
  const std::string command = args.text(0);
  return Value::logical(MODEMCMD(rt, command, args.integer(1)));
}

Value modemrcv_by_name(Runtime& rt, const Args& args) {
  // What came over the line is data, never expression text.
  return Value::character(MODEMRCV(rt, args.integer(0)), Origin::kData);
}

constexpr runtime::OperationEntry kOperations[] = {
    {"DIALER", 1, 2, dialer_by_name},
    {"DSR", 1, 1, dsr_by_name},
    {"MODEMCMD", 2, 2, modemcmd_by_name},
    {"MODEMRCV", 1, 1, modemrcv_by_name},
};

}  // namespace

std::optional<DialNumber> prepare_number(std::string_view phone_num) {
  std::string number(trim(phone_num));
  const bool outside_line =
      number.starts_with("9-") || (number.size() == 13 && number.starts_with('9'));
  if (number.size() == 13 && number.starts_with('9')) number = "9-1-" + number.substr(1);
  if (number.size() == 12) number = "1-" + number;
  if (number.starts_with('-')) number.erase(0, 1);

  DialNumber out;
  out.shown = number;
  std::string plain;
  for (const char c : number)
    if (c != '-') plain += c;
  std::string digits;
  for (const char c : trim(plain)) {
    const std::optional<char> d = dial_digit(c);
    if (!d) return std::nullopt;
    digits += *d;
  }
  if (digits.empty()) return std::nullopt;
  out.dial = outside_line ? "9 ~ " + digits.substr(1) : digits;
  return out;
}

bool DIALER(Runtime& rt, std::string_view phone_num, int port) {
  Operation operation(rt, "DIALER");
  const std::optional<DialNumber> number = prepare_number(phone_num);
  if (!number) {
    toolkit::ERR_MSG(rt, "Invalid phone number");
    return false;
  }
  if (!DSR(rt, port)) {
    toolkit::ERR_MSG(rt, "Modem is not on");
    return false;
  }

  screen::Screen& s = rt.screen();
  const std::string old_colours = s.set_colours("+GR/N");
  toolkit::EXBOX(rt, 19, 12, 22, 67, 2, 0, " ", true);
  s.say(21, 14, "Wait for ring, then pick up phone and press spacebar");
  s.set_colours("*gr+/n");
  toolkit::CENTER(rt, 20, "Dialing " + number->shown);

  HangUp hang_up(rt, port);
  MODEMCMD(rt, "ATDT" + number->dial + "\r", port);
  const double dialled_at = rt.clock().seconds_since_midnight();

  std::optional<std::string> message;
  std::string heard;  // the end of the previous reply, then this one
  for (;;) {
    const std::string reply = MODEMRCV(rt, port);
    // A port that answers at once with nothing (a modem unplugged during the call) would
    // turn this loop into a spin: an empty reply waits a tenth of a second for the key.
    if (rt.inkey(reply.empty() ? 0.1 : 0.0) == key::kSpace) break;
    if (reply.empty()) continue;
    heard += reply;
    if (heard.find(kBusy) != std::string::npos) {
      message = "Number " + number->shown + " busy";
      break;
    }
    if (heard.find(kNoCarrier) != std::string::npos) {
      message = "No Answer - Modem Timed Out";
      break;
    }
    double waited = rt.clock().seconds_since_midnight() - dialled_at;
    if (waited < 0) waited += kSecondsPerDay;  // the call went past midnight
    if (waited >= kDialerTimeoutSeconds) {
      message = "No Answer - Dialer Timed Out";
      break;
    }
    if (heard.size() > kReplyOverlap) heard.erase(0, heard.size() - kReplyOverlap);
  }
  if (message) toolkit::ERR_MSG(rt, *message);
  hang_up.now();
  s.set_colours(old_colours);
  return true;
}

bool DSR(Runtime& rt, int port) {
  return (rt.serial(port).status().modem & devices::kDataSetReady) != 0;
}

bool MODEMCMD(Runtime& rt, std::string_view command, int port) {
  devices::SerialPort& p = rt.serial(port);
  p.init(devices::kParams1200_8N1);
  for (const char c : command)
    if (!send_character(p, static_cast<std::uint8_t>(c))) return false;
  return true;
}

std::string MODEMRCV(Runtime& rt, int port) {
  devices::SerialPort& p = rt.serial(port);
  std::string received;
  for (int i = 0; i < kMaxReceiveAttempts && received.size() < kReceiveBuffer; ++i) {
    const devices::Received r = p.receive();
    if ((r.line & devices::kTimeOut) != 0) break;
    received += static_cast<char>(r.byte);
  }
  return received;
}

void install_dialer(runtime::Registry& registry) {
  registry.add(kOperations);
}

}  // namespace vortel::phone
