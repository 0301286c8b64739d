#include "platform/StateFolder.h"

#include <windows.h>

#include <filesystem>

#include "platform/win/WinText.h"

namespace qen {

std::string UserStateFolder() {
  // Per user and per machine (not roaming): a log of this machine's runs.
  wchar_t buf[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::string();
  const std::string folder = win::Narrow(std::wstring(buf, n));
  if (!std::filesystem::path(folder).is_absolute()) return std::string();
  return folder;
}

StateFolderNaming UserStateFolderNaming() {
  return {"%LOCALAPPDATA%", nullptr, '\\'};
}

}  // namespace qen
