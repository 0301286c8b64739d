#include "platform/PortAdvice.h"

namespace qen {

const char* PermissionRemedy() {
#ifdef __linux__
  return "add your user to the dialout group (sudo usermod -a -G dialout $USER), then log out "
         "and in again";
#else
  return "ask for access to the serial port";
#endif
}

}  // namespace qen
