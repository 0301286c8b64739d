#include "platform/linux/SysfsPorts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/SystemPorts.h"

namespace qen {

namespace {

namespace fs = std::filesystem;

struct Found {
  int group;         // 0 USB, 1 ACM, 2 built-in
  std::string stem;  // "ttyUSB"
  long number;
  std::string name;  // "ttyUSB0"
};

// "ttyUSB12" -> stem "ttyUSB", number 12; false without a trailing number.
bool SplitNumber(const std::string& name, std::string& stem, long& number) {
  size_t i = name.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  if (i == name.size() || name.size() - i > 6) return false;
  stem = name.substr(0, i);
  number = std::stol(name.substr(i));
  return true;
}

// A built-in UART node exists for every possible port; only those whose
// UART type is known (not 0) have hardware behind them.
bool HasUart(const fs::path& entry) {
  std::error_code ec;
  if (!fs::exists(entry / "device", ec)) return false;
  std::ifstream type(entry / "type");
  int value = 0;
  return type && (type >> value) && value != 0;
}

// The kernel's consoles ("tty0 ttyS0"): a port that carries the system
// console is no place to send a receiver's queries.
std::vector<std::string> ActiveConsoles(const fs::path& ttyClassDir) {
  std::vector<std::string> names;
  std::ifstream active(ttyClassDir / "console" / "active");
  for (std::string name; active >> name;) names.push_back(name);
  return names;
}

}  // namespace

std::vector<std::string> SysfsSerialPorts(const std::string& ttyClassDir,
                                          const std::string& devDir) {
  std::vector<Found> found;
  const std::vector<std::string> consoles = ActiveConsoles(ttyClassDir);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(ttyClassDir, ec)) {
    const std::string name = entry.path().filename().string();
    std::string stem;
    long number = 0;
    if (!SplitNumber(name, stem, number)) continue;
    if (std::find(consoles.begin(), consoles.end(), name) != consoles.end()) continue;
    int group = -1;
    if (stem == "ttyUSB") {
      group = 0;
    } else if (stem == "ttyACM") {
      group = 1;
    } else if ((stem == "ttyS" || stem == "ttyAMA") && HasUart(entry.path())) {
      group = 2;
    }
    if (group >= 0) found.push_back({group, stem, number, name});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.stem != b.stem) return a.stem < b.stem;
    return a.number < b.number;
  });
  std::vector<std::string> ports;
  for (const Found& f : found) {
    if (ports.size() == kMaxScannedPorts) break;
    ports.push_back((fs::path(devDir) / f.name).string());
  }
  return ports;
}

namespace {

// The first line of a sysfs attribute, printable characters only, trimmed
// and kept short: it goes into a combo box and the log.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  std::string out;
  for (char c : line) {
    if (c >= 0x20 && c <= 0x7E) out += c;
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  out = out.substr(first, out.find_last_not_of(' ') - first + 1);
  return out.size() > 60 ? out.substr(0, 60) : out;
}

}  // namespace

std::string SysfsPortDescription(const std::string& devicePath, const std::string& ttyClassDir) {
  std::error_code ec;
  // A link such as /dev/serial/by-id/... names the device it points to.
  fs::path device = fs::canonical(devicePath, ec);
  if (ec) device = devicePath;
  const std::string name = device.filename().string();
  if (name.empty()) return {};
  // The tty's device is the port of a USB serial driver or the interface of
  // an ACM modem; the USB device that carries the product name lies a few
  // levels up.
  fs::path dir = fs::canonical(fs::path(ttyClassDir) / name / "device", ec);
  if (ec) return {};
  for (int level = 0; level < 4 && dir.has_relative_path(); ++level, dir = dir.parent_path()) {
    const std::string product = ReadAttribute(dir / "product");
    if (product.empty()) continue;
    const std::string serial = ReadAttribute(dir / "serial");
    return serial.empty() ? product : product + ", serial " + serial;
  }
  return {};
}

namespace {

// A four-digit hex id as sysfs writes it ("0403"); false for anything else.
bool HexId(const std::string& text, uint16_t& id) {
  if (text.size() != 4) return false;
  unsigned value = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                   ? c - '0'
                                                   : std::tolower(c) - 'a' + 10);
  }
  id = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

std::vector<UsbSerialPort> SysfsUsbSerialPorts(const std::string& ttyClassDir,
                                               const std::string& devDir) {
  std::vector<Found> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(ttyClassDir, ec)) {
    const std::string name = entry.path().filename().string();
    std::string stem;
    long number = 0;
    if (!SplitNumber(name, stem, number) || (stem != "ttyUSB" && stem != "ttyACM")) continue;
    found.push_back({stem == "ttyUSB" ? 0 : 1, stem, number, name});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.group != b.group) return a.group < b.group;
    return a.number < b.number;
  });
  std::vector<UsbSerialPort> ports;
  for (const Found& f : found) {
    // The USB device is the first folder above the port with the ids: the
    // port of a USB serial driver two levels below it, an ACM interface one.
    fs::path dir = fs::canonical(fs::path(ttyClassDir) / f.name / "device", ec);
    if (ec) continue;
    for (int level = 0; level < 4 && dir.has_relative_path(); ++level, dir = dir.parent_path()) {
      UsbSerialPort port;
      if (!HexId(ReadAttribute(dir / "idVendor"), port.vendorId) ||
          !HexId(ReadAttribute(dir / "idProduct"), port.productId)) {
        continue;
      }
      port.device = (fs::path(devDir) / f.name).string();
      port.serial = ReadAttribute(dir / "serial");
      ports.push_back(port);
      break;
    }
  }
  return ports;
}

std::vector<std::string> SystemSerialPorts() {
  return SysfsSerialPorts();
}

std::string SystemPortDescription(const std::string& device) {
  return SysfsPortDescription(device);
}

std::vector<UsbSerialPort> SystemUsbSerialPorts() {
  return SysfsUsbSerialPorts();
}

}  // namespace qen
