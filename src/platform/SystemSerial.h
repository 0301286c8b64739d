// The serial backend of the machine the program runs on: termios on Linux,
// overlapped COM ports on Windows. Both are opened on the real-time clock
// of the front end: SystemSerialClock, the clock the backend can wait on
// (on Windows its overlapped reads wait in PollClock's message-pumping
// wait; elsewhere any real-time clock will do).
#pragma once

#ifdef _WIN32
#include "platform/win/WinSerial.h"
namespace qen {
using SystemSerialBackend = WinSerialBackend;
using SystemSerialClock = PollClock;
}  // namespace qen
#else
#include "platform/posix/PosixSerial.h"
namespace qen {
using SystemSerialBackend = PosixSerialBackend;
using SystemSerialClock = Clock;
}  // namespace qen
#endif
