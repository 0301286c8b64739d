/*
 * Maps each posted call or timer to one pending_ entry holding its function and the clock event
 * that will run it. Clock callbacks look the id up again, so an entry erased by Cancel turns its
 * stale event into a no-op.
 */
#include "platform/VirtualScheduler.h"

namespace qen {

VirtualScheduler::~VirtualScheduler() {
  // The clock's events capture this, so they are cancelled here.
  for (auto& [id, entry] : pending_) clock_.Cancel(entry.event);
}

Scheduler::Id VirtualScheduler::Post(std::function<void()> fn) {
  const Id id = next_++;
  pending_[id].fn = std::move(fn);
  pending_[id].event = clock_.After(0, [this, id] {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // The call is moved out and erased before it runs, so it may post again and ActiveCount no
    // longer counts it.
    auto call = std::move(it->second.fn);
    pending_.erase(it);
    call();
  });
  return id;
}

Scheduler::Id VirtualScheduler::StartTimer(uint32_t periodMs, std::function<void()> tick) {
  const Id id = next_++;
  pending_[id].fn = std::move(tick);
  // A zero period becomes 1 ms. Re-arming at 0 would keep the timer due now, and Pump would never
  // finish.
  Arm(id, periodMs == 0 ? 1 : periodMs);
  return id;
}

void VirtualScheduler::Arm(Id id, uint32_t periodMs) {
  pending_[id].event = clock_.After(static_cast<uint64_t>(periodMs) * 1000, [this, id, periodMs] {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // Re-arm before the tick: the tick may wait (and so see its next tick
    // come due) or cancel the timer.
    Arm(id, periodMs);
    // The tick is copied, not moved: the entry stays for the next tick, and the tick may cancel
    // itself and erase the entry while it runs.
    auto tick = pending_[id].fn;
    tick();
  });
}

void VirtualScheduler::Cancel(Id id) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  clock_.Cancel(it->second.event);
  pending_.erase(it);
}

}  // namespace qen
