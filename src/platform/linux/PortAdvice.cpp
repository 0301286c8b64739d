// The Linux part of PortAdvice.h: serial ports belong to the dialout group.
#include "platform/PortAdvice.h"

namespace qen {

const char* PermissionRemedy() {
  return "add your user to the dialout group (sudo usermod -a -G dialout $USER), then log out "
         "and in again";
}

}  // namespace qen
