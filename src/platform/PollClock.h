// Real time without a user-interface toolkit: waits block in poll(2) on the
// line's descriptor. Used by the console front end, the benchmarks and the
// tests of the real serial backend. Extra descriptors (for example standard
// input of a console front end) can be watched with a handler each; they are
// the "user-interface events" of this clock, and so are the timers and posted
// calls of a PollScheduler attached to it.
#pragma once

#include <functional>
#include <vector>

#include "platform/Clock.h"

namespace qen {

// Timers kept beside the clock (PollScheduler): a wait never sleeps past
// the next one that is due, and runs those whose time has come.
class PollTimers {
 public:
  virtual ~PollTimers() = default;
  // Milliseconds until the next one is due (0: now), or -1 when none is.
  virtual int MsToNext(uint32_t nowMs) = 0;
  virtual void RunDue(uint32_t nowMs) = 0;
};

class PollClock : public Clock {
 public:
  uint32_t NowMs() override;
  void Pump() override;
  void Wait(uint32_t timeoutMs, int fd = -1, short events = 0) override;

  // Calls handler whenever fd becomes readable during a wait or a pump.
  void Watch(int fd, std::function<void()> handler);
  void Unwatch(int fd);

  // Attaches the timers a wait runs (null: none).
  void SetTimers(PollTimers* timers) { timers_ = timers; }
  // How many waits and pumps are in progress, one inside the other: 1 in
  // the outermost loop's wait, more while an operation started from it
  // waits in turn. A front end takes it as "is anything running?".
  int Depth() const { return depth_; }

 private:
  struct Watched {
    int fd;
    std::function<void()> handler;
  };
  void Poll(int timeoutMs, int fd, short events);
  std::vector<Watched> watched_;
  PollTimers* timers_ = nullptr;
  int depth_ = 0;
};

}  // namespace qen
