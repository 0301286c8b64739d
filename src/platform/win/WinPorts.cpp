// The machine's COM ports on Windows: the serial drivers' registrations, with
// the names Device Manager shows for them.
#include <windows.h>
// After windows.h.
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/SystemPorts.h"
#include "platform/UsbInstanceId.h"
#include "platform/win/WinText.h"

namespace qen {
namespace {

// "COM12" -> 12; 0 for anything else, which sorts first.
int PortNumber(const std::string& name) {
  if (name.size() < 4 || _strnicmp(name.c_str(), "COM", 3) != 0) return 0;
  return std::atoi(name.c_str() + 3);
}

// Every COM port there is now, built in or on an adapter: where the serial
// drivers register each port they create. In numeric order.
std::vector<std::string> RegisteredComPorts() {
  std::vector<std::string> ports;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return ports;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t valueName[256];
    DWORD nameLen = 256;
    wchar_t data[64];
    DWORD dataLen = sizeof data;
    DWORD type = 0;
    const LONG status = ::RegEnumValueW(key, i, valueName, &nameLen, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data), &dataLen);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    std::wstring port(data, dataLen / sizeof(wchar_t));
    while (!port.empty() && port.back() == L'\0') port.pop_back();
    if (!port.empty()) ports.push_back(win::Narrow(port));
  }
  ::RegCloseKey(key);
  std::stable_sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
    return PortNumber(a) < PortNumber(b);
  });
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  return ports;
}

// The COM name a present port of the ports class has ("COM3"); empty when
// its driver gave it none.
std::string PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& info) {
  HKEY dev = ::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (dev == INVALID_HANDLE_VALUE) return {};
  wchar_t portName[64] = {};
  DWORD len = sizeof portName - sizeof(wchar_t);
  const bool named = ::RegQueryValueExW(dev, L"PortName", nullptr, nullptr,
                                        reinterpret_cast<BYTE*>(portName), &len) == ERROR_SUCCESS;
  ::RegCloseKey(dev);
  return named ? win::Narrow(portName) : std::string();
}

}  // namespace

std::vector<std::string> SystemSerialPorts() {
  std::vector<std::string> ports = RegisteredComPorts();
  // A port whose driver registers nothing may still be there; with nothing
  // listed the scan tries the first nine names, as the wizard always did.
  if (ports.empty()) {
    for (size_t n = 1; n <= kMaxScannedPorts; ++n) ports.push_back("COM" + std::to_string(n));
  }
  if (ports.size() > kMaxScannedPorts) ports.resize(kMaxScannedPorts);
  return ports;
}

std::string SystemPortDescription(const std::string& device) {
  // "\\.\COM12" and "com12" are COM12 too.
  std::string name = device;
  if (name.rfind("\\\\.\\", 0) == 0) name = name.substr(4);
  std::string description;
  HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return description;
  SP_DEVINFO_DATA info = {};
  info.cbSize = sizeof info;
  for (DWORD i = 0; description.empty() && ::SetupDiEnumDeviceInfo(set, i, &info); ++i) {
    if (_stricmp(PortNameOf(set, info).c_str(), name.c_str()) != 0) continue;
    wchar_t friendly[256] = {};
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_FRIENDLYNAME, nullptr,
                                             reinterpret_cast<BYTE*>(friendly),
                                             sizeof friendly - sizeof(wchar_t), nullptr)) {
      continue;
    }
    description = win::Narrow(friendly);
    // Device Manager's "USB Serial Port (COM3)": the combo shows the port's
    // name already, before the description.
    const std::string suffix = " (" + name + ")";
    if (description.size() > suffix.size() &&
        _stricmp(description.c_str() + description.size() - suffix.size(), suffix.c_str()) == 0) {
      description.resize(description.size() - suffix.size());
    }
  }
  ::SetupDiDestroyDeviceInfoList(set);
  return description;
}

std::vector<UsbSerialPort> SystemUsbSerialPorts() {
  // Each present port's name, and the USB ids in the name Windows gave the
  // device (its instance id).
  std::vector<UsbSerialPort> ports;
  HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return ports;
  SP_DEVINFO_DATA info = {};
  info.cbSize = sizeof info;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &info); ++i) {
    wchar_t instance[512] = {};
    if (!::SetupDiGetDeviceInstanceIdW(set, &info, instance, 511, nullptr)) continue;
    UsbSerialPort port;
    if (!ParseDeviceInstanceId(win::Narrow(instance), port)) continue;
    port.device = PortNameOf(set, info);
    if (port.device.empty()) continue;
    ports.push_back(port);
  }
  ::SetupDiDestroyDeviceInfoList(set);
  std::stable_sort(ports.begin(), ports.end(), [](const UsbSerialPort& a, const UsbSerialPort& b) {
    return PortNumber(a.device) < PortNumber(b.device);
  });
  return ports;
}

}  // namespace qen
