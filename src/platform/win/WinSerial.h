// The machine's COM ports on Windows: CreateFile with overlapped reads and
// writes whose waits pump window messages through the clock, the line's
// settings in a DCB, and the read's total time-out in COMMTIMEOUTS.
#pragma once

#include <string>
#include <vector>

#include "platform/PollClock.h"
#include "platform/SerialLine.h"

namespace qen {

class WinSerialBackend : public SerialBackend {
 public:
  explicit WinSerialBackend(PollClock& clock) : clock_(clock) {}
  // name: "COM5" (or "\\.\COM12"; the prefix is added when missing).
  std::unique_ptr<SerialLine> Open(const std::string& name, OpenError& error) override;

 private:
  PollClock& clock_;
};

struct WinPort {
  std::string name;          // "COM3"
  std::string friendlyName;  // "USB Serial Port (COM3)", empty when the system has none
};

// The COM ports the system knows now, in numeric order, with the names
// Device Manager shows for them. Empty when there are none (or the system
// cannot say).
std::vector<WinPort> SystemComPorts();

}  // namespace qen
