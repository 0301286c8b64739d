// The upgrade log's lock on Windows: LockFileEx over the whole range a file
// can have, failing at once when another process holds it.
#include "platform/FileLock.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/win/WinText.h"

namespace qen {

int OpenExclusiveAppend(const std::string& path, bool* heldByAnother) {
  if (heldByAnother) *heldByAnother = false;
  // Shared for reading and writing, so that a second instance opens it and
  // then finds the lock taken (as on Linux) rather than a sharing violation
  // it could not tell from a folder it may not write to.
  HANDLE h =
      ::CreateFileW(win::Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  OVERLAPPED whole = {};
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &whole)) {
    if (heldByAnother) *heldByAnother = ::GetLastError() == ERROR_LOCK_VIOLATION;
    ::CloseHandle(h);
    return -1;
  }
  // Binary: the log writes its own CR LF line ends.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return -1;
  }
  return fd;
}

void CloseExclusive(int fd) {
  if (fd < 0) return;
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h != INVALID_HANDLE_VALUE) {
    OVERLAPPED whole = {};
    ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
  }
  ::_close(fd);
}

}  // namespace qen
