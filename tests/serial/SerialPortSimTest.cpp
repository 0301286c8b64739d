// SerialPort on the simulated wire, in virtual time: the time-out semantics
// the protocol relies on, exactly and deterministically.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "serial/SerialPort.h"
#include "tests/support/ScriptedPeer.h"

namespace qen {
namespace {

using test::ScriptedPeer;

// A virtual clock drives a simulated wire whose far end is a scripted peer. The backend offers
// that wire under the name "sim0", and the port opens lines through that backend.
class SerialPortSim : public ::testing::Test {
 protected:
  // The wire is registered in the constructor body, after every member has been built.
  SerialPortSim() : wire(clock), peer(wire), port(backend) { backend.Add("sim0", &wire); }

  // got starts at 99, so a returned 0 must have been written by Read. A read that times out with
  // nothing must still return true. count must not exceed the 256-byte buffer.
  uint32_t ReadCount(uint32_t count, uint32_t timeoutMs, std::string* data = nullptr) {
    uint8_t buf[256] = {};
    uint32_t got = 99;
    EXPECT_TRUE(port.Read(buf, count, got, timeoutMs));
    if (data) data->assign(reinterpret_cast<char*>(buf), got);
    return got;
  }

  // Declaration order is construction order: wire needs clock, peer needs wire, and port needs
  // backend.
  VirtualClock clock;
  SimWire wire;
  ScriptedPeer peer;
  SimSerialBackend backend;
  SerialPort port;
};

// A default LineSettings with only baud and DTR set is exactly what Open must produce. After
// SetBaudRate only the baud differs, and the peer sees the new rate.
TEST_F(SerialPortSim, OpenConfiguresEightNOneWithDtrOnAndRtsOff) {
  ASSERT_TRUE(port.Open("sim0", 9600));
  LineSettings s;
  ASSERT_TRUE(port.GetSettings(s));
  LineSettings expected;
  expected.baud = 9600;
  expected.dtr = true;
  EXPECT_EQ(s, expected);
  ASSERT_TRUE(port.SetBaudRate(57600));
  ASSERT_TRUE(port.GetSettings(s));
  expected.baud = 57600;
  EXPECT_EQ(s, expected);  // only the rate changed
  EXPECT_EQ(peer.lastClientBaud, 57600u);
}

// Failed second opens leave the first line and its 9600 baud in place. A second SerialPort on the
// same backend is refused as Busy.
TEST_F(SerialPortSim, OpenTwiceFailsAndLeavesThePortUsable) {
  ASSERT_TRUE(port.Open("sim0", 9600));
  EXPECT_FALSE(port.Open("sim0", 57600));
  EXPECT_FALSE(port.Open("other", 9600));
  LineSettings s;
  ASSERT_TRUE(port.GetSettings(s));
  EXPECT_EQ(s.baud, 9600u);
  EXPECT_EQ(port.Name(), "sim0");
  // A second port object cannot share the line.
  SerialPort second(backend);
  EXPECT_FALSE(second.Open("sim0", 9600));
  EXPECT_EQ(second.LastOpenError(), OpenError::Busy);
  EXPECT_FALSE(second.IsOpen());
}

// An unregistered name gives NotFound. FailOpen makes a named line fail with the chosen error.
TEST_F(SerialPortSim, OpenFailuresSayWhy) {
  EXPECT_FALSE(port.Open("nowhere", 9600));
  EXPECT_EQ(port.LastOpenError(), OpenError::NotFound);
  backend.FailOpen("locked", OpenError::Permission);
  EXPECT_FALSE(port.Open("locked", 9600));
  EXPECT_EQ(port.LastOpenError(), OpenError::Permission);
  EXPECT_FALSE(port.IsOpen());
}

// With nothing sent, the read uses the whole timeout: 1000 ms is exactly 1,000,000 µs of virtual
// time.
TEST_F(SerialPortSim, ReadOfSilenceReturnsTrueWithNothingAfterTheTimeout) {
  ASSERT_TRUE(port.Open("sim0", 9600));
  EXPECT_EQ(ReadCount(3, 1000), 0u);
  EXPECT_EQ(clock.NowUs(), 1'000'000u);
}

// One of the three requested bytes arrives at 100 ms, but the read still waits until the 500 ms
// timeout.
TEST_F(SerialPortSim, ShortReadEndsAtTheTimeoutNotBefore) {
  ASSERT_TRUE(port.Open("sim0", 9600));
  peer.SendAt(100'000, "a");
  std::string data;
  EXPECT_EQ(ReadCount(3, 500, &data), 1u);
  EXPECT_EQ(data, "a");
  EXPECT_EQ(clock.NowUs(), 500'000u);
}

// "ab" arrives at 200 ms and "cd" at 400 ms. Three bytes are complete at 400 ms, so the read
// returns then, and "d" is left for the next read.
TEST_F(SerialPortSim, ReadEndsAsSoonAsAllBytesArrived) {
  ASSERT_TRUE(port.Open("sim0", 9600));
  peer.SendAt(200'000, "ab").SendAt(400'000, "cd");
  std::string data;
  EXPECT_EQ(ReadCount(3, 1000, &data), 3u);
  EXPECT_EQ(data, "abc");
  EXPECT_EQ(clock.NowUs(), 400'000u);
  EXPECT_EQ(ReadCount(1, 1000, &data), 1u);  // the rest stays queued
  EXPECT_EQ(data, "d");
}

// The scheduled callback runs at 300 ms inside the read's wait, and the empty read still ends at
// 1000 ms.
TEST_F(SerialPortSim, EventsAreDispatchedWhileAReadWaits) {
  ASSERT_TRUE(port.Open("sim0", 9600));
  uint64_t clickedAt = 0;
  clock.AtMs(300, [&] { clickedAt = clock.NowUs(); });  // a Cancel click mid-read
  EXPECT_EQ(ReadCount(1, 1000), 0u);
  EXPECT_EQ(clickedAt, 300'000u);
  EXPECT_EQ(clock.NowUs(), 1'000'000u);
}

// Advancing the clock delivers all five bytes into the client's queue, and the purge leaves
// nothing for the read.
TEST_F(SerialPortSim, PurgeDropsQueuedInput) {
  ASSERT_TRUE(port.Open("sim0", 9600));
  peer.SendAt(0, "stale");
  clock.AdvanceTo(10);
  EXPECT_EQ(wire.ClientPending(), 5u);
  ASSERT_TRUE(port.Purge(SerialPort::kPurgeRxClear));
  EXPECT_EQ(ReadCount(5, 100), 0u);
}

// With pacing on, each byte takes one character time at 9600 baud. After three character times,
// purging the output stops the other seven, so the peer keeps only "012".
TEST_F(SerialPortSim, PurgeOfOutputDropsWhatIsStillOnItsWay) {
  wire.SetPacing(true);
  ASSERT_TRUE(port.Open("sim0", 9600));
  uint32_t written = 0;
  const uint8_t data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  ASSERT_TRUE(port.Write(data, 10, written));
  EXPECT_EQ(written, 10u);
  clock.AdvanceTo(3 * SimWire::CharTimeUs(9600));  // three characters went out
  ASSERT_TRUE(port.Purge(SerialPort::kPurgeTxClear | SerialPort::kPurgeRxClear));
  clock.AdvanceTo(1'000'000);
  EXPECT_EQ(peer.received, "012");
}

// "abd" differs in its last byte, and "ab" is one byte short. A count of zero succeeds without
// reading and without advancing the clock.
TEST_F(SerialPortSim, ReadAndCompareNeedsEveryByteEqual) {
  ASSERT_TRUE(port.Open("sim0", 9600));
  uint8_t buf[8];
  const uint8_t expected[3] = {'a', 'b', 'c'};
  peer.SendAt(0, "abd");
  EXPECT_FALSE(port.ReadAndCompare(buf, expected, 3));
  peer.SendAt(clock.NowUs(), "ab");
  EXPECT_FALSE(port.ReadAndCompare(buf, expected, 3));  // short
  peer.SendAt(clock.NowUs(), "abc");
  EXPECT_TRUE(port.ReadAndCompare(buf, expected, 3));
  const uint64_t before = clock.NowUs();
  EXPECT_TRUE(port.ReadAndCompare(buf, expected, 0));  // nothing to compare, nothing read
  EXPECT_EQ(clock.NowUs(), before);
}

// The peer echoes at the port's rate, so 13 bytes out come back as the same 13 bytes.
TEST_F(SerialPortSim, WriteWithEchoChecksTheEcho) {
  ASSERT_TRUE(port.Open("sim0", 57600));
  wire.SetPeerBaud(57600);
  peer.Echo(true);
  const uint8_t rec[] = ":0100000307F5";
  uint8_t echo[16];
  EXPECT_TRUE(port.WriteWithEcho(rec, echo, 13));
  EXPECT_EQ(peer.received, ":0100000307F5");

  // A peer that changes one character.
  wire.SetFilter([](WireDir dir, uint8_t v, uint64_t index) {
    ByteFate f;
    f.value = (dir == WireDir::ToClient && index == 20) ? 'Z' : v;
    return f;
  });
  EXPECT_FALSE(port.WriteWithEcho(rec, echo, 13));
}

// The port runs at 57600 and the peer at 9600, so the wire delivers the garbled value that Garble
// gives for 'U' instead of 'U' itself.
TEST_F(SerialPortSim, BytesAtTheWrongRateArriveAsGarbage) {
  ASSERT_TRUE(port.Open("sim0", 57600));
  wire.SetPeerBaud(9600);
  const uint8_t u = 'U';
  uint32_t written = 0;
  ASSERT_TRUE(port.Write(&u, 1, written));
  clock.AdvanceTo(1000);
  ASSERT_EQ(peer.received.size(), 1u);
  EXPECT_NE(peer.received[0], 'U');
  EXPECT_EQ(static_cast<uint8_t>(peer.received[0]), wire.Garble('U'));
}

// Every operation on a never-opened port fails, and Read also resets count from 7 to 0. After Open
// and Close, the wire no longer sees an open client.
TEST_F(SerialPortSim, ClosedPortFailsEveryOperation) {
  uint8_t buf[4] = {1, 2, 3, 4};
  uint32_t count = 7;
  EXPECT_FALSE(port.Close());
  EXPECT_FALSE(port.SetBaudRate(57600));
  EXPECT_FALSE(port.Read(buf, 4, count, 100));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(port.Write(buf, 4, count));
  EXPECT_FALSE(port.Purge(SerialPort::kPurgeRxClear));
  ASSERT_TRUE(port.Open("sim0", 9600));
  EXPECT_TRUE(port.Close());
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(wire.ClientOpen());
}

// A line whose writes come up short, to show that nothing is read after one.
class ShortLine : public SerialLine {
 public:
  // This line stores settings and reports short writes. Each Read is counted and returns nothing.
  bool GetSettings(LineSettings& s) override {
    s = settings;
    return true;
  }
  bool ApplySettings(const LineSettings& s) override {
    settings = s;
    return true;
  }
  bool Write(const uint8_t*, uint32_t count, uint32_t& written) override {
    // Every write reports one byte fewer than asked.
    written = count - 1;
    return true;
  }
  bool Read(uint8_t*, uint32_t, uint32_t& received, uint32_t) override {
    ++reads;
    received = 0;
    return true;
  }
  bool Purge(uint32_t) override { return true; }
  LineSettings settings;
  int reads = 0;
};

// Hands out a ShortLine for any name and keeps a raw pointer to it, while the port owns the
// returned line.
class ShortBackend : public SerialBackend {
 public:
  std::unique_ptr<SerialLine> Open(const std::string&, OpenError& error) override {
    error = OpenError::None;
    auto l = std::make_unique<ShortLine>();
    line = l.get();
    return l;
  }
  ShortLine* line = nullptr;
};

// A 4-byte write reported as 3 written makes WriteWithEcho fail before any read for the echo is
// made.
TEST(SerialPortShortWrite, WriteWithEchoDoesNotReadAfterAShortWrite) {
  ShortBackend backend;
  SerialPort port(backend);
  ASSERT_TRUE(port.Open("x", 9600));
  uint8_t echo[4];
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_FALSE(port.WriteWithEcho(data, echo, 4));
  EXPECT_EQ(backend.line->reads, 0);
}

}  // namespace
}  // namespace qen
