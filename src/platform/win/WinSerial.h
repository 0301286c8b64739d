// The machine's COM ports on Windows: CreateFile with overlapped reads and
// writes whose waits pump window messages through the clock, the line's
// settings in a DCB, and the read's total time-out in COMMTIMEOUTS.
#pragma once

#include <string>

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

}  // namespace qen
