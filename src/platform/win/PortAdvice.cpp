#include "platform/PortAdvice.h"

#include <windows.h>

#include "platform/win/WinText.h"

namespace qen {

OpenError OpenErrorFromSystem(int err) {
  switch (static_cast<DWORD>(err)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return OpenError::NotFound;
    // A COM port open in another program is refused with "access denied":
    // Windows has no permission on serial ports that a user could lack.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return OpenError::Busy;
    default:
      return OpenError::Other;
  }
}

std::string OpenFailureReason(OpenError kind, int err) {
  // Windows words a port that is not there as a file it cannot find; the
  // user named a port, and hears that there is no such port.
  if (kind == OpenError::NotFound) return "no such port";
  if (err != 0 && OpenErrorFromSystem(err) == kind) {
    const std::string text = win::ErrorText(static_cast<DWORD>(err));
    if (!text.empty()) return text;
  }
  return OpenErrorText(kind);
}

bool PortPresent(const std::string& name, int& err) {
  // A port is a name in the device namespace (COM5, or \\.\COM12 as typed
  // for the ports above 9), asked there first: nothing is opened.
  std::string device = name;
  if (device.rfind("\\\\.\\", 0) == 0) device.erase(0, 4);
  if (device.empty()) {
    err = ERROR_INVALID_NAME;
    return false;
  }
  wchar_t target[1024];
  if (::QueryDosDeviceW(win::Wide(device).c_str(), target, 1024) != 0) return true;
  // Windows names every port it has, so a name it does not know is no
  // port, and opening it below touches no device. Wine names a port only
  // once something opens it (a COM port linked to a pseudo-terminal after
  // the prefix started): an open that asks for no access finds it.
  HANDLE h = ::CreateFileW(win::Wide("\\\\.\\" + device).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return true;
  }
  err = static_cast<int>(::GetLastError());
  if (err == 0) err = ERROR_FILE_NOT_FOUND;
  return false;
}

int LastSystemError() {
  return static_cast<int>(::GetLastError());
}

void ClearSystemError() {
  ::SetLastError(0);
}

const char* PermissionRemedy() {
  return "ask for access to the serial port";
}

}  // namespace qen
