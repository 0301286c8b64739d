// Posted calls and timers on virtual time, as the wizard's tests use them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/VirtualScheduler.h"

namespace qen {
namespace {

TEST(VirtualScheduler, APostedCallRunsAtTheNextDispatchAndOnlyOnce) {
  VirtualClock clock;
  VirtualScheduler scheduler(clock);
  int runs = 0;
  scheduler.Post([&] { ++runs; });
  EXPECT_EQ(runs, 0);
  clock.Pump();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(clock.NowMs(), 0u);  // no time passes for it
  clock.Advance(1'000'000);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(scheduler.ActiveCount(), 0u);
}

TEST(VirtualScheduler, TimersTickEveryPeriodUntilCancelledEvenFromTheirOwnTick) {
  VirtualClock clock;
  VirtualScheduler scheduler(clock);
  std::vector<uint32_t> ticks;
  Scheduler::Id id = 0;
  id = scheduler.StartTimer(500, [&] {
    ticks.push_back(clock.NowMs());
    if (ticks.size() == 3) scheduler.Cancel(id);
  });
  int dropped = 0;
  scheduler.Cancel(scheduler.Post([&] { ++dropped; }));
  clock.Advance(5'000'000);
  EXPECT_EQ(ticks, (std::vector<uint32_t>{500, 1000, 1500}));
  EXPECT_EQ(dropped, 0);
  EXPECT_FALSE(clock.HasPending());
}

TEST(VirtualScheduler, ATickThatWaitsSeesLaterTicksOnTime) {
  VirtualClock clock;
  VirtualScheduler scheduler(clock);
  std::vector<uint32_t> ticks;
  bool waited = false;
  scheduler.StartTimer(100, [&] {
    ticks.push_back(clock.NowMs());
    if (!waited) {
      waited = true;
      // A tick's handler that pumps (as a wait inside a handler does).
      while (clock.NowMs() < 350) clock.Wait(350 - clock.NowMs());
    }
  });
  clock.AdvanceTo(400'000);
  EXPECT_EQ(ticks, (std::vector<uint32_t>{100, 200, 300, 400}));
}

}  // namespace
}  // namespace qen
