// The serial service: the parameter byte, the scripted modem of the tests, the ports by
// number, and a real port driven through a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "platform/devices/clock.h"
#include "platform/devices/fake_serial_port.h"
#include "platform/devices/posix_serial_port.h"
#include "platform/devices/serial_ports.h"
#include "tests/support/temp_dir.h"

namespace vortel::devices {
namespace {

// Everything received until the line stays quiet for one time-out.
std::string receive_all(SerialPort& port) {
  std::string text;
  for (;;) {
    const Received r = port.receive();
    if ((r.line & kTimeOut) != 0) return text;
    text += static_cast<char>(r.byte);
  }
}

// The next reply that is not empty, and how many quiet receives came before it.
std::pair<std::string, int> next_reply(SerialPort& port) {
  for (int quiet = 0; quiet < 1000; ++quiet) {
    std::string text = receive_all(port);
    if (!text.empty()) return {text, quiet};
  }
  return {"", 1000};
}

void send_text(SerialPort& port, std::string_view text) {
  for (const char c : text) EXPECT_EQ(port.send(static_cast<std::uint8_t>(c)) & kTimeOut, 0);
}

TEST(SerialParams, DecodeTheParameterByte) {
  const struct {
    std::uint8_t params;
    LineSettings settings;
  } cases[] = {
      {0x83, {1200, 8, 1, Parity::kNone}},
      {0xE3, {9600, 8, 1, Parity::kNone}},
      {0x00, {110, 5, 1, Parity::kNone}},
      {0x1A, {110, 7, 1, Parity::kEven}},
      {0x2F, {150, 8, 2, Parity::kOdd}},
      {0x51, {300, 6, 1, Parity::kNone}},  // parity bits 10: none
      {0xBE, {2400, 7, 2, Parity::kEven}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.params));
    EXPECT_EQ(decode_line_settings(c.params), c.settings);
  }
}

TEST(FakeModem, AnswersCommandsAsScripted) {
  FixedClock clock(1989, 4, 5, 36000);
  FakeSerialPort port(&clock);
  port.answer("atdt", {{2, "BUSY"}});
  port.answer("ATH", {});  // silent

  EXPECT_EQ(port.init(kParams1200_8N1),
            (PortStatus{kTransmitterEmpty, kClearToSend | kDataSetReady}));
  EXPECT_EQ(port.params(), kParams1200_8N1);
  send_text(port, "ATDT15555550147\r");
  const double dialled = clock.elapsed();
  // Three quiet time-outs, the answer at 2 seconds, then one time-out waiting for more.
  EXPECT_EQ(next_reply(port), std::make_pair(std::string("\r\nBUSY\r\n"), 3));
  EXPECT_DOUBLE_EQ(clock.elapsed() - dialled, 2 + kReceiveTimeoutSeconds);

  send_text(port, "ATH0\r");
  EXPECT_EQ(receive_all(port), "");
  send_text(port, "ATZ\r");  // any other command: OK at once
  EXPECT_EQ(port.status().line, kTransmitterEmpty | kDataReady);
  EXPECT_EQ(receive_all(port), "\r\nOK\r\n");

  EXPECT_EQ(port.commands(), (std::vector<std::string>{"ATDT15555550147", "ATH0", "ATZ"}));
  EXPECT_EQ(port.sent(), "ATDT15555550147\rATH0\rATZ\r");
}

TEST(FakeModem, TimedLinesEchoAndNoise) {
  FixedClock clock(1989, 4, 5, 0);
  FakeSerialPort port(&clock);
  port.set_echo(true);
  port.answer("ATDT", {{31, "RINGING"}, {1, "RING"}});
  send_text(port, "ATDT1\r");
  port.arrive("~", 0.2);
  // The echo first, the noise, then the lines in the order they arrive.
  EXPECT_EQ(receive_all(port), "ATDT1\r~");
  EXPECT_EQ(receive_all(port), "\r\nRING\r\n");
  // Nothing for a long while; each quiet receive moves the clock by its time-out.
  EXPECT_EQ(next_reply(port).first, "\r\nRINGING\r\n");
  EXPECT_DOUBLE_EQ(clock.elapsed(), 31 + kReceiveTimeoutSeconds);
}

TEST(FakeModem, SwitchedOffTakesNothingAndAnswersNothing) {
  FakeSerialPort port;
  port.set_dsr(false);
  EXPECT_EQ(port.status().modem & kDataSetReady, 0);
  EXPECT_EQ(port.send('A'), kTimeOut);
  EXPECT_EQ(port.send('\r'), kTimeOut);
  EXPECT_EQ(receive_all(port), "");
  EXPECT_TRUE(port.sent().empty());
  EXPECT_TRUE(port.commands().empty());

  port.set_dsr(true);
  port.set_cts(false);  // the modem holds the line: sends time out too
  EXPECT_EQ(port.send('A'), kTimeOut);
  port.set_cts(true);
  port.set_carrier(true);
  EXPECT_EQ(port.status().modem, kClearToSend | kDataSetReady | kCarrierDetect);
}

// Sets an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A pseudo-terminal pair: the desk's port is the terminal side, the test plays the modem
// on the other.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256] = {};
    ASSERT_EQ(::openpty(&modem_, &line_, name, nullptr, nullptr), 0);
    path_ = name;
  }
  void TearDown() override {
    if (modem_ >= 0) ::close(modem_);
    if (line_ >= 0) ::close(line_);
  }
  std::string modem_reads() {
    std::string text;
    char buffer[256];
    pollfd watch{modem_, POLLIN, 0};
    while (::poll(&watch, 1, 50) > 0) {
      const ssize_t n = ::read(modem_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  termios line_settings() {
    termios t{};
    EXPECT_EQ(::tcgetattr(line_, &t), 0);
    return t;
  }

  static constexpr double kShortTimeout = 0.02;
  int modem_ = -1;
  int line_ = -1;  // kept open to read the terminal side's settings
  std::string path_;
};

TEST(SerialTermios, RawModeWithTheFramingOfTheParameterByte) {
  const struct {
    std::uint8_t params;
    speed_t speed;
    tcflag_t size;
    bool parity, odd, two_stops;
  } cases[] = {
      {0x83, B1200, CS8, false, false, false}, {0xE3, B9600, CS8, false, false, false},
      {0x5E, B300, CS7, true, false, true},    {0x0B, B110, CS8, true, true, false},
      {0xA1, B2400, CS6, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.params));
    termios t{};
    t.c_iflag = ICRNL | IXON | INLCR;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    t.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CRTSCTS;
    set_line_termios(t, c.params);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stops);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | CRTSCTS), CLOCAL | CREAD);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IXON), 0u);
  }
}

TEST_F(PtyTest, InitPutsTheTerminalInRawModeAtTheSpeed) {
  PosixSerialPort port(path_, kShortTimeout);
  // A pseudo-terminal keeps speed and stop bits (it always frames eight bits, no parity).
  for (const auto& [params, speed, two_stops] :
       {std::tuple{kParams1200_8N1, B1200, false}, std::tuple{std::uint8_t{0xE7}, B9600, true}}) {
    SCOPED_TRACE(static_cast<int>(params));
    const PortStatus status = port.init(params);
    EXPECT_EQ(status.modem & (kClearToSend | kDataSetReady), kClearToSend | kDataSetReady);
    const termios t = line_settings();
    EXPECT_EQ(cfgetospeed(&t), speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, two_stops);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
  }
}

TEST_F(PtyTest, SendsAndReceivesBytesAsTheyAre) {
  PosixSerialPort port(path_, kShortTimeout);
  EXPECT_EQ(port.status(), (PortStatus{kTransmitterEmpty, kClearToSend | kDataSetReady}));
  port.init(kParams1200_8N1);
  send_text(port, "ATDT5550147\r");
  EXPECT_EQ(modem_reads(), "ATDT5550147\r");  // no CR to LF, nothing added

  const std::string reply = "\r\nNO CARRIER\r\n\x03\xff";
  ASSERT_EQ(::write(modem_, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  pollfd watch{line_, POLLIN, 0};
  ::poll(&watch, 1, 1000);
  EXPECT_NE(port.status().line & kDataReady, 0);
  EXPECT_EQ(receive_all(port), reply);
  EXPECT_EQ(port.status().line & kDataReady, 0);
}

TEST_F(PtyTest, LineThatGoesAwayReportsNoModem) {
  PosixSerialPort port(path_, kShortTimeout);
  ASSERT_NE(port.init(kParams1200_8N1).modem & kDataSetReady, 0);
  ::close(modem_);  // the modem is unplugged
  modem_ = -1;
  EXPECT_NE(port.receive().line & kTimeOut, 0);
  EXPECT_EQ(port.status(), PortStatus{});
  EXPECT_FALSE(port.is_open());
}

TEST_F(PtyTest, PortsByNumberHonourTheSetting) {
  {
    ScopedEnv unset("VORTEL_COM1", nullptr);
    EXPECT_EQ(serial_device_path(1), "/dev/ttyS0");
  }
  ScopedEnv empty("VORTEL_COM2", "");
  EXPECT_EQ(serial_device_path(2), "/dev/ttyS1");
  EXPECT_EQ(serial_device_path(0), "");
  EXPECT_EQ(open_serial(0)->status(), PortStatus{});

  ScopedEnv com3("VORTEL_COM3", path_.c_str());
  EXPECT_EQ(serial_device_path(3), path_);
  auto port = open_serial(3);
  EXPECT_NE(port->status().modem & kDataSetReady, 0);
}

TEST(SerialPort, DeviceThatCannotBeOpenedReportsEverythingOff) {
  testing::TempDir dir;
  dir.write("not-a-terminal", "");
  for (const std::string& device : {dir.file("missing"), dir.file("not-a-terminal")}) {
    SCOPED_TRACE(device);
    PosixSerialPort port(device, 10.0);  // never waits: there is nothing to wait on
    EXPECT_EQ(port.init(kParams1200_8N1), PortStatus{});
    EXPECT_EQ(port.status(), PortStatus{});
    EXPECT_EQ(port.send('A'), kTimeOut);
    EXPECT_EQ(port.receive().line, kTimeOut);
    EXPECT_FALSE(port.is_open());
  }
}

TEST(SerialPorts, KeepEachPortAndTakeFakesInstead) {
  int opened = 0;
  SerialPorts ports([&](int) -> std::unique_ptr<SerialPort> {
    ++opened;
    return nullptr;  // nothing there: a port that never opens
  });
  auto fake = std::make_unique<FakeSerialPort>();
  FakeSerialPort* modem = fake.get();
  ports.install(1, std::move(fake));
  EXPECT_EQ(&ports.port(1), modem);
  EXPECT_EQ(ports.port(2).status(), PortStatus{});
  EXPECT_EQ(&ports.port(2), &ports.port(2));
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace vortel::devices
