// What a system error number means when a serial port will not open, and
// what to tell the user about it. The numbers are the system's own (errno
// on POSIX systems, GetLastError on Windows); each system's folder maps them
// to the same kinds and hints (posix/, win/; the permission remedy is
// linux/'s), and the words for a kind the system did not explain are
// shared (PortAdvice.cpp).
#pragma once

#include <string>

#include "platform/SerialLine.h"

namespace qen {

// The kind of failure a system error number stands for when a port will
// not open.
OpenError OpenErrorFromSystem(int err);

// What a kind of failure is called when the system gave no words of its
// own for it: the same on every system.
const char* OpenErrorText(OpenError kind);

// Why a port would not open, in the system's own words where it gave them:
// err is the error number read just after the failed open (0: none). A
// number of another kind than the one the backend reported is a leftover
// (a trace file written on the way, say) and is not shown as the reason.
std::string OpenFailureReason(OpenError kind, int err);

// Whether a port named by the user is there for this user to open, asked
// without opening it (opening a serial port may move its modem lines);
// when not, err is the system's error number.
bool PortPresent(const std::string& name, int& err);

// The system's error number of the calling thread, and its clearing before
// an open whose failure is to be explained.
int LastSystemError();
void ClearSystemError();

// The end of "No permission to use PORT: ...", without the final full stop:
// what a user of this system does to be let in.
const char* PermissionRemedy();

}  // namespace qen
