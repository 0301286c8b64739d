/*
 * Checks how BootloaderRecords turns bytes into text records, sends them and reads the
 * bootloader's replies. A scripted peer on a simulated wire answers through a serial port, and the
 * OperationContext built on that port is what BootloaderRecords talks through. Virtual time passes
 * only while the code under test waits, so elapsed time can be checked exactly. Failed reads write
 * a dump of the received bytes to the status pane, and the tests compare that text as well.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "isp/BootloaderRecords.h"
#include "platform/MemorySurface.h"
#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "services/StatusLog.h"
#include "tests/support/ScriptedPeer.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/WindowOperationUi.h"

namespace qen {
namespace {

using test::ScriptedPeer;

// Members are built in the order they are declared. Each one a later initializer uses (clock for
// wire, backend for port, surface for status, ui for ctx) must stay declared above it.
class Records : public ::testing::Test {
 protected:
  Records()
      : wire(clock),
        peer(wire),
        port(backend),
        status(surface, ctl::kStatusPane, nullptr, false),
        ctx(port, clock, status, ui),
        records(ctx) {
    // The wire has to be registered under "sim" before the port can open it by that name. Both
    // ends run at 57600 baud.
    backend.Add("sim", &wire);
    wire.SetPeerBaud(57600);
    port.Open("sim", 57600);
  }

  VirtualClock clock;
  SimWire wire;
  ScriptedPeer peer;
  SimSerialBackend backend;
  SerialPort port;
  MemorySurface surface{WizardTemplate()};
  StatusLog status;
  WindowOperationUi ui{surface};
  OperationContext ctx;
  BootloaderRecords records;
};

// The checksum is the two's complement of the low byte of the byte sum. For erase, 01+00+00+03+07
// = 0x0B, and 0x100 - 0x0B = 0xF5, which is the last two characters.
TEST(RecordEncoding, ColonUpperCaseHexAndTwosComplementChecksum) {
  const uint8_t erase[] = {0x01, 0x00, 0x00, 0x03, 0x07};
  EXPECT_EQ(BootloaderRecords::EncodeRecord(erase), ":0100000307F5");
  const uint8_t manuf[] = {0x02, 0x00, 0x00, 0x05, 0x00, 0x00};
  EXPECT_EQ(BootloaderRecords::EncodeRecord(manuf), ":020000050000F9");
  const uint8_t blank[] = {0x05, 0x00, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xFF, 0x01};
  EXPECT_EQ(BootloaderRecords::EncodeRecord(blank), ":050000040000FFFF01F8");
  const uint8_t vector[] = {0x03, 0x00, 0x00, 0x03, 0x06, 0x01, 0xFC};
  EXPECT_EQ(BootloaderRecords::EncodeRecord(vector), ":030000030601FCF7");
  // The seven bytes of the "Test2" button: 0x390 sums to 0x90, so the
  // checksum is 0x70 (a text ending in 83 would not add up to zero).
  const uint8_t test2[] = {0x55, 0x90, 0xDC, 0x6D, 0x6D, 0x4F, 0xA6};
  EXPECT_EQ(BootloaderRecords::EncodeRecord(test2), ":5590DC6D6D4FA670");
}

TEST_F(Records, SendRecordWritesExactlyTheTextAndNeedsTheEcho) {
  peer.Echo(true);
  const uint8_t erase[] = {0x01, 0x00, 0x00, 0x03, 0x07};
  EXPECT_EQ(records.SendRecord(erase), 1);
  EXPECT_EQ(peer.received, ":0100000307F5");  // nothing after the checksum
}

// An oversized record is rejected before any byte is written or any time passes. Forty-eight bytes
// make 1 colon, 96 hex digits and 2 checksum digits, which is 99 characters.
TEST_F(Records, FortyEightBytesGoOutAndFortyNineAreRefusedUnsent) {
  peer.Echo(true);
  std::vector<uint8_t> rec(49, 0xA5);
  EXPECT_EQ(records.SendRecord(rec), 0);
  EXPECT_EQ(peer.received, "");
  EXPECT_EQ(clock.NowUs(), 0u);
  EXPECT_EQ(records.SendRecord({rec.data(), 48}), 1);
  EXPECT_EQ(peer.received.size(), 99u);
}

TEST_F(Records, WrongOrMissingEchoFailsEvenIfAcceptedAfterwards) {
  const uint8_t erase[] = {0x01, 0x00, 0x00, 0x03, 0x07};
  // Silent peer: the echo never comes; the wait is the echo's 1000 ms.
  EXPECT_EQ(records.SendRecordEcho(erase), BootloaderRecords::Echo::Missing);
  EXPECT_EQ(clock.NowUs(), 1'000'000u);
  // One echoed character differs, and the bootloader then says ".": a
  // garbled echo, which the operations send again, not silence.
  peer.On(":0100000307F5", ":0100000307F4.\r\n");
  EXPECT_EQ(records.SendRecordEcho(erase), BootloaderRecords::Echo::Garbled);
  // Part of the echo and then nothing is garbled too.
  port.Purge(SerialPort::kPurgeRxClear);
  peer.On(":0100000307F5", ":01000");
  EXPECT_EQ(records.SendRecordEcho(erase), BootloaderRecords::Echo::Garbled);
}

struct ResultCase {
  const char* reply;
  int expected;
  const char* logLine;  // nullptr: nothing logged
};

class ResultCheck : public Records, public ::testing::WithParamInterface<ResultCase> {};

// The reply is queued at time zero, so all of it is there during the 1000 ms wait. Only the parsed
// outcome and the logged line decide the case.
TEST_P(ResultCheck, FirstDotOrXDecides) {
  const ResultCase& c = GetParam();
  peer.SendAt(0, c.reply);
  EXPECT_EQ(records.CheckBootLoaderResult(1000), c.expected) << c.reply;
  EXPECT_EQ(status.StatusText(), c.logLine ? c.logLine : "") << c.reply;
}

// A dot within the first three characters succeeds. An X ahead of any dot is logged as a checksum
// error. Anything else logs the first three bytes. In "\r\n\r." the dot is fourth, so it fails.
INSTANTIATE_TEST_SUITE_P(
    Table, ResultCheck,
    ::testing::Values(
        ResultCase{".\r\n", 1, nullptr}, ResultCase{".XX", 1, nullptr},
        ResultCase{"\r\n.", 1, nullptr},  // within the first three characters
        ResultCase{"X.\r", 0, "Checksum error present in last command.\n"},
        ResultCase{"X\r\n", 0, "Checksum error present in last command.\n"},
        ResultCase{"P\r\n", 0,
                   "CheckBootLoaderResult has following in buffer (nActual = 3) => 0x50, 0x0D, "
                   "0x0A.\n"},
        ResultCase{"\r\n\r.", 0,
                   "CheckBootLoaderResult has following in buffer (nActual = 3) => 0x0D, 0x0A, "
                   "0x0D.\n"},
        ResultCase{"", 0,  // nothing came: unfilled places show 0x00
                   "CheckBootLoaderResult has following in buffer (nActual = 0) => 0x00, 0x00, "
                   "0x00.\n"}));

struct ValueCase {
  const char* reply;
  int expected;
  uint8_t value;
  const char* logLine;
};

class ValueCheck : public Records, public ::testing::WithParamInterface<ValueCase> {};

// Success means a value is present. The value itself is compared only when the table expects
// success.
TEST_P(ValueCheck, TwoHexDigitsThenADot) {
  const ValueCase& c = GetParam();
  peer.SendAt(0, c.reply);
  const std::optional<uint8_t> v = records.GetBootLoaderResult(1500);
  EXPECT_EQ(v.has_value(), c.expected == 1) << c.reply;
  if (c.expected) {
    EXPECT_EQ(v, c.value) << c.reply;
  }
  EXPECT_EQ(status.StatusText(), c.logLine ? c.logLine : "") << c.reply;
}

// Lower-case hex is accepted. A missing dot, or a non-hex character before it, fails, and the log
// shows three bytes with unfilled places as 0x00.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueCheck,
    ::testing::Values(
        ValueCase{"58.", 1, 0x58, nullptr}, ValueCase{"EC.\r\n", 1, 0xEC, nullptr},
        ValueCase{"00.", 1, 0x00, nullptr}, ValueCase{"ec.", 1, 0xEC, nullptr},
        ValueCase{"58", 0, 0,
                  "GetBootLoaderResult has following in buffer (nActual = 2) => 0x35, 0x38, "
                  "0x00.\n"},
        ValueCase{"58X", 0, 0,
                  "GetBootLoaderResult has following in buffer (nActual = 3) => 0x35, 0x38, "
                  "0x58.\n"},
        // A garbled reply is not a value, though its dot is in place.
        ValueCase{"Z\x01.", 0, 0,
                  "GetBootLoaderResult has following in buffer (nActual = 3) => 0x5A, 0x01, "
                  "0x2E.\n"}));

// The stale "99." arrives at 10 µs, before the request is sent. Getting 0x58 rather than 0x99
// shows that the input was cleared before sending.
TEST_F(Records, GetBootLoaderValuePurgesStaleInputFirst) {
  peer.Echo(true);
  peer.SendAt(0, "99.");  // stale bytes from an earlier exchange
  clock.AdvanceTo(10);
  peer.On(":020000050000F9", "58.\r\n");
  const uint8_t manuf[] = {0x02, 0x00, 0x00, 0x05, 0x00, 0x00};
  EXPECT_EQ(records.GetBootLoaderValue(manuf), 0x58);
  EXPECT_EQ(status.StatusText(), "Getting Boot Loader");
}

// Without Echo the peer stays silent, so the record's echo never comes. The value is empty, and
// the failure is appended to the status text after "Getting Boot Loader".
TEST_F(Records, GetBootLoaderValueReportsARecordThatCouldNotBeSent) {
  const uint8_t manuf[] = {0x02, 0x00, 0x00, 0x05, 0x00, 0x00};
  EXPECT_EQ(records.GetBootLoaderValue(manuf), std::nullopt);
  EXPECT_EQ(status.StatusText(),
            "Getting Boot Loader\r\nCould not send boot loader command for getting the value.\n");
}

}  // namespace
}  // namespace qen
