/*
 * Tests OperationContext::WaitPumping against a virtual clock, whose scheduled callbacks show
 * which events are dispatched during the wait, and against a real polling clock, where only lower
 * bounds can be checked. Each test builds a Rig that joins a simulated serial port, a StatusLog on
 * an in-memory wizard surface and a UI into an OperationContext over the chosen clock. The status
 * text records the requested and the actual wait.
 */
#include <gtest/gtest.h>

#include "platform/MemorySurface.h"
#include "platform/PollClock.h"
#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "serial/OperationContext.h"
#include "services/StatusLog.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/WindowOperationUi.h"

namespace qen {
namespace {

// Declaration order matters: backend comes before port and surface before status and ui, so each
// exists by the time the initializer list hands it on, and ctx is built last.
struct Rig {
  explicit Rig(Clock& c)
      : port(backend),
        status(surface, ctl::kStatusPane, nullptr, false),
        ctx(port, c, status, ui) {}
  SimSerialBackend backend;
  SerialPort port;
  MemorySurface surface{WizardTemplate()};
  StatusLog status;
  WindowOperationUi ui{surface};
  OperationContext ctx;
};

// A zero wait still dispatches the event already due at 0 ms, but not the one at 1 ms, leaves the
// clock where it was and writes no status line.
TEST(WaitPumping, ZeroOnlyPumpsAndLogsNothing) {
  VirtualClock clock;
  Rig rig(clock);
  int due = 0, later = 0;
  clock.AtMs(0, [&] { ++due; });
  clock.AtMs(1, [&] { ++later; });
  rig.ctx.WaitPumping(0);
  EXPECT_EQ(due, 1);
  EXPECT_EQ(later, 0);
  EXPECT_EQ(clock.NowMs(), 0u);
  EXPECT_EQ(rig.status.StatusText(), "");
}

TEST(WaitPumping, WaitsTheTimeDispatchingEventsAndLogsIt) {
  VirtualClock clock;
  Rig rig(clock);
  std::vector<uint32_t> ticks;
  // Callbacks are scheduled every 100 ms from 100 to 500; each records its own time.
  for (uint32_t t = 100; t <= 500; t += 100) clock.AtMs(t, [&, t] { ticks.push_back(t); });
  rig.ctx.WaitPumping(350);
  // A 350 ms wait fires the callbacks at 100, 200 and 300 ms and leaves those at 400 and 500
  // pending.
  EXPECT_EQ(ticks, (std::vector<uint32_t>{100, 200, 300}));
  EXPECT_EQ(clock.NowMs(), 350u);
  // The log line separates the two times with a tab and ends with a line feed.
  EXPECT_EQ(rig.status.StatusText(), "Requested Time = 350\tActual Time = 350\n");
}

TEST(WaitPumping, RealTimeWaitsAtLeastTheRequestedTime) {
  PollClock clock;
  Rig rig(clock);
  const uint32_t start = clock.NowMs();
  rig.ctx.WaitPumping(30);
  EXPECT_GE(clock.NowMs() - start, 30u);
  unsigned requested = 0, actual = 0;
  // Real time can overshoot, so the actual time is parsed back out of the status line and only
  // required to be at least the request.
  ASSERT_EQ(std::sscanf(rig.status.StatusText().c_str(), "Requested Time = %u\tActual Time = %u",
                        &requested, &actual),
            2);
  EXPECT_EQ(requested, 30u);
  EXPECT_GE(actual, 30u);
}

}  // namespace
}  // namespace qen
