// Virtual time: waits advance the clock instead of sleeping, and scheduled
// events (a byte reaching the far end of a simulated line, a Cancel press at
// t = 12 s, a power cycle) fire in time order when the clock passes them.
// A whole upgrade then runs in milliseconds and identically every time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "platform/Clock.h"

namespace qen {

class VirtualClock : public Clock {
 public:
  using EventId = uint64_t;

  uint32_t NowMs() override { return static_cast<uint32_t>(nowUs_ / 1000); }
  uint64_t NowUs() const { return nowUs_; }

  // Fires every event that is due now (also those that firing schedules for now).
  void Pump() override;

  // Advances to the next scheduled event if it comes within timeoutMs and
  // fires everything due then; otherwise advances by timeoutMs.
  void Wait(uint32_t timeoutMs, int fd = -1, short events = 0) override;

  // Schedules fn at an absolute time (never earlier than now). Events at the
  // same time fire in the order they were scheduled.
  EventId At(uint64_t timeUs, std::function<void()> fn);
  EventId After(uint64_t delayUs, std::function<void()> fn) {
    return At(nowUs_ + delayUs, std::move(fn));
  }
  EventId AtMs(uint64_t timeMs, std::function<void()> fn) {
    return At(timeMs * 1000, std::move(fn));
  }
  bool Cancel(EventId id);

  // Fires the next batch of events if it is due by limitUs (the clock moves
  // to their time); otherwise moves the clock to limitUs.
  void WaitUntilUs(uint64_t limitUs);

  // Runs the clock forward to timeUs, firing everything due on the way.
  void AdvanceTo(uint64_t timeUs);
  void Advance(uint64_t deltaUs) { AdvanceTo(nowUs_ + deltaUs); }

  bool HasPending() const { return !queue_.empty(); }
  size_t PendingCount() const { return queue_.size(); }

 private:
  bool FireNextDue(uint64_t limitUs);

  uint64_t nowUs_ = 0;
  uint64_t nextSeq_ = 1;
  // key: (time, sequence) so equal times keep scheduling order
  std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> queue_;
};

}  // namespace qen
