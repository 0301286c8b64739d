/*
 * Turns the --port names into the list of devices to scan. Plain names pass through unchanged.
 * usb: selectors are parsed into vendor id, product id and serial, then matched against the
 * adapters attached now. Each match yields its port name, and each failure yields a sentence
 * listing the attached adapters. The file also builds and splits the combo's "device
 * (description)" labels.
 */
#include "serial/ScanList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>

#include "platform/SystemPorts.h"

namespace qen {

namespace {

constexpr const char kUsbPrefix[] = "usb:";
// sizeof counts the terminating null, so the size is 4.
constexpr size_t kUsbPrefixSize = sizeof kUsbPrefix - 1;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One to four hex digits.
std::optional<uint16_t> HexId(const std::string& text) {
  // More than four hex digits would not fit in 16 bits. For example, "6001" gives 6*4096+1 =
  // 24577.
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isxdigit(u)) return std::nullopt;
    value =
        value * 16 + static_cast<unsigned>(std::isdigit(u) ? u - '0' : std::tolower(u) - 'a' + 10);
  }
  return static_cast<uint16_t>(value);
}

struct UsbSelector {
  std::optional<uint16_t> vendorId;
  std::optional<uint16_t> productId;
  std::string serial;  // empty: any

  bool Matches(const UsbSerialPort& port) const {
    // ParseSelector sets vendorId and productId together, so checking one is enough before reading
    // both.
    if (vendorId && (*vendorId != port.vendorId || *productId != port.productId)) return false;
    return serial.empty() || Lower(serial) == Lower(port.serial);
  }
};

// usb:SERIAL, usb:VID:PID, usb:VID:PID:SERIAL; nothing for anything else.
std::optional<UsbSelector> ParseSelector(const std::string& name) {
  std::vector<std::string> fields;
  const std::string rest = name.substr(kUsbPrefixSize);
  size_t start = 0;
  for (size_t at; (at = rest.find(':', start)) != std::string::npos; start = at + 1) {
    fields.push_back(rest.substr(start, at - start));
  }
  // The text after the last colon is always a field, even when empty: "usb:0403:" gives two
  // fields, and HexId rejects the empty product id.
  fields.push_back(rest.substr(start));
  UsbSelector selector;
  // "usb:A6008isP" yields one field, taken as the serial number, while "usb:0403:6001" yields two
  // fields, the ids.
  if (fields.size() == 1) {
    selector.serial = fields[0];
    if (selector.serial.empty()) return std::nullopt;
    return selector;
  }
  if (fields.size() != 2 && fields.size() != 3) return std::nullopt;
  selector.vendorId = HexId(fields[0]);
  selector.productId = HexId(fields[1]);
  if (!selector.vendorId || !selector.productId) return std::nullopt;
  if (fields.size() == 3) {
    selector.serial = fields[2];
    if (selector.serial.empty()) return std::nullopt;
  }
  return selector;
}

// "/dev/ttyUSB0 (usb:0403:6001:A6008isP), COM4 (usb:2341:0043)".
std::string Listed(const std::vector<UsbSerialPort>& ports) {
  std::string text;
  for (const UsbSerialPort& p : ports) {
    if (!text.empty()) text += ", ";
    text += p.device + " (" + UsbName(p) + ")";
  }
  return text;
}

}  // namespace

bool IsUsbSelector(const std::string& name) {
  // substr clamps short names, so a name under four characters fails the comparison. The prefix
  // matches in any case, so "USB:" works too.
  return Lower(name.substr(0, kUsbPrefixSize)) == kUsbPrefix;
}

std::string UsbName(const UsbSerialPort& port) {
  char ids[16];
  // %04x pads each id to four lowercase hex digits, so 0x403 gives "0403". The nine characters and
  // the null fit the buffer.
  std::snprintf(ids, sizeof ids, "%04x:%04x", port.vendorId, port.productId);
  std::string name = kUsbPrefix + std::string(ids);
  if (!port.serial.empty()) name += ":" + port.serial;
  return name;
}

ResolvedPorts ResolvePortNames(const std::vector<std::string>& given,
                               const std::vector<UsbSerialPort>& attached) {
  ResolvedPorts resolved;
  // Built once, because every failing selector reports the same list.
  const std::string found = attached.empty() ? "none is attached" : "attached: " + Listed(attached);
  for (const std::string& name : given) {
    if (!IsUsbSelector(name)) {
      resolved.devices.push_back(name);
      continue;
    }
    const std::optional<UsbSelector> selector = ParseSelector(name);
    if (!selector) {
      resolved.problems.push_back("--port=" + name +
                                  ": not an adapter's name; give it as usb:SERIAL or "
                                  "usb:VID:PID[:SERIAL], the ids in hex.");
      continue;
    }
    std::vector<UsbSerialPort> matching;
    std::copy_if(attached.begin(), attached.end(), std::back_inserter(matching),
                 [&](const UsbSerialPort& p) { return selector->Matches(p); });
    // For exactly one match, its device is added unless an earlier selector already added it, so
    // two selectors for one adapter scan it only once.
    if (matching.size() == 1) {
      if (std::find(resolved.devices.begin(), resolved.devices.end(), matching[0].device) ==
          resolved.devices.end()) {
        resolved.devices.push_back(matching[0].device);
      }
    } else if (matching.empty()) {
      resolved.problems.push_back("--port=" + name + ": no USB serial adapter matches; " + found +
                                  ".");
    } else {
      resolved.problems.push_back("--port=" + name + ": " + std::to_string(matching.size()) +
                                  " adapters match (" + Listed(matching) +
                                  "); name one by its serial number.");
    }
  }
  return resolved;
}

std::vector<std::string> BuildScanList(const std::vector<std::string>& given) {
  if (given.empty()) return SystemSerialPorts();
  // Without any usb: name, the given list is returned as it is and the system is never asked for
  // adapters. Otherwise the resolution problems are dropped, and only the resolved devices remain.
  if (std::none_of(given.begin(), given.end(), IsUsbSelector)) return given;
  return ResolvePortNames(given, SystemUsbSerialPorts()).devices;
}

std::string PortDescription(const std::string& device) {
  return SystemPortDescription(device);
}

std::string PortLabel(const std::string& devicePath, const std::string& description) {
  return description.empty() ? devicePath : devicePath + " (" + description + ")";
}

std::string PortDevice(const std::string& text) {
  const size_t open = text.find(" (");
  // A label is "name (description)": " (" not at the start, with the text ending in ')'. For
  // example, "COM4 (USB Serial Port)" gives "COM4".
  if (open == 0 || open == std::string::npos || text.back() != ')') return text;
  std::error_code ec;
  // A path that exists with those characters is kept whole. A filesystem error counts as not
  // existing.
  if (std::filesystem::exists(text, ec)) return text;
  return text.substr(0, open);
}

}  // namespace qen
