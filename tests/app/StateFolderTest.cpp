// Where the log goes on Windows when the working directory cannot take it
// (a program started from the Start menu runs in Program Files): the local
// application data folder, as Windows names it in the environment.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/Startup.h"

namespace qen {
namespace {

TEST(StateFolder, TheLogFallsBackToLocalAppData) {
  wchar_t saved[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", saved, MAX_PATH);
  struct Row {
    const wchar_t* value;  // nullptr: not set
    std::string expected;
  };
  const Row rows[] = {
      {L"C:\\Users\\tech\\AppData\\Local", "C:\\Users\\tech\\AppData\\Local\\qen-upgrade\\log.txt"},
      {L"relative\\folder", ""},
      {nullptr, ""},
  };
  for (const Row& row : rows) {
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", row.value);
    EXPECT_EQ(StateLogPath(), row.expected);
  }
  ::SetEnvironmentVariableW(L"LOCALAPPDATA", n > 0 && n < MAX_PATH ? saved : nullptr);
}

}  // namespace
}  // namespace qen
