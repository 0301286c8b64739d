// What to tell the user when the system refuses a serial port for lack of
// permission: the remedy is the system's own.
#pragma once

#include <string>

#include "platform/SerialLine.h"

namespace qen {

// The kind of failure a system error number stands for when a port will
// not open.
OpenError OpenErrorFromSystem(int err);

// Why a port would not open, in the system's own words where it gave them:
// err is the error number read just after the failed open (0: none). A
// number of another kind than the one the backend reported is a leftover
// (a trace file written on the way, say) and is not shown as the reason.
std::string OpenFailureReason(OpenError kind, int err);

// The end of "No permission to use PORT: ...", without the final full stop.
const char* PermissionRemedy();

}  // namespace qen
