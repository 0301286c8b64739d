// SerialPort on the real backend, over a pseudo-terminal in real time. The
// test holds the master side; the far end's behaviour (an echo, a reply) is
// driven from the clock's watch on the master, on the same thread, the way
// user-interface events are dispatched inside a wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/PollClock.h"
#include "platform/posix/PosixSerial.h"
#include "serial/SerialPort.h"

namespace qen {
namespace {

// Owns a pseudo-terminal pair: the test reads and writes the master descriptor while SerialPort
// opens the slave path. If grantpt or unlockpt fails, slave stays empty.
class Pty {
 public:
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::ptsname(master);
  }
  ~Pty() { CloseMaster(); }
  // Setting master to -1 after closing keeps the destructor from closing the descriptor a second
  // time.
  void CloseMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  void Send(const std::string& s) const {
    ASSERT_EQ(::write(master, s.data(), s.size()), (ssize_t)s.size());
  }
  // Blocks until the slave side has input queued (without consuming it).
  void AwaitSlaveInput() const {
    // A separate non-blocking descriptor is opened only to poll the slave. Poll leaves the queued
    // bytes in place, so the port's later Purge or Read still meets them. It waits at most 5000
    // ms.
    const int fd = ::open(slave.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    ::close(fd);
  }
  // Collects whatever the master already has without blocking. A zero-timeout poll ends the loop
  // once nothing is queued, and a read of zero or an error ends it too.
  std::string Drain() const {
    std::string out;
    char buf[256];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, n);
    }
    return out;
  }
  int master = -1;
  std::string slave;
};

class SerialPortPty : public ::testing::Test {
 protected:
  // Members are initialised in declaration order (clock, backend, port), which this initialiser
  // list depends on. pty is declared last, so it is destroyed first.
  SerialPortPty() : backend(clock), port(backend) {}
  void SetUp() override {
    ASSERT_GE(pty.master, 0);
    ASSERT_TRUE(port.Open(pty.slave, 9600));
  }
  PollClock clock;
  PosixSerialBackend backend;
  SerialPort port;
  Pty pty;
};

TEST_F(SerialPortPty, ShortReadReturnsWhatCameAfterTheTimeoutNotBefore) {
  // Only one of the three requested bytes is sent. Read keeps waiting until the 300 ms timeout,
  // then succeeds with got equal to 1.
  pty.Send("a");
  uint8_t buf[3];
  uint32_t got = 0;
  const uint32_t start = clock.NowMs();
  ASSERT_TRUE(port.Read(buf, 3, got, 300));
  const uint32_t elapsed = clock.NowMs() - start;
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(buf[0], 'a');
  EXPECT_GE(elapsed, 300u);
}

TEST_F(SerialPortPty, ReadOfSilenceIsAnEmptySuccess) {
  uint8_t buf[1];
  uint32_t got = 5;
  const uint32_t start = clock.NowMs();
  ASSERT_TRUE(port.Read(buf, 1, got, 100));
  EXPECT_EQ(got, 0u);
  EXPECT_GE(clock.NowMs() - start, 100u);
}

TEST_F(SerialPortPty, PurgeDropsQueuedInput) {
  pty.Send("stale");
  // Without this wait, Purge could run before "stale" reaches the slave, and the Read would then
  // see the bytes.
  pty.AwaitSlaveInput();
  ASSERT_TRUE(port.Purge(SerialPort::kPurgeRxClear));
  uint8_t buf[5];
  uint32_t got = 9;
  ASSERT_TRUE(port.Read(buf, 5, got, 100));
  EXPECT_EQ(got, 0u);
}

TEST_F(SerialPortPty, WriteWithEchoPassesAFaithfulEchoAndFailsAChangedOne) {
  char changeAt = 0;  // 0: echo faithfully
  // The callback runs whenever the master turns readable during the port's waits. It drains what
  // the port wrote and sends it back, turning each character equal to changeAt into 'Z'. With
  // changeAt at 0 no character of the record matches; with '7', the 7 in the record comes back as
  // Z.
  clock.Watch(pty.master, [&] {
    std::string s = pty.Drain();
    for (char& c : s) {
      if (c == changeAt) c = 'Z';
    }
    pty.Send(s);
  });
  // The literal holds 13 characters plus a terminating zero; only the 13 are written and echoed.
  const uint8_t rec[] = ":0100000307F5";
  uint8_t echo[13];
  EXPECT_TRUE(port.WriteWithEcho(rec, echo, 13));
  changeAt = '7';
  EXPECT_FALSE(port.WriteWithEcho(rec, echo, 13));
  clock.Unwatch(pty.master);
}

TEST_F(SerialPortPty, RateChangesKeepEightNOneAndModemLinesDoNotMatterOnAPty) {
  ASSERT_TRUE(port.SetBaudRate(57600));
  LineSettings s;
  ASSERT_TRUE(port.GetSettings(s));
  EXPECT_EQ(s.baud, 57600u);
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.parity, Parity::None);
  EXPECT_EQ(s.stopBits, 1);
  EXPECT_FALSE(s.hardwareFlow);
  EXPECT_FALSE(s.softwareFlow);
  EXPECT_TRUE(s.dtr);
  EXPECT_FALSE(s.rts);
}

TEST_F(SerialPortPty, VanishedDeviceFailsTheReadPromptlyAndThePortStillCloses) {
  // With the master closed, Read is expected to fail well before its 10 s timeout, yet the port
  // stays open until Close.
  pty.CloseMaster();
  uint8_t buf[3];
  uint32_t got = 7;
  const uint32_t start = clock.NowMs();
  EXPECT_FALSE(port.Read(buf, 3, got, 10000));
  EXPECT_EQ(got, 0u);
  EXPECT_LT(clock.NowMs() - start, 5000u);  // no waiting out the whole time-out
  EXPECT_TRUE(port.IsOpen());
  EXPECT_TRUE(port.Close());
}

TEST_F(SerialPortPty, SecondOpenOfTheSameLineIsRefusedAsBusy) {
  // Both ports share one backend, and the second Open of the same slave is refused as Busy while
  // the first holds it.
  SerialPort other(backend);
  EXPECT_FALSE(other.Open(pty.slave, 9600));
  EXPECT_EQ(other.LastOpenError(), OpenError::Busy);
  ASSERT_TRUE(port.Close());
  EXPECT_TRUE(other.Open(pty.slave, 9600));  // free again once closed
}

TEST(SerialPortOpen, UnopenableNamesFailCleanly) {
  PollClock clock;
  PosixSerialBackend backend(clock);
  SerialPort port(backend);
  EXPECT_FALSE(port.Open("/dev/qen-no-such-port", 9600));
  EXPECT_EQ(port.LastOpenError(), OpenError::NotFound);
  // /dev/null exists but is not a terminal, so the error is Other rather than NotFound.
  EXPECT_FALSE(port.Open("/dev/null", 9600));  // not a terminal
  EXPECT_EQ(port.LastOpenError(), OpenError::Other);
  EXPECT_FALSE(port.IsOpen());
  // Close of a port that never opened returns false.
  EXPECT_FALSE(port.Close());
}

}  // namespace
}  // namespace qen
