#include "serial/ScanList.h"

#include <filesystem>

#include "platform/SystemPorts.h"

namespace qen {

std::vector<std::string> BuildScanList(const std::vector<std::string>& given) {
  return given.empty() ? SystemSerialPorts() : given;
}

std::string PortDescription(const std::string& device) {
  return SystemPortDescription(device);
}

std::string PortLabel(const std::string& devicePath, const std::string& description) {
  return description.empty() ? devicePath : devicePath + " (" + description + ")";
}

std::string PortDevice(const std::string& text) {
  const size_t open = text.find(" (");
  if (open == 0 || open == std::string::npos || text.back() != ')') return text;
  std::error_code ec;
  if (std::filesystem::exists(text, ec)) return text;
  return text.substr(0, open);
}

}  // namespace qen
