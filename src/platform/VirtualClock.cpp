/*
 * Keeps virtual time in nowUs_ and a queue ordered by (time, sequence). Waits and advances move
 * nowUs_ forward and fire each due event through FireNextDue, which never moves the clock back.
 */
#include "platform/VirtualClock.h"

#include <algorithm>

namespace qen {

VirtualClock::EventId VirtualClock::At(uint64_t timeUs, std::function<void()> fn) {
  const EventId id = nextSeq_++;
  // A past time is clamped to now: at now 5000, At(1000) fires at 5000. Sequence numbers start at
  // 1, so id 0 names no event.
  queue_.emplace(std::make_pair(std::max(timeUs, nowUs_), id), std::move(fn));
  return id;
}

bool VirtualClock::Cancel(EventId id) {
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->first.second == id) {
      queue_.erase(it);
      return true;
    }
  }
  return false;
}

bool VirtualClock::FireNextDue(uint64_t limitUs) {
  if (queue_.empty()) return false;
  auto it = queue_.begin();
  if (it->first.first > limitUs) return false;
  nowUs_ = std::max(nowUs_, it->first.first);
  // Take the event out before running it: the handler may wait (and so fire
  // further events) or schedule new ones.
  auto fn = std::move(it->second);
  queue_.erase(it);
  fn();
  return true;
}

void VirtualClock::Pump() {
  while (FireNextDue(nowUs_)) {
  }
}

void VirtualClock::Wait(uint32_t timeoutMs, int, short) {
  // The value is widened first so that timeoutMs * 1000 cannot overflow 32 bits.
  WaitUntilUs(nowUs_ + static_cast<uint64_t>(timeoutMs) * 1000);
}

void VirtualClock::WaitUntilUs(uint64_t limitUs) {
  if (!queue_.empty() && queue_.begin()->first.first <= limitUs) {
    // The wait ends at the first due batch, not at limitUs. At now 0 with events at 2000 and 4000,
    // WaitUntilUs(5000) fires only the first and leaves the clock at 2000.
    const uint64_t when = std::max(nowUs_, queue_.begin()->first.first);
    nowUs_ = when;
    while (FireNextDue(when)) {
    }
    return;
  }
  nowUs_ = std::max(nowUs_, limitUs);
  Pump();
}

void VirtualClock::AdvanceTo(uint64_t timeUs) {
  while (FireNextDue(timeUs)) {
  }
  nowUs_ = std::max(nowUs_, timeUs);
}

}  // namespace qen
