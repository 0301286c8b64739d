// qen-unit-sim delivering its output in bursts, as a USB serial adapter
// with a latency timer does: every byte still arrives, in order, through
// the real serial backend, both from the running firmware and from a
// bootloader (how long the bursts make an upgrade is measured in
// bench/adapter_latency, not here).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/PollClock.h"
#include "platform/posix/PosixSerial.h"
#include "serial/SerialPort.h"
#include "tests/support/UnitSimProcess.h"

namespace {

class BurstPty : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!std::getenv("QEN_BINARY_DIR")) GTEST_SKIP() << "QEN_BINARY_DIR is not set (run via ctest)";
  }
  std::string Read(uint32_t count, uint32_t timeoutMs) {
    std::string buf(count, '\0');
    uint32_t got = 0;
    EXPECT_TRUE(port.Read(reinterpret_cast<uint8_t*>(buf.data()), count, got, timeoutMs));
    buf.resize(got);
    return buf;
  }
  void Write(const std::string& bytes) {
    uint32_t written = 0;
    ASSERT_TRUE(port.Write(reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<uint32_t>(bytes.size()), written));
  }

  qen::PollClock clock;
  qen::PosixSerialBackend backend{clock};
  qen::SerialPort port{backend};
};

TEST_P(BurstPty, EveryByteArrivesInOrder) {
  qen::test::UnitSimProcess unit({"--pace", "--handover-ms=300", GetParam()});
  ASSERT_FALSE(unit.Slave().empty()) << "qen-unit-sim did not start";
  ASSERT_TRUE(port.Open(unit.Slave(), 9600));
  Write(std::string("\x01\x14\x14\x02\xD7", 5));
  EXPECT_EQ(Read(9, 1000), std::string("\x01\x14\x14K410\x02\xF7", 9));

  Write(std::string("\x01\x18\xC9\x5E\x45\x7C\xB3\x02\xEA", 9));
  EXPECT_EQ(unit.Ask("wait AVR bootloader"), "line owner AVR bootloader\n");
  ASSERT_TRUE(port.SetBaudRate(57600));
  Write("U");
  EXPECT_EQ(Read(1, 1500), "U");
  // A display record for the first 16 bytes: its echo, then a line break
  // and one line of flash (the factory firmware starts with a jump, 02 00
  // 30), more than one burst's worth at 57600 and 16 ms.
  const std::string display = ":050000040000000F00E8";
  Write(display);
  const std::string reply = Read(static_cast<uint32_t>(display.size()) + 41, 1500);
  EXPECT_EQ(reply.substr(0, display.size()), display);
  EXPECT_EQ(reply.substr(display.size(), 13), "\r\n0000=020030");
  EXPECT_EQ(reply.size(), display.size() + 41);
  EXPECT_EQ(reply.substr(reply.size() - 2), "\r\n");
  port.Close();
}

INSTANTIATE_TEST_SUITE_P(Latency, BurstPty, ::testing::Values("--burst-ms=1", "--burst-ms=16"));

}  // namespace
