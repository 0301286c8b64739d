// Deferred calls and repeating timers on the one user-interface thread.
// A posted call runs the next time events are dispatched (so "once the
// window is up" when posted during its initialisation); a timer ticks every
// period until it is cancelled. The Qt event loop realises this for the
// program, the virtual clock for tests, so both see the same ticks.
#pragma once

#include <cstdint>
#include <functional>

namespace qen {

class Scheduler {
 public:
  using Id = uint64_t;

  virtual ~Scheduler() = default;

  // Runs fn once, from the event dispatch that follows.
  virtual Id Post(std::function<void()> fn) = 0;
  // Runs tick every periodMs, the first time periodMs from now.
  virtual Id StartTimer(uint32_t periodMs, std::function<void()> tick) = 0;
  // Drops a posted call that has not run yet, or stops a timer. Unknown or
  // finished ids are ignored.
  virtual void Cancel(Id id) = 0;
};

}  // namespace qen
