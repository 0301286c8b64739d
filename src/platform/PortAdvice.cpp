/*
 * Gives each kind of open failure fixed words, for when the system supplied no text of its own.
 */
#include "platform/PortAdvice.h"

namespace qen {

const char* OpenErrorText(OpenError kind) {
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

}  // namespace qen
