// What the scan list says each port is, from a made-up sysfs tree laid out
// as the kernel lays out USB serial adapters, ACM modems and built-in UARTs;
// and that a port shown with its description in the combo still opens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/MemorySurface.h"
#include "platform/PollClock.h"
#include "platform/linux/SysfsPorts.h"
#include "platform/posix/PosixSerial.h"
#include "serial/ScanList.h"
#include "serial/UnitDiscovery.h"
#include "tests/support/UnitSimProcess.h"
#include "wizard/Templates.h"
#include "wizard/WindowOperationUi.h"

namespace qen {
namespace {

namespace fs = std::filesystem;

class PortDescriptionTest : public ::testing::Test {
 protected:
  PortDescriptionTest()
      : root_(fs::temp_directory_path() / ("qen-sysfs-" + std::to_string(::getpid()))) {
    fs::create_directories(root_ / "class" / "tty");
  }
  ~PortDescriptionTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A tty whose "device" link points to devicePath (relative to the tree's
  // devices folder), as the kernel links it.
  void Tty(const std::string& name, const std::string& devicePath) {
    fs::create_directories(root_ / "devices" / devicePath);
    fs::create_directories(root_ / "class" / "tty" / name);
    fs::create_directory_symlink(root_ / "devices" / devicePath,
                                 root_ / "class" / "tty" / name / "device");
  }
  void Attribute(const std::string& devicePath, const std::string& name, const std::string& text) {
    std::ofstream(root_ / "devices" / devicePath / name) << text;
  }
  std::string Describe(const std::string& path) {
    return SysfsPortDescription(path, (root_ / "class" / "tty").string());
  }

  fs::path root_;
};

TEST_F(PortDescriptionTest, ProductAndSerialNumberOfTheAdapterBehindEachPort) {
  // A USB serial driver's port: the USB device is two levels above it.
  Tty("ttyUSB0", "usb1/1-2/1-2:1.0/ttyUSB0");
  Attribute("usb1/1-2", "product", "FT232R USB UART\n");
  Attribute("usb1/1-2", "serial", "A50285BI\n");
  Attribute("usb1/1-2", "manufacturer", "FTDI\n");
  // Two adapters of the same kind are told apart by their serial numbers.
  Tty("ttyUSB1", "usb1/1-3/1-3:1.0/ttyUSB1");
  Attribute("usb1/1-3", "product", "FT232R USB UART\n");
  Attribute("usb1/1-3", "serial", "A9K1X7PQ\n");
  // An ACM modem's interface: the USB device is one level above; no serial.
  Tty("ttyACM0", "usb2/2-1/2-1:1.0");
  Attribute("usb2/2-1", "product", "  USB\tSerial  \n");
  // A built-in UART: nothing says what it is.
  Tty("ttyS0", "pnp0/00:04");
  Attribute("pnp0/00:04", "id", "PNP0501\n");

  const struct {
    const char* path;
    const char* description;
  } rows[] = {
      {"/dev/ttyUSB0", "FT232R USB UART, serial A50285BI"},
      {"/dev/ttyUSB1", "FT232R USB UART, serial A9K1X7PQ"},
      {"/dev/ttyACM0", "USBSerial"},  // control characters dropped, spaces trimmed
      {"/dev/ttyS0", ""},
      {"/dev/ttyUSB7", ""},  // not in the tree
      {"/dev/pts/3", ""},    // a pseudo-terminal has no tty class entry
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Describe(row.path), row.description) << row.path;
  }
}

TEST_F(PortDescriptionTest, ALinkToTheDeviceIsDescribedAsTheDevice) {
  Tty("ttyUSB0", "usb1/1-2/1-2:1.0/ttyUSB0");
  Attribute("usb1/1-2", "product", "CP2102 USB to UART Bridge Controller\n");
  fs::create_directories(root_ / "dev" / "serial" / "by-id");
  std::ofstream(root_ / "dev" / "ttyUSB0").put('\n');
  const fs::path link = root_ / "dev" / "serial" / "by-id" / "usb-Silicon_Labs_CP2102-if00-port0";
  fs::create_symlink(root_ / "dev" / "ttyUSB0", link);
  EXPECT_EQ(Describe(link.string()), "CP2102 USB to UART Bridge Controller");
}

TEST_F(PortDescriptionTest, TheLabelStandsForTheDeviceAndTypedNamesStayAsTyped) {
  std::ofstream(root_ / "odd (1)").put('\n');
  const std::string odd = (root_ / "odd (1)").string();
  const struct {
    std::string text;
    std::string device;
  } rows[] = {
      {PortLabel("/dev/ttyUSB0", "FT232R USB UART, serial A50285BI"), "/dev/ttyUSB0"},
      {PortLabel("/dev/ttyS0", ""), "/dev/ttyS0"},
      {"/dev/ttyUSB3", "/dev/ttyUSB3"},
      {"/dev/ttyUSB3 (Dual RS232 (port A))", "/dev/ttyUSB3"},
      {odd, odd},  // exists as it is: no description to take off
      {" (x)", " (x)"},
      {"/dev/ttyUSB3 (unclosed", "/dev/ttyUSB3 (unclosed"},
  };
  EXPECT_EQ(PortLabel("/dev/ttyUSB0", "FT232R USB UART"), "/dev/ttyUSB0 (FT232R USB UART)");
  for (const auto& row : rows) EXPECT_EQ(PortDevice(row.text), row.device) << row.text;
}

// The adapters behind ttyUSB and ttyACM ports with their ids, in the scan's
// order and without the scan's limit of nine; built-in UARTs and ports whose
// USB device gives no ids are not adapters to choose by id.
TEST_F(PortDescriptionTest, UsbPortsWithTheIdsOfTheAdapterAboveThem) {
  Tty("ttyUSB1", "usb1/1-3/1-3:1.0/ttyUSB1");
  Attribute("usb1/1-3", "idVendor", "0403\n");
  Attribute("usb1/1-3", "idProduct", "6001\n");
  Attribute("usb1/1-3", "serial", "A6008isP\n");
  Tty("ttyUSB0", "usb1/1-2/1-2:1.0/ttyUSB0");
  Attribute("usb1/1-2", "idVendor", "10c4\n");
  Attribute("usb1/1-2", "idProduct", "EA60\n");  // no serial number
  Tty("ttyACM0", "usb2/2-1/2-1:1.0");
  Attribute("usb2/2-1", "idVendor", "2341\n");
  Attribute("usb2/2-1", "idProduct", "0043\n");
  Attribute("usb2/2-1", "serial", "85736323\n");
  Tty("ttyS0", "pnp0/00:04");
  Attribute("pnp0/00:04", "type", "4\n");
  Tty("ttyUSB2", "platform/serial8250/ttyUSB2");  // no USB device above it
  Tty("ttyUSB3", "usb3/3-1/3-1:1.0/ttyUSB3");
  Attribute("usb3/3-1", "idVendor", "04x3\n");  // not hex: no ids to match
  Attribute("usb3/3-1", "idProduct", "6001\n");
  for (int n = 10; n < 20; ++n) {
    const std::string name = "ttyUSB" + std::to_string(n);
    const std::string dev = "usb4/4-" + std::to_string(n);
    Tty(name, dev + "/" + dev.substr(5) + ":1.0/" + name);
    Attribute(dev, "idVendor", "067b\n");
    Attribute(dev, "idProduct", "2303\n");
  }

  const std::vector<UsbSerialPort> ports =
      SysfsUsbSerialPorts((root_ / "class" / "tty").string(), "/dev");
  ASSERT_EQ(ports.size(), 13u);
  const struct {
    const char* device;
    uint16_t vendor, product;
    const char* serial;
  } rows[] = {
      {"/dev/ttyUSB0", 0x10c4, 0xea60, ""},
      {"/dev/ttyUSB1", 0x0403, 0x6001, "A6008isP"},
      {"/dev/ttyUSB10", 0x067b, 0x2303, ""},
  };
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ports[i].device, rows[i].device);
    EXPECT_EQ(ports[i].vendorId, rows[i].vendor) << rows[i].device;
    EXPECT_EQ(ports[i].productId, rows[i].product) << rows[i].device;
    EXPECT_EQ(ports[i].serial, rows[i].serial) << rows[i].device;
  }
  EXPECT_EQ(ports[11].device, "/dev/ttyUSB19");
  EXPECT_EQ(ports[12].device, "/dev/ttyACM0");
  EXPECT_EQ(ports[12].serial, "85736323");

  // And the names those ports are chosen by, resolved against this tree.
  const ResolvedPorts chosen =
      ResolvePortNames({"usb:a6008isp", "usb:2341:43", "usb:10C4:ea60"}, ports);
  EXPECT_EQ(chosen.devices,
            (std::vector<std::string>{"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB0"}));
  EXPECT_TRUE(chosen.problems.empty());
}

class Recorder : public Reporter {
 public:
  void LogMessage(const std::string& text) override { log += text; }
  void ShowStatus(const std::string&) override {}
  std::string log;
};

// The port picked from the combo, description and all, opens the device.
TEST(PortLabelPty, APortChosenByItsLabelOpens) {
  ASSERT_NE(std::getenv("QEN_BINARY_DIR"), nullptr) << "run through ctest";
  test::UnitSimProcess unit({"--model=K420", "--model-code=06"});
  ASSERT_FALSE(unit.Slave().empty()) << "qen-unit-sim did not start";
  PollClock clock;
  PosixSerialBackend backend(clock);
  SerialPort port(backend);
  MemorySurface surface{WizardTemplate()};
  Recorder report;
  WindowOperationUi ui{surface};
  OperationContext ctx(port, clock, report, ui);
  UnitDiscovery discovery(ctx, {}, nullptr);
  discovery.portName = PortLabel(unit.Slave(), "FT232R USB UART, serial A50285BI");
  EXPECT_TRUE(discovery.OpenSelectedPort()) << report.log;
  EXPECT_TRUE(port.IsOpen());
  port.Close();
}

}  // namespace
}  // namespace qen
