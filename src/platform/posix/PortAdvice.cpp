/*
 * Turns errno from opening a port into the program's OpenError kinds and words the reason shown
 * for a failure. It also checks whether a port is present and gives access to errno.
 */
#include "platform/PortAdvice.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qen {

OpenError OpenErrorFromSystem(int err) {
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
      return OpenError::NotFound;
    case EACCES:
    case EPERM:
      return OpenError::Permission;
    case EBUSY:
    case EWOULDBLOCK:
      return OpenError::Busy;
    default:
      return OpenError::Other;
  }
}

std::string OpenFailureReason(OpenError kind, int err) {
  // Under Other, ENOTTY means the name opened but is no terminal, and the text says so.
  if (err == ENOTTY && kind == OpenError::Other) {
    return std::string(std::strerror(err)) + ": not a serial port";
  }
  // The system's text is used only when err maps to the same kind; Busy with EACCES (Permission)
  // falls back to OpenErrorText(Busy).
  if (err != 0 && OpenErrorFromSystem(err) == kind) return std::strerror(err);
  return OpenErrorText(kind);
}

bool PortPresent(const std::string& name, int& err) {
  // A port that exists but cannot be both read and written counts as absent, with err set to
  // EACCES.
  if (::access(name.c_str(), R_OK | W_OK) == 0) return true;
  err = errno;
  return false;
}

int LastSystemError() {
  return errno;
}

void ClearSystemError() {
  errno = 0;
}

}  // namespace qen
