// Adapters chosen by what they are (--port=usb:...): which attached port
// each name stands for, and what the user hears when none, several or
// something not an adapter's name is given. The attached adapters are a
// made-up list; the system's listings are tested with their own trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/UsbInstanceId.h"
#include "serial/ScanList.h"

namespace qen {
namespace {

const std::vector<UsbSerialPort> kAttached = {
    {"/dev/ttyUSB0", 0x0403, 0x6001, "A6008isP"},
    {"/dev/ttyUSB1", 0x0403, 0x6001, "A9K1X7PQ"},
    {"/dev/ttyUSB2", 0x10c4, 0xea60, ""},
    {"/dev/ttyACM0", 0x2341, 0x0043, "85736323"},
};

TEST(PortSelector, EachNameStandsForTheOnePortItMatches) {
  const struct {
    std::vector<std::string> given;
    std::vector<std::string> devices;
  } rows[] = {
      {{"usb:A6008isP"}, {"/dev/ttyUSB0"}},
      {{"USB:a9k1x7pq"}, {"/dev/ttyUSB1"}},  // Windows writes serials in capitals
      {{"usb:10c4:EA60"}, {"/dev/ttyUSB2"}},
      {{"usb:0403:6001:A9K1X7PQ"}, {"/dev/ttyUSB1"}},
      {{"usb:2341:43"}, {"/dev/ttyACM0"}},  // ids as numbers, leading zeros optional
      // Names given as names stay, in order, beside the adapters' ports.
      {{"/dev/ttyS0", "usb:85736323", "COM7"}, {"/dev/ttyS0", "/dev/ttyACM0", "COM7"}},
      // The same adapter twice is searched once.
      {{"usb:A6008isP", "usb:0403:6001:a6008isp"}, {"/dev/ttyUSB0"}},
  };
  for (const auto& row : rows) {
    const ResolvedPorts resolved = ResolvePortNames(row.given, kAttached);
    EXPECT_EQ(resolved.devices, row.devices) << row.given[0];
    EXPECT_TRUE(resolved.problems.empty()) << row.given[0] << ": " << resolved.problems[0];
  }
}

TEST(PortSelector, NoneOrSeveralOrAMisspeltNameStandsForNoPortAndSaysWhatIsThere) {
  const std::string attached =
      "attached: /dev/ttyUSB0 (usb:0403:6001:A6008isP), /dev/ttyUSB1 (usb:0403:6001:A9K1X7PQ), "
      "/dev/ttyUSB2 (usb:10c4:ea60), /dev/ttyACM0 (usb:2341:0043:85736323).";
  const std::string misspelt =
      ": not an adapter's name; give it as usb:SERIAL or usb:VID:PID[:SERIAL], the ids in hex.";
  const struct {
    std::string given;
    std::string problem;
  } rows[] = {
      {"usb:NOSUCHSERIAL", "--port=usb:NOSUCHSERIAL: no USB serial adapter matches; " + attached},
      {"usb:0403:6015", "--port=usb:0403:6015: no USB serial adapter matches; " + attached},
      // A serial number of one adapter with the ids of another matches none.
      {"usb:10c4:ea60:A6008isP",
       "--port=usb:10c4:ea60:A6008isP: no USB serial adapter matches; " + attached},
      {"usb:0403:6001",
       "--port=usb:0403:6001: 2 adapters match (/dev/ttyUSB0 (usb:0403:6001:A6008isP), "
       "/dev/ttyUSB1 (usb:0403:6001:A9K1X7PQ)); name one by its serial number."},
      {"usb:", "--port=usb:" + misspelt},
      // One field is a serial number, even one that looks like an id.
      {"usb:0403", "--port=usb:0403: no USB serial adapter matches; " + attached},
      {"usb:0403:", "--port=usb:0403:" + misspelt},
      {"usb:0403:6001:", "--port=usb:0403:6001:" + misspelt},
      {"usb:04033:6001", "--port=usb:04033:6001" + misspelt},
      {"usb:04g3:6001", "--port=usb:04g3:6001" + misspelt},
      {"usb:0403:6001:A:B", "--port=usb:0403:6001:A:B" + misspelt},
  };
  for (const auto& row : rows) {
    const ResolvedPorts resolved = ResolvePortNames({"/dev/ttyS0", row.given}, kAttached);
    EXPECT_EQ(resolved.devices, std::vector<std::string>{"/dev/ttyS0"}) << row.given;
    ASSERT_EQ(resolved.problems.size(), 1u) << row.given;
    EXPECT_EQ(resolved.problems[0], row.problem);
  }
  // With nothing attached the user hears that, not an empty list.
  EXPECT_EQ(ResolvePortNames({"usb:A6008isP"}, {}).problems,
            std::vector<std::string>{
                "--port=usb:A6008isP: no USB serial adapter matches; none is attached."});
}

TEST(PortSelector, OnlyUsbNamesAreLookedUp) {
  for (const char* name : {"usb:x", "USB:0403:6001", "Usb:"}) EXPECT_TRUE(IsUsbSelector(name));
  for (const char* name : {"/dev/ttyUSB0", "COM3", "usb", "/dev/usb:1", ""}) {
    EXPECT_FALSE(IsUsbSelector(name)) << name;
  }
  // Without any usb: name the scan list is the names as given, untouched.
  EXPECT_EQ(BuildScanList({"/dev/qen-none", "COM9"}),
            (std::vector<std::string>{"/dev/qen-none", "COM9"}));
}

// The ids Windows keeps in a port's device instance id.
TEST(UsbInstanceId, IdsAndSerialNumberFromTheNamesWindowsGivesPorts) {
  const struct {
    const char* id;
    bool usb;
    uint16_t vendor, product;
    const char* serial;
  } rows[] = {
      {"USB\\VID_2341&PID_0043\\85736323", true, 0x2341, 0x0043, "85736323"},
      {"USB\\VID_10C4&PID_EA60\\0001", true, 0x10c4, 0xea60, "0001"},
      // A device without a serial number: the last part is Windows' own.
      {"USB\\VID_067B&PID_2303\\6&2B3C1D4&0&1", true, 0x067b, 0x2303, ""},
      // One interface of a composite device: the serial is its parent's.
      {"USB\\VID_2341&PID_8036&MI_00\\6&1A2B&0&0000", true, 0x2341, 0x8036, ""},
      // The FTDI driver's own bus: serial number, then the port's letter.
      {"FTDIBUS\\VID_0403+PID_6001+A6008ISPA\\0000", true, 0x0403, 0x6001, "A6008ISP"},
      {"FTDIBUS\\VID_0403+PID_6010+FT4XYZB\\0000", true, 0x0403, 0x6010, "FT4XYZ"},
      {"ACPI\\PNP0501\\1", false, 0, 0, ""},
      {"USB\\ROOT_HUB30\\4&1F", false, 0, 0, ""},
      {"USB\\VID_12&PID_0043\\1", false, 0, 0, ""},
      {"", false, 0, 0, ""},
  };
  for (const auto& row : rows) {
    UsbSerialPort port;
    ASSERT_EQ(ParseDeviceInstanceId(row.id, port), row.usb) << row.id;
    if (!row.usb) continue;
    EXPECT_EQ(port.vendorId, row.vendor) << row.id;
    EXPECT_EQ(port.productId, row.product) << row.id;
    EXPECT_EQ(port.serial, row.serial) << row.id;
  }
}

}  // namespace
}  // namespace qen
