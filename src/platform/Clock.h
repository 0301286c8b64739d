// The clock and event-pumping seam. Everything runs on one thread: a serial
// read, a write or a delay blocks in Wait(), which keeps user-interface events
// flowing (a Cancel click is handled nested inside the wait). The real clocks
// block on the line's descriptor and the event sources together; the virtual
// clock jumps straight to the next scheduled event.
#pragma once

#include <cstdint>

namespace qen {

class Clock {
 public:
  virtual ~Clock() = default;

  // Milliseconds from an arbitrary origin; wraps like a 32-bit tick counter,
  // so callers take differences as unsigned 32-bit values.
  virtual uint32_t NowMs() = 0;

  // Dispatch the user-interface events that are waiting now, then return.
  virtual void Pump() = 0;

  // Block for at most timeoutMs until something happens: a user-interface
  // event (dispatched before returning), readiness of fd for `events`
  // (poll(2) bits; fd < 0 watches nothing), or a scheduled event of a
  // virtual clock. May return early; callers re-check their condition and
  // the time and call again. Never spins.
  virtual void Wait(uint32_t timeoutMs, int fd = -1, short events = 0) = 0;
};

}  // namespace qen
