// The serial backend of the machine the program runs on: termios on Linux,
// overlapped COM ports on Windows. Both are opened on the real-time clock
// of the front end.
#pragma once

#ifdef _WIN32
#include "platform/win/WinSerial.h"
namespace qen {
using SystemSerialBackend = WinSerialBackend;
}
#else
#include "platform/posix/PosixSerial.h"
namespace qen {
using SystemSerialBackend = PosixSerialBackend;
}
#endif
