// The program's real serial backend against qen-unit-sim on a pseudo-
// terminal, in real time: the same unit model as the in-process tests, seen
// through termios.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/PollClock.h"
#include "platform/posix/PosixSerial.h"
#include "serial/SerialPort.h"
#include "tests/support/UnitSimProcess.h"

namespace {

using UnitProcess = qen::test::UnitSimProcess;

class PtyEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QEN_BINARY_DIR")) GTEST_SKIP() << "QEN_BINARY_DIR is not set (run via ctest)";
  }

  qen::PollClock clock;
  qen::PosixSerialBackend backend{clock};
  qen::SerialPort port{backend};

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
    ASSERT_EQ(written, bytes.size());
  }
};

// A file of this test program's own in the temporary folder: other test
// runs on the same machine use the same names at the same time.
std::string TempFile(const std::string& name) {
  return ::testing::TempDir() + name + "." + std::to_string(::getpid());
}

const std::string kIdQuery("\x01\x14\x14\x02\xD7", 5);
const std::string kIdReply("\x01\x14\x14K410\x02\xF7", 9);
const std::string kAvrCommand("\x01\x18\xC9\x5E\x45\x7C\xB3\x02\xEA", 9);

TEST_F(PtyEndToEnd, IdentificationCommandSynchronisationAndARecord) {
  UnitProcess unit;
  ASSERT_TRUE(unit.Start({"--pace", "--handover-ms=300"}));
  ASSERT_TRUE(port.Open(unit.Slave(), 9600));

  Write(kIdQuery);
  EXPECT_EQ(Read(9, 1000), kIdReply);

  // The command goes out at 9600; the client changes rate only once the
  // unit has heard it and its AVR bootloader has the line (the wizard waits
  // 6000 ms instead).
  Write(kAvrCommand);
  EXPECT_EQ(unit.Ask("wait AVR bootloader"), "line owner AVR bootloader\n");
  ASSERT_TRUE(port.SetBaudRate(57600));
  ASSERT_TRUE(port.Purge(qen::SerialPort::kPurgeRxClear));
  Write("U");
  EXPECT_EQ(Read(1, 1500), "U");

  const std::string record = ":020000050000F9";
  std::string echo(record.size(), '\0');
  EXPECT_TRUE(port.WriteWithEcho(reinterpret_cast<const uint8_t*>(record.data()),
                                 reinterpret_cast<uint8_t*>(echo.data()),
                                 static_cast<uint32_t>(record.size())));
  EXPECT_EQ(echo, record);
  EXPECT_EQ(Read(3, 1500), "58.");

  const std::string dump = unit.Ask("dump");
  EXPECT_NE(dump.find("line owner AVR bootloader"), std::string::npos) << dump;
  EXPECT_NE(dump.find("records received 1\n"), std::string::npos) << dump;
  unit.Command("quit");
  EXPECT_EQ(unit.Wait(), 0);
}

TEST_F(PtyEndToEnd, WrongRateIsGarbageAndTheClientMayReopenThroughTheLink) {
  const std::string link = TempFile("qen_unit_sim_link");
  const std::string transcript = TempFile("qen_unit_sim_transcript.txt");
  UnitProcess unit;
  ASSERT_TRUE(unit.Start({"--seed=3", "--link=" + link, "--transcript=" + transcript}));
  ASSERT_TRUE(port.Open(link, 57600));
  Write(kIdQuery);
  EXPECT_EQ(Read(9, 800), "");
  ASSERT_TRUE(port.Close());
  ASSERT_TRUE(port.Open(link, 9600));
  Write(kIdQuery);
  EXPECT_EQ(Read(9, 1000), kIdReply);
  unit.Command("quit");
  EXPECT_EQ(unit.Wait(), 0);
  EXPECT_NE(::access(link.c_str(), F_OK), 0) << "the link goes with the program";
  // The transcript shows the query garbled at the wrong rate, then heard.
  std::ifstream in(transcript);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find(" to-unit 01 arrives as 01\n"), std::string::npos) << all;
  EXPECT_NE(all.find(" to-client 4B arrives as 4B\n"), std::string::npos) << all;
  const std::string first = all.substr(0, all.find('\n'));
  EXPECT_NE(first.find(" to-unit 01 arrives as "), std::string::npos) << first;
  EXPECT_EQ(first.find(" arrives as 01"), std::string::npos) << first;
  std::remove(transcript.c_str());
}

TEST_F(PtyEndToEnd, BrickedUnitStaysBrickedBetweenRunsThroughTheStateFile) {
  const std::string state = TempFile("qen_unit_sim_state.bin");
  std::remove(state.c_str());
  {
    UnitProcess unit;
    ASSERT_TRUE(unit.Start({"--state=" + state, "--handover-ms=100", "--erase-ms=100"}));
    ASSERT_TRUE(port.Open(unit.Slave(), 9600));
    Write(kAvrCommand);
    EXPECT_EQ(unit.Ask("wait AVR bootloader"), "line owner AVR bootloader\n");
    ASSERT_TRUE(port.SetBaudRate(57600));
    const std::string erase = ":0100000307F5";
    std::string echo(erase.size(), '\0');
    port.Purge(qen::SerialPort::kPurgeRxClear);
    EXPECT_TRUE(port.WriteWithEcho(reinterpret_cast<const uint8_t*>(erase.data()),
                                   reinterpret_cast<uint8_t*>(echo.data()),
                                   static_cast<uint32_t>(erase.size())));
    EXPECT_EQ(Read(3, 4000), ".\r\n");
    port.Close();
    unit.Command("quit");
    EXPECT_EQ(unit.Wait(), 0);
  }
  UnitProcess again;
  ASSERT_TRUE(again.Start({"--state=" + state}));
  const std::string dump = again.Ask("dump");
  EXPECT_NE(dump.find("line owner AVR bootloader"), std::string::npos) << dump;
  // Boot status FF: the unit command wrote the AVR's chip byte there, and
  // the erase took it with the flash, as these parts do; the chip still
  // starts in its bootloader.
  EXPECT_NE(dump.find("AVR: AT89C51ED2/RD2, boot status 0xFF, boot vector 0xFC, in bootloader, "
                      "no valid program"),
            std::string::npos)
      << dump;
  EXPECT_EQ(again.Ask("button"), "unit stays in standby\n");
  std::remove(state.c_str());
}

TEST_F(PtyEndToEnd, ConsoleCommandsAndFaultOptionsReachTheLine) {
  UnitProcess unit;
  ASSERT_TRUE(unit.Start({"--fault-dir=client", "--drop-at=3", "--sync-attempt=2"}));
  ASSERT_TRUE(port.Open(unit.Slave(), 9600));
  // The fourth character the unit sends ('K') is lost.
  Write(kIdQuery);
  EXPECT_EQ(Read(9, 800), kIdReply.substr(0, 3) + kIdReply.substr(4));

  // Jumper J1 and a power cycle: the AVR bootloader has the line at once,
  // and it answers the second "U" only.
  EXPECT_EQ(unit.Ask("jumper J1 on"), "");
  EXPECT_EQ(unit.Ask("power cycle"), "");
  EXPECT_NE(unit.Ask("dump").find("line owner AVR bootloader"), std::string::npos);
  ASSERT_TRUE(port.SetBaudRate(57600));
  Write("U");
  EXPECT_EQ(Read(1, 500), "");
  Write("U");
  EXPECT_EQ(Read(1, 1000), "U");

  EXPECT_EQ(unit.Ask("power off"), "");
  EXPECT_NE(unit.Ask("dump").find("power off"), std::string::npos);
  Write("U");
  EXPECT_EQ(Read(1, 500), "");
  EXPECT_EQ(unit.Ask("jumper J1 off"), "");
  EXPECT_EQ(unit.Ask("power on"), "");
  EXPECT_EQ(unit.Ask("button"), "unit out of standby\n");
  EXPECT_EQ(unit.Ask("launch"), "? unknown command: launch (try help)\n");
}

// The unit's options reach the program: with both jumpers the AVR
// bootloader holds the line, every bit from the unit flips (its echo of "U"
// arrives as 0xAA), and the dump names the rules.
TEST_F(PtyEndToEnd, UnitOptionsReachTheProgram) {
  UnitProcess unit;
  ASSERT_TRUE(unit.Start({"--line-holder=avr", "--j1", "--j2", "--firmware", "lenient",
                          "--atmel-erase=keep", "--bit-errors-client=1"}));
  const std::string dump = unit.Ask("dump");
  EXPECT_NE(dump.find("line owner AVR bootloader"), std::string::npos) << dump;
  EXPECT_NE(dump.find("firmware lenient, answers no unit frame; both in bootloaders: AVR first; "
                      "Atmel erase keeps boot status and vector"),
            std::string::npos)
      << dump;
  ASSERT_TRUE(port.Open(unit.Slave(), 57600));
  Write("U");
  EXPECT_EQ(Read(1, 1000), "\xAA");
}

TEST(UnitSimProgram, HelpAndBadOptions) {
  const char* dir = std::getenv("QEN_BINARY_DIR");
  if (!dir) GTEST_SKIP() << "QEN_BINARY_DIR is not set (run via ctest)";
  const std::string program = std::string(dir) + "/sim/qen-unit-sim";
  auto run = [&](const std::string& args, std::string& out) {
    FILE* p = ::popen((program + " " + args + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    out.clear();
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    return WEXITSTATUS(::pclose(p));
  };
  std::string out;
  EXPECT_EQ(run("--help", out), 0);
  for (const char* option :
       {"--model=", "--vfd-chip=", "--state=", "--pace",
        "--drop=", "--power-loss-record=", "--sync-attempt=", "--random-fault=", "power cycle",
        "jumper J1 on|off", "button", "dump", "wait OWNER [MS]", "quit"}) {
    EXPECT_NE(out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(run("--vfd-chip=z80", out), 2);
  EXPECT_NE(out.find("unknown chip type"), std::string::npos) << out;
  EXPECT_EQ(run("--drop=1.5", out), 2);
  EXPECT_NE(out.find("probability"), std::string::npos) << out;
  EXPECT_EQ(run("--frobnicate", out), 2);
  EXPECT_NE(out.find("unknown option"), std::string::npos) << out;
  // The program hands its arguments to the parser as given: a value may be
  // the next argument, and one missing there is named.
  EXPECT_EQ(run("--model K420 --vfd-chip z80", out), 2);
  EXPECT_NE(out.find("--vfd-chip z80: unknown chip type"), std::string::npos) << out;
  EXPECT_EQ(run("--pace --seed", out), 2);
  EXPECT_NE(out.find("--seed: expects a value"), std::string::npos) << out;
}

}  // namespace
