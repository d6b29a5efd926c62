/*
 * Drives a serial line through termios and reports it as line and modem status bits. The device is
 * opened on first use: init, send, receive and status each go through ensure_open(), and a line
 * that fails is closed, so the next call tries to open it again with the parameters held. The
 * descriptor is non-blocking, so waiting is done with poll() against the monotonic clock. The
 * modem lines last seen are kept between calls, to tell what has changed.
 */
#include "platform/devices/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace vortel::devices {

namespace {

// 1200 has no case of its own: it shares the default with any speed not listed.
speed_t termios_speed(int speed) {
  switch (speed) {
    case 110:
      return B110;
    case 150:
      return B150;
    case 300:
      return B300;
    case 600:
      return B600;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    default:
      return B1200;
  }
}

tcflag_t termios_size(int data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

double now_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Waits until `fd` is ready for `events` or `timeout` seconds have passed; the poll
// result flags, 0 on time-out.
short wait_for(int fd, short events, double timeout) {
  // The deadline is fixed once, so a poll interrupted by a signal goes on only for the time left.
  const double until = now_seconds() + timeout;
  for (;;) {
    const double left = until - now_seconds();
    pollfd watch{fd, events, 0};
    // Rounded up to whole milliseconds: 0.0004 s left becomes 1 ms, where cutting off would give 0
    // and end the wait early. With no time left, poll() looks once without waiting.
    const int ms = left > 0 ? static_cast<int>(left * 1000 + 0.999) : 0;
    const int count = ::poll(&watch, 1, ms);
    if (count > 0) return watch.revents;
    if (count == 0) return 0;
    // A failed poll is passed on as POLLERR, so callers handle it like a broken line and close the
    // port.
    if (errno != EINTR) return POLLERR;
  }
}

// The modem lines as status bits (without the change bits); nothing when the device has
// lines but they cannot be read.
std::optional<std::uint8_t> read_modem_lines(int fd) {
  int lines = 0;
  if (::ioctl(fd, TIOCMGET, &lines) != 0) {
    // A device without modem lines (a pseudo-terminal): the handshake lines count as on.
    if (errno == ENOTTY || errno == EINVAL) return kClearToSend | kDataSetReady;
    return std::nullopt;
  }
  std::uint8_t bits = 0;
  if ((lines & TIOCM_CTS) != 0) bits |= kClearToSend;
  if ((lines & TIOCM_DSR) != 0) bits |= kDataSetReady;
  if ((lines & TIOCM_RNG) != 0) bits |= kRingIndicator;
  if ((lines & TIOCM_CAR) != 0) bits |= kCarrierDetect;
  return bits;
}

}  // namespace

void set_line_termios(termios& t, std::uint8_t params) {
  const LineSettings settings = decode_line_settings(params);
  // Raw mode turns off echo, line editing, signal keys and carriage return translation. It must
  // come first, because it also sets 8 data bits and no parity, which the lines below replace.
  cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // The character size is a field of several bits, so the old size is cleared before the new one
  // is ORed in, or the two would mix.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // Reads do not wait for a carrier; closing the port drops DTR, which hangs a modem up.
  t.c_cflag |= CLOCAL | CREAD | HUPCL | termios_size(settings.data_bits);
  if (settings.parity != Parity::kNone) t.c_cflag |= PARENB;
  if (settings.parity == Parity::kOdd) t.c_cflag |= PARODD;
  if (settings.stop_bits == 2) t.c_cflag |= CSTOPB;
  // With both at zero a read returns at once; the waiting is left to wait_for().
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  const speed_t speed = termios_speed(settings.speed);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
}

PosixSerialPort::PosixSerialPort(std::string device, double receive_timeout)
    : device_(std::move(device)), receive_timeout_(receive_timeout) {}

PosixSerialPort::~PosixSerialPort() {
  close_port();
}

// Ends either with an open, configured terminal or with fd_ at -1. A device that is not a terminal
// or refuses the settings is closed again.
bool PosixSerialPort::ensure_open() {
  if (fd_ >= 0) return true;
  if (device_.empty()) return false;
  // Without waiting for a carrier, and never as the desk's controlling terminal.
  fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return false;
  if (::isatty(fd_) != 1 || !apply_settings()) {
    close_port();
    return false;
  }
  const auto lines = read_modem_lines(fd_);
  // This first reading is the base for later comparisons, so lines already on at opening are not
  // reported as changes.
  last_modem_ = lines.value_or(0);
  return true;
}

bool PosixSerialPort::apply_settings() {
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return false;
  // Works on the terminal's current settings, since only some of the fields are replaced.
  set_line_termios(t, params_);
  return ::tcsetattr(fd_, TCSANOW, &t) == 0;
}

void PosixSerialPort::close_port() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  last_modem_ = 0;
}

PortStatus PosixSerialPort::init(std::uint8_t params) {
  // Stored first, because ensure_open() applies these parameters when it opens the device. A port
  // that was open already skips that step and has them applied below.
  params_ = params;
  const bool was_open = fd_ >= 0;
  if (!ensure_open()) return {};
  if (was_open && !apply_settings()) {
    close_port();
    return {};
  }
  // Data Terminal Ready and Request To Send on: a modem takes commands only then.
  int raise = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd_, TIOCMBIS, &raise);
  return status();
}

std::uint8_t PosixSerialPort::send(std::uint8_t byte) {
  if (!ensure_open()) return kTimeOut;
  const short ready = wait_for(fd_, POLLOUT, receive_timeout_);
  // Tested before POLLOUT, since poll() may report an error together with readiness.
  if ((ready & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    close_port();
    return kTimeOut;
  }
  // A line that is only busy stays open, and the time-out bit is joined to its present state.
  if ((ready & POLLOUT) == 0) return kTimeOut | line_status();
  ssize_t n;
  do {
    n = ::write(fd_, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) {
    // EAGAIN means only that there was no room after all, so the port stays open. After another
    // error it is closed, and line_status() has no descriptor left to ask.
    if (n < 0 && errno != EAGAIN) close_port();
    return fd_ >= 0 ? static_cast<std::uint8_t>(kTimeOut | line_status()) : kTimeOut;
  }
  return line_status();
}

Received PosixSerialPort::receive() {
  if (!ensure_open()) return {0, kTimeOut};
  // One deadline covers the whole call, so a retry after an interrupted or empty read does not
  // start a new time-out.
  const double until = now_seconds() + receive_timeout_;
  for (;;) {
    const short ready = wait_for(fd_, POLLIN, until - now_seconds());
    // Data comes before the hang-up test: bytes that arrived before the line dropped can be
    // reported along with POLLHUP and are still delivered, one per call.
    if ((ready & POLLIN) != 0) {
      std::uint8_t byte = 0;
      const ssize_t n = ::read(fd_, &byte, 1);
      if (n == 1) return {byte, line_status()};
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      close_port();  // end of file or an error: the line is gone
      return {0, kTimeOut};
    }
    if ((ready & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      close_port();
      return {0, kTimeOut};
    }
    return {0, kTimeOut};
  }
}

PortStatus PosixSerialPort::status() {
  if (!ensure_open()) return {};
  const std::uint8_t line = line_status();
  return {line, modem_status()};
}

std::uint8_t PosixSerialPort::line_status() {
  std::uint8_t line = 0;
  int waiting_to_go = 0;
  // An output queue that cannot be queried counts as empty, so such a device still shows as ready
  // to send.
  if (::ioctl(fd_, TIOCOUTQ, &waiting_to_go) != 0 || waiting_to_go <= 0)
    line |= kTransmitterEmpty;
  else
    line |= kHoldingRegisterEmpty;  // room for more, but the line is still sending
  int waiting_to_read = 0;
  if (::ioctl(fd_, FIONREAD, &waiting_to_read) == 0 && waiting_to_read > 0) line |= kDataReady;
  return line;
}

std::uint8_t PosixSerialPort::modem_status() {
  const auto lines = read_modem_lines(fd_);
  // last_modem_ is left alone here, so the next comparison is with the last reading that
  // succeeded.
  if (!lines) return 0;
  const std::uint8_t now = *lines;
  // Exclusive-or leaves the bits that differ. If clear to send and carrier were on and only clear
  // to send still is, the result is the carrier bit alone, and the status gets its change bit.
  const std::uint8_t changed = now ^ last_modem_;
  std::uint8_t status = now;
  if ((changed & kClearToSend) != 0) status |= kDeltaClearToSend;
  if ((changed & kDataSetReady) != 0) status |= kDeltaDataSetReady;
  if ((changed & kCarrierDetect) != 0) status |= kDeltaCarrierDetect;
  // A ring is reported when it ends: on in the last reading, off in this one.
  if ((last_modem_ & kRingIndicator) != 0 && (now & kRingIndicator) == 0)
    status |= kTrailingEdgeRing;
  // Remembering the lines uses the changes up, so each is reported by one status call only.
  last_modem_ = now;
  return status;
}

}  // namespace vortel::devices
