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
  // On Windows fd and events are not looked at: a line waits with
  // WaitObject instead.
  void Wait(uint32_t timeoutMs, int fd = -1, short events = 0) override;

  // Calls handler whenever fd becomes readable during a wait or a pump.
  void Watch(int fd, std::function<void()> handler);
  void Unwatch(int fd);

#ifdef _WIN32
  // Windows: every wait also dispatches the thread's window messages, so
  // this is the clock of the native window as well as of the console.
  // A wait that also ends when a kernel object (an overlapped read's or
  // write's event) is signalled.
  void WaitObject(void* handle, uint32_t timeoutMs);
  // Calls handler whenever the object is signalled (an event set by the
  // console's Ctrl-C handler).
  void WatchObject(void* handle, std::function<void()> handler);
  void UnwatchObject(void* handle);
  // Sees each message before it is dispatched; true when it has handled it
  // (a modeless dialog's keyboard navigation).
  void SetMessageFilter(std::function<bool(void* msg)> filter) {
    filter_ = std::move(filter);
  }
#endif

  // Attaches the timers a wait runs (null: none).
  void SetTimers(PollTimers* timers) {
    timers_ = timers;
  }
  // How many waits and pumps are in progress, one inside the other: 1 in
  // the outermost loop's wait, more while an operation started from it
  // waits in turn. A front end takes it as "is anything running?".
  int Depth() const {
    return depth_;
  }

 private:
  struct Watched {
    int fd;
    std::function<void()> handler;
  };
#ifdef _WIN32
  struct WatchedObject {
    void* handle;
    std::function<void()> handler;
  };
  void PollObjects(int timeoutMs, void* handle);
  void DispatchMessages();
  std::vector<WatchedObject> objects_;
  std::function<bool(void*)> filter_;
#else
  void Poll(int timeoutMs, int fd, short events);
#endif
  std::vector<Watched> watched_;
  PollTimers* timers_ = nullptr;
  int depth_ = 0;
};

}  // namespace qen
