/*
 * Maps errno values to open-failure kinds and words on POSIX systems, checks a port's access
 * without opening it, and words the permission remedy.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PortAdvice.h"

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
  // ENOTTY maps to Other, so the system's own text is kept and told apart from other unusable
  // devices by the note.
  if (err == ENOTTY && kind == OpenError::Other) {
    return std::string(std::strerror(err)) + ": not a serial port";
  }
  // The system's words are used only when err agrees with kind; a leftover errno of another kind
  // falls to the shared wording below.
  if (err != 0 && OpenErrorFromSystem(err) == kind) return std::strerror(err);
  switch (kind) {
    case OpenError::NotFound:
      return "no such device";
    case OpenError::Permission:
      return "permission denied";
    case OpenError::Busy:
      return "in use";
    default:
      return "not a serial port that can be used";
  }
}

bool PortPresent(const std::string& name, int& err) {
  // access tests read and write rights without an open, so the port's modem lines are not touched.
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

const char* PermissionRemedy() {
#ifdef __linux__
  return "add your user to the dialout group (sudo usermod -a -G dialout $USER), then log out "
         "and in again";
#else
  return "ask for access to the serial port";
#endif
}

}  // namespace qen
