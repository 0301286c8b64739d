#include "console/win/InputRelay.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <string>

namespace qen::console {
namespace {

HANDLE g_relay = nullptr;  // the relay's process
HANDLE g_job = nullptr;    // which ends the relay when we end, however we end

// Whether the clock can tell when h has something to read. Only a pipe can
// fail to say; one whose writer has gone says so (it reads as the end).
bool Watchable(HANDLE h) {
  if (::GetFileType(h) != FILE_TYPE_PIPE) return true;
  DWORD avail = 0;
  if (::PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr)) return true;
  const DWORD error = ::GetLastError();
  return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

std::wstring OwnPath() {
  std::wstring path(1024, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The relay dies with the job, and the job with the last handle to it: ours.
void KeepWithUs(HANDLE process) {
  g_job = ::CreateJobObjectW(nullptr, nullptr);
  if (!g_job) return;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(g_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  ::AssignProcessToJobObject(g_job, process);
}

// Starts the relay reading from `from` and writing into `to`.
bool StartRelay(HANDLE from, HANDLE to) {
  const std::wstring self = OwnPath();
  if (self.empty()) return false;
  std::wstring command = L"\"" + self + L"\" ";
  for (const char* c = kRelayInputArgument; *c; ++c) command += static_cast<wchar_t>(*c);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = from;
  startup.hStdOutput = to;
  startup.hStdError = nullptr;
  PROCESS_INFORMATION info = {};
  // Suspended until it is in the job, so that it cannot outlive us even if
  // we end at once.
  if (!::CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  KeepWithUs(info.hProcess);
  ::ResumeThread(info.hThread);
  ::CloseHandle(info.hThread);
  g_relay = info.hProcess;
  return true;
}

}  // namespace

bool MakeInputWatchable(int fd) {
  const auto in = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (in == INVALID_HANDLE_VALUE || in == nullptr || Watchable(in)) return true;

  // The relay inherits exactly two handles of ours: its input, a copy of
  // ours, and the write end of the new pipe.
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  if (!::CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return false;
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE source = nullptr;
  const HANDLE us = ::GetCurrentProcess();
  bool started = false;
  if (::DuplicateHandle(us, in, us, &source, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    started = StartRelay(source, writeEnd);
    ::CloseHandle(source);
  }
  // Only the relay writes: once it ends, our reads see the end.
  ::CloseHandle(writeEnd);
  if (!started) {
    ::CloseHandle(readEnd);
    return false;
  }
  const int relayed = ::_open_osfhandle(reinterpret_cast<intptr_t>(readEnd), _O_RDONLY | _O_BINARY);
  if (relayed < 0) {
    ::CloseHandle(readEnd);
    EndInputRelay();
    return false;
  }
  ::_dup2(relayed, fd);
  ::_close(relayed);
  if (fd == 0) ::SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(0)));
  return true;
}

void EndInputRelay() {
  if (g_relay) {
    ::TerminateProcess(g_relay, 0);
    ::CloseHandle(g_relay);
    g_relay = nullptr;
  }
  if (g_job) {
    ::CloseHandle(g_job);
    g_job = nullptr;
  }
}

int RelayStandardInput() {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  char buf[4096];
  DWORD n = 0;
  // Blocking here is the relay's whole purpose: it has nothing else to do.
  while (::ReadFile(in, buf, sizeof buf, &n, nullptr) && n > 0) {
    for (DWORD done = 0; done < n;) {
      DWORD written = 0;
      if (!::WriteFile(out, buf + done, n - done, &written, nullptr)) return 0;  // reader gone
      done += written;
    }
  }
  return 0;
}

}  // namespace qen::console
