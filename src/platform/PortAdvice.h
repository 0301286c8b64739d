// What to tell the user when the system refuses a serial port for lack of
// permission: the remedy is the system's own.
#pragma once

namespace qen {

// The end of "No permission to use PORT: ...", without the final full stop.
const char* PermissionRemedy();

}  // namespace qen
