/*
 * Pulls the USB vendor, product and serial number out of a Windows device instance id by plain
 * string work. Split cuts the id at backslashes, Upper normalises the bus and id parts for
 * matching, and IdAfter reads the four hex digits after VID_ and PID_.
 */
#include "platform/UsbInstanceId.h"

#include <cctype>
#include <vector>

namespace qen {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The four hex digits after key ("VID_") in text; false without them.
bool IdAfter(const std::string& text, const std::string& key, uint16_t& id) {
  const size_t at = text.find(key);
  // Four characters must follow the key, so "VID_403" fails. They are read in base 16, so
  // "VID_0403" gives 0x0403 (1027).
  if (at == std::string::npos || at + key.size() + 4 > text.size()) return false;
  unsigned value = 0;
  for (size_t i = at + key.size(); i < at + key.size() + 4; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!std::isxdigit(c)) return false;
    value =
        value * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  id = static_cast<uint16_t>(value);
  return true;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

bool ParseDeviceInstanceId(const std::string& id, UsbSerialPort& port) {
  const std::vector<std::string> parts = Split(id, '\\');
  if (parts.size() < 2) return false;
  const std::string bus = Upper(parts[0]);
  const std::string ids = Upper(parts[1]);
  uint16_t vendor = 0;
  uint16_t product = 0;
  // Nothing is written to port until every check passes, so a false result leaves port unchanged.
  if (!IdAfter(ids, "VID_", vendor) || !IdAfter(ids, "PID_", product)) return false;
  std::string serial;
  if (bus == "USB") {
    // One interface of a composite device (&MI_00) carries no serial number
    // of its own; a part with & in it is Windows' own making.
    if (parts.size() >= 3 && ids.find("&MI_") == std::string::npos &&
        parts[2].find('&') == std::string::npos) {
      // The serial is taken from the id as given, not from the upper-cased copy.
      serial = parts[2];
    }
  } else if (bus == "FTDIBUS") {
    // The ids were read from the same '+'-joined part. "VID_0403+PID_6001+A6008ISPA" splits into
    // three fields, and a trailing A to D is dropped to give "A6008ISP"; a one-character field is
    // kept whole.
    const std::vector<std::string> fields = Split(parts[1], '+');
    if (fields.size() >= 3 && fields[2].size() >= 2) {
      const char letter = fields[2].back();
      serial = fields[2];
      if (letter >= 'A' && letter <= 'D') serial.pop_back();
    }
  } else {
    return false;
  }
  port.vendorId = vendor;
  port.productId = product;
  port.serial = serial;
  return true;
}

}  // namespace qen
