#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/SysfsPorts.h"
#include "serial/ScanList.h"

namespace qen {
namespace {

namespace fs = std::filesystem;

// A made-up tty class folder: the real one is never looked at here.
class ScanListTest : public ::testing::Test {
 protected:
  ScanListTest() : root_(fs::temp_directory_path() / ("qen-tty-" + std::to_string(::getpid()))) {
    fs::create_directories(root_);
  }
  ~ScanListTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A tty entry; uartType < 0: no type file; hasDevice: hardware behind it.
  void Tty(const std::string& name, bool hasDevice = true, int uartType = -1) {
    fs::create_directories(root_ / name);
    if (hasDevice) fs::create_directories(root_ / name / "device");
    if (uartType >= 0) std::ofstream(root_ / name / "type") << uartType << "\n";
  }
  std::vector<std::string> Scan() { return SysfsSerialPorts(root_.string(), "/dev"); }

  fs::path root_;
};

TEST_F(ScanListTest, AdaptersFirstThenBuiltInPortsWithHardware) {
  Tty("ttyS0", true, 4);   // a 16550A
  Tty("ttyS1", true, 0);   // a node without a UART
  Tty("ttyS2", false, 4);  // no device behind it
  Tty("ttyS10", true, 4);
  Tty("ttyUSB10");
  Tty("ttyUSB2");
  Tty("ttyACM0");
  Tty("ttyAMA0", true, 1);
  Tty("tty0");
  Tty("tty12");
  Tty("console");
  Tty("ptmx");
  EXPECT_EQ(Scan(), (std::vector<std::string>{"/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0",
                                              "/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyS10"}));
}

TEST_F(ScanListTest, SystemConsoleIsLeftOut) {
  Tty("ttyS0", true, 4);
  Tty("ttyS1", true, 4);
  Tty("ttyUSB0");
  Tty("console", false);
  std::ofstream(root_ / "console" / "active") << "tty0 ttyS0\n";
  EXPECT_EQ(Scan(), (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyS1"}));
}

TEST_F(ScanListTest, AtMostNinePorts) {
  for (int i = 0; i < 12; ++i) Tty("ttyUSB" + std::to_string(i));
  Tty("ttyS0", true, 4);
  const std::vector<std::string> ports = Scan();
  ASSERT_EQ(ports.size(), 9u);
  EXPECT_EQ(ports.front(), "/dev/ttyUSB0");
  EXPECT_EQ(ports.back(), "/dev/ttyUSB8");
}

TEST_F(ScanListTest, MissingFolderGivesNoPortsAndGivenNamesWin) {
  EXPECT_TRUE(SysfsSerialPorts((root_ / "absent").string(), "/dev").empty());
  // Names given with --port are used as they are, in order, case kept.
  const std::vector<std::string> given = {"/dev/ttyUSB3", "/tmp/MyPty", "/dev/ttyS0"};
  EXPECT_EQ(BuildScanList(given), given);
}

}  // namespace
}  // namespace qen
