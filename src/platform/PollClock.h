// Real time without a user-interface toolkit: waits block in poll(2) on the
// line's descriptor. Used by the console front end, the benchmarks and the
// tests of the real serial backend. Extra descriptors (for example standard
// input of a console front end) can be watched with a handler each; they are
// the "user-interface events" of this clock.
#pragma once

#include <functional>
#include <vector>

#include "platform/Clock.h"

namespace qen {

class PollClock : public Clock {
 public:
  uint32_t NowMs() override;
  void Pump() override;
  void Wait(uint32_t timeoutMs, int fd = -1, short events = 0) override;

  // Calls handler whenever fd becomes readable during a wait or a pump.
  void Watch(int fd, std::function<void()> handler);
  void Unwatch(int fd);

 private:
  struct Watched {
    int fd;
    std::function<void()> handler;
  };
  void Poll(int timeoutMs, int fd, short events);
  std::vector<Watched> watched_;
};

}  // namespace qen
