// The machine's serial ports (and pseudo-terminals) through termios.
#pragma once

#include "platform/Clock.h"
#include "platform/SerialLine.h"

namespace qen {

class PosixSerialBackend : public SerialBackend {
 public:
  explicit PosixSerialBackend(Clock& clock) : clock_(clock) {}
  std::unique_ptr<SerialLine> Open(const std::string& name, OpenError& error) override;

 private:
  Clock& clock_;
};

}  // namespace qen
