/*
 * Opens serial devices through termios as SerialLine objects. Open opens the device non-blocking,
 * refuses anything that is not a terminal, takes an exclusive advisory lock and asks for low
 * latency. The PosixLine it returns owns the descriptor, lock included, until it is destroyed.
 * Reads and writes loop over the non-blocking descriptor and wait on the shared Clock between
 * attempts, so the event loop keeps running while bytes are pending.
 */
#include "platform/posix/PosixSerial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PortAdvice.h"
#include "platform/posix/Tty.h"

namespace qen {
namespace {

struct BaudEntry {
  uint32_t baud;
  speed_t code;
};

// Only these rates are accepted, so a request for 250000 fails in BaudToCode.
constexpr BaudEntry kBauds[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool BaudToCode(uint32_t baud, speed_t& code) {
  for (const auto& e : kBauds) {
    if (e.baud == baud) {
      code = e.code;
      return true;
    }
  }
  return false;
}

uint32_t CodeToBaud(speed_t code) {
  for (const auto& e : kBauds) {
    if (e.code == code) return e.baud;
  }
  // A speed missing from the table reads as 0.
  return 0;
}

// Modem-control lines do not exist on a pseudo-terminal or on some adapters;
// the port is still perfectly usable, so such errors are not failures.
bool ModemLinesUnsupported(int err) {
  return err == ENOTTY || err == EINVAL || err == ENOTSUP;
}

class PosixLine : public SerialLine {
 public:
  // Whether the line is the simulated unit's is settled once, at open: the
  // check reads a few files, and a unit that ends later leaves a dead line.
  PosixLine(Clock& clock, int fd) : clock_(clock), fd_(fd), simulated_(ServedBySimulatedUnit(fd)) {}
  // Releases the lock taken in Open before closing the descriptor.
  ~PosixLine() override {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }

  bool IsSimulated() const override { return simulated_; }

  bool GetSettings(LineSettings& out) override {
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return false;
    LineSettings s;
    s.baud = CodeToBaud(::cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
      case CS5:
        s.dataBits = 5;
        break;
      case CS6:
        s.dataBits = 6;
        break;
      case CS7:
        s.dataBits = 7;
        break;
      default:
        // CS8 and any other size both read as 8.
        s.dataBits = 8;
        break;
    }
    s.parity =
        (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? Parity::Odd : Parity::Even) : Parity::None;
    s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    s.hardwareFlow = (t.c_cflag & CRTSCTS) != 0;
    // Either direction of XON/XOFF alone counts as software flow.
    s.softwareFlow = (t.c_iflag & (IXON | IXOFF)) != 0;
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) == 0) {
      s.dtr = (bits & TIOCM_DTR) != 0;
      s.rts = (bits & TIOCM_RTS) != 0;
    } else {
      // No modem lines here: report what was last asked for.
      s.dtr = dtr_;
      s.rts = rts_;
    }
    out = s;
    return true;
  }

  bool ApplySettings(const LineSettings& s) override {
    speed_t code{};
    if (!BaudToCode(s.baud, code)) {
      // Set so a caller that reads the system error sees why the call failed.
      errno = EINVAL;
      return false;
    }
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return false;
    ::cfmakeraw(&t);
    // CLOCAL ignores the modem status lines, and CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (s.dataBits) {
      case 5:
        t.c_cflag |= CS5;
        break;
      case 6:
        t.c_cflag |= CS6;
        break;
      case 7:
        t.c_cflag |= CS7;
        break;
      // Any other count, 9 for example, falls back to 8 bits.
      default:
        t.c_cflag |= CS8;
        break;
    }
    // Even parity is PARENB alone, and Odd adds PARODD.
    if (s.parity != Parity::None) t.c_cflag |= PARENB | (s.parity == Parity::Odd ? PARODD : 0);
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    if (s.hardwareFlow) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.softwareFlow) t.c_iflag |= IXON | IXOFF;
    // One byte satisfies a read, so a read that returns 0 means hang-up,
    // never "no data yet" (the descriptor is non-blocking).
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, code) != 0 || ::cfsetospeed(&t, code) != 0) return false;
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    // The lines asked for are stored before they are set, so GetSettings can report them where the
    // device has none.
    dtr_ = s.dtr;
    rts_ = s.rts;
    // When this fails, the termios settings above are already in force.
    if (!SetModemLine(TIOCM_DTR, s.dtr)) return false;
    if (!SetModemLine(TIOCM_RTS, s.rts)) return false;
    return true;
  }

  bool Write(const uint8_t* data, uint32_t count, uint32_t& written) override {
    written = 0;
    const uint32_t start = clock_.NowMs();
    // The write gives up after count seconds in all (64 bytes allow 64000 ms), which a uint64_t
    // holds without overflow. A write that runs out of time still returns true, with written short
    // of count.
    const uint64_t limit = static_cast<uint64_t>(count) * 1000;
    while (written < count) {
      const ssize_t n = ::write(fd_, data + written, count - written);
      if (n > 0) {
        written += static_cast<uint32_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      const uint32_t elapsed = clock_.NowMs() - start;
      if (elapsed >= limit) break;
      const uint64_t left = limit - elapsed;
      // The wait is capped at INT32_MAX milliseconds.
      clock_.Wait(static_cast<uint32_t>(left > 0x7fffffff ? 0x7fffffff : left), fd_, POLLOUT);
    }
    return true;
  }

  bool Read(uint8_t* buf, uint32_t count, uint32_t& received, uint32_t timeoutMs) override {
    received = 0;
    const uint32_t start = clock_.NowMs();
    while (received < count) {
      const ssize_t n = ::read(fd_, buf + received, count - received);
      if (n > 0) {
        received += static_cast<uint32_t>(n);
        continue;
      }
      if (n == 0) return false;  // hang-up: the device is gone
      if (errno != EAGAIN && errno != EINTR) return false;
      const uint32_t elapsed = clock_.NowMs() - start;
      // A time-out returns true with the bytes read so far, and a timeoutMs of 0 makes one attempt
      // only.
      if (elapsed >= timeoutMs) break;
      clock_.Wait(timeoutMs - elapsed, fd_, POLLIN);
    }
    return true;
  }

  bool Purge(uint32_t flags) override {
    const bool rx = flags & kPurgeRxClear;
    const bool tx = flags & kPurgeTxClear;
    if (!rx && !tx) return true;
    // Both flags flush both queues; one flag flushes its queue alone.
    return ::tcflush(fd_, rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH)) == 0;
  }

 private:
  bool SetModemLine(int bit, bool on) {
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
    // A real failure leaves errno for the caller.
    return ModemLinesUnsupported(errno);
  }

  Clock& clock_;
  int fd_;
  // Settled in the constructor and never changed afterwards.
  bool simulated_;
  bool dtr_ = false;
  bool rts_ = false;
};

}  // namespace

std::unique_ptr<SerialLine> PosixSerialBackend::Open(const std::string& name, OpenError& error) {
  // Cleared first, so a caller can tell a failed call by error alone.
  error = OpenError::None;
  const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = OpenErrorFromSystem(errno);
    return nullptr;
  }
  if (!::isatty(fd)) {
    ::close(fd);
    error = OpenError::Other;
    return nullptr;
  }
  // No sharing: a second opener (this program or another that honours
  // advisory locks) is refused while we hold the line.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    // EWOULDBLOCK means another holder has the lock, and any other error is mapped as an open
    // failure.
    error = err == EWOULDBLOCK ? OpenError::Busy : OpenErrorFromSystem(err);
    return nullptr;
  }
  // Called before the line is built, and its result is not checked: a port that refuses still
  // opens.
  AskLowLatency(fd);
  return std::make_unique<PosixLine>(clock_, fd);
}

}  // namespace qen
