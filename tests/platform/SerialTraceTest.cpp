// The byte trace on a simulated wire, on virtual time: what a technician's
// file says about a short session, line by line, and that tracing changes
// nothing the protocol sees (the simulated-line answer the stand-in guard
// relies on included).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/SerialTrace.h"
#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "serial/SerialPort.h"

namespace qen {
namespace {

// The far end echoes every character, as a bootloader does.
struct Echo : WirePeer {
  SimWire* wire = nullptr;
  void OnByte(uint8_t byte) override { wire->PeerSend(&byte, 1); }
};

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

TEST(SerialTrace, ASessionOnTheWireAsTheFileTellsIt) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("qen-trace-" + std::to_string(::getpid()) + ".txt"))
                               .string();
  VirtualClock clock;
  clock.AdvanceTo(5'000'000);  // the trace counts from its own start
  SimWire wire(clock);
  Echo echo;
  echo.wire = &wire;
  wire.AttachPeer(&echo);
  wire.SetPeerBaud(57600);
  SimSerialBackend wires;
  wires.Add("unit", &wire);
  {
    SerialTrace trace(path, clock);
    ASSERT_TRUE(trace.IsOpen());
    TracingSerialBackend traced(wires, trace);
    SerialPort port(traced);
    EXPECT_FALSE(port.Open("nothing", 9600));
    ASSERT_TRUE(port.Open("unit", 9600));
    EXPECT_TRUE(port.IsSimulated());
    clock.Advance(250'000);
    ASSERT_TRUE(port.SetBaudRate(57600));
    const uint8_t sync[] = {'U', ':'};
    uint8_t echoed[2] = {};
    EXPECT_TRUE(port.WriteWithEcho(sync, echoed, 2));
    EXPECT_TRUE(port.Purge(SerialPort::kPurgeRxClear | SerialPort::kPurgeTxClear));
    const uint64_t before = clock.NowUs();
    uint8_t buf[4];
    uint32_t received = 9;
    EXPECT_TRUE(port.Read(buf, 4, received, 100));
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(clock.NowUs() - before, 100'000u);
    port.Close();
  }
  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "0 open nothing failed: not found");
  EXPECT_EQ(lines[1], "0 open unit");
  EXPECT_EQ(lines[2], "0 settings 9600 baud 8N1 DTR on RTS off");
  EXPECT_EQ(lines[3], "250 rate 57600 baud 8N1 DTR on RTS off");
  EXPECT_EQ(lines[4].substr(lines[4].find(' ')), " tx 55 3A");
  // The echo comes back within the character times of two bytes.
  EXPECT_EQ(lines[5].substr(lines[5].find(' ')), " rx 55 3A");
  EXPECT_EQ(lines[6].substr(lines[6].find(' ')), " purge input output");
  const int atRead = std::stoi(lines[6]);
  EXPECT_EQ(lines[7], std::to_string(atRead + 100) + " read 0 of 4 bytes in 100 ms");
  EXPECT_EQ(lines[8], std::to_string(atRead + 100) + " close unit");
  std::filesystem::remove(path);
}

TEST(SerialTrace, AFileThatCannotBeWrittenIsSaid) {
  VirtualClock clock;
  SerialTrace trace("/nonexistent-folder/trace.txt", clock);
  EXPECT_FALSE(trace.IsOpen());
}

}  // namespace
}  // namespace qen
