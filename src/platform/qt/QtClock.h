// Real time on Qt's event loop: a wait blocks in the event loop until an
// event arrives (a click, a timer, a repaint), the line's descriptor becomes
// ready, or the time-out passes, and dispatches what came. Nothing spins.
#pragma once

#include <QElapsedTimer>

#include "platform/Clock.h"

namespace qen {

class QtClock : public Clock {
 public:
  QtClock();
  uint32_t NowMs() override;
  void Pump() override;
  void Wait(uint32_t timeoutMs, int fd = -1, short events = 0) override;

 private:
  QElapsedTimer elapsed_;
};

}  // namespace qen
