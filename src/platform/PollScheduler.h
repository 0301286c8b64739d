// Posted calls and timers on a PollClock, in real time without a toolkit:
// a posted call runs at the clock's next pump or wait, a timer's ticks run
// as waits pass their times. The clock never sleeps past the next one due,
// so the blinking prompt keeps its pace while a read waits.
#pragma once

#include <map>

#include "platform/PollClock.h"
#include "platform/Scheduler.h"

namespace qen {

class PollScheduler : public Scheduler, private PollTimers {
 public:
  explicit PollScheduler(PollClock& clock);
  ~PollScheduler() override;
  PollScheduler(const PollScheduler&) = delete;
  PollScheduler& operator=(const PollScheduler&) = delete;

  Id Post(std::function<void()> fn) override;
  Id StartTimer(uint32_t periodMs, std::function<void()> tick) override;
  void Cancel(Id id) override;

  // A posted call has not run yet.
  bool HasPosted() const;

 private:
  int MsToNext(uint32_t nowMs) override;
  void RunDue(uint32_t nowMs) override;

  struct Entry {
    uint32_t due = 0;
    uint32_t period = 0;   // 0: a posted call, run once
    bool running = false;  // a tick that waits is not entered again meanwhile
    std::function<void()> fn;
  };
  PollClock& clock_;
  Id next_ = 1;
  std::map<Id, Entry> entries_;
};

}  // namespace qen
