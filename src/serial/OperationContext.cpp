/*
 * Waits at least ms while pumping events between clock waits, recomputing the remaining time after
 * each wake, then logs the requested against the measured milliseconds.
 */
#include "serial/OperationContext.h"

#include "platform/Format.h"

namespace qen {

void OperationContext::WaitPumping(uint32_t ms) {
  const uint32_t start = clock.NowMs();
  if (ms == 0) {
    clock.Pump();
    return;
  }
  uint32_t elapsed = 0;
  for (;;) {
    clock.Pump();
    elapsed = clock.NowMs() - start;  // unsigned: the tick counter may wrap
    if (elapsed >= ms) break;
    clock.Wait(ms - elapsed);
  }
  LogMessage(Format("Requested Time = %d\tActual Time = %d\n", static_cast<int>(ms),
                    static_cast<int>(elapsed)));
}

}  // namespace qen
