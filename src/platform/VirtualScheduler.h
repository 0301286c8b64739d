// Posted calls and timers on virtual time: a posted call fires at the next
// Pump or Wait of the clock, a timer's ticks fire as waits pass their times.
#pragma once

#include <map>

#include "platform/Scheduler.h"
#include "platform/VirtualClock.h"

namespace qen {

class VirtualScheduler : public Scheduler {
 public:
  explicit VirtualScheduler(VirtualClock& clock) : clock_(clock) {}
  ~VirtualScheduler() override;
  VirtualScheduler(const VirtualScheduler&) = delete;
  VirtualScheduler& operator=(const VirtualScheduler&) = delete;

  Id Post(std::function<void()> fn) override;
  Id StartTimer(uint32_t periodMs, std::function<void()> tick) override;
  void Cancel(Id id) override;

  // Posted calls not yet run plus running timers.
  size_t ActiveCount() const { return pending_.size(); }

 private:
  void Arm(Id id, uint32_t periodMs);

  VirtualClock& clock_;
  Id next_ = 1;
  struct Entry {
    VirtualClock::EventId event = 0;
    std::function<void()> fn;
  };
  std::map<Id, Entry> pending_;
};

}  // namespace qen
