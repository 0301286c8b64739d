/*
 * Checks VirtualClock, whose time moves only when the test advances or waits on it. AdvanceTo
 * takes microseconds (20'000 is 20 ms), while AtMs and NowMs are in milliseconds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/VirtualClock.h"

namespace qen {
namespace {

TEST(VirtualClock, FiresEventsInTimeOrderAndKeepsSchedulingOrderForTies) {
  VirtualClock clock;
  std::vector<int> fired;
  clock.AtMs(30, [&] { fired.push_back(3); });
  clock.AtMs(10, [&] { fired.push_back(1); });
  clock.AtMs(10, [&] { fired.push_back(2); });
  clock.AdvanceTo(20'000);
  EXPECT_EQ(fired, (std::vector<int>{1, 2}));
  EXPECT_EQ(clock.NowMs(), 20u);
  clock.AdvanceTo(30'000);
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
}

TEST(VirtualClock, WaitStopsAtTheNextEventOrAtTheTimeout) {
  VirtualClock clock;
  int fired = 0;
  clock.AtMs(250, [&] { ++fired; });
  clock.Wait(1000);
  EXPECT_EQ(clock.NowMs(), 250u);
  EXPECT_EQ(fired, 1);
  clock.Wait(1000);
  // No event remains, so this Wait runs its full 1000 ms: 250 + 1000 = 1250.
  EXPECT_EQ(clock.NowMs(), 1250u);
}

TEST(VirtualClock, CancelledEventNeverFiresAndNestedWaitsWork) {
  VirtualClock clock;
  int fired = 0;
  auto id = clock.AtMs(5, [&] { fired += 100; });
  EXPECT_TRUE(clock.Cancel(id));
  // A handler that itself waits (as a click handler inside a serial wait can).
  clock.AtMs(1, [&] {
    clock.Wait(10);
    ++fired;
  });
  clock.AtMs(3, [&] { fired += 10; });
  clock.AdvanceTo(50'000);
  // 11 is 1 from the waiting handler plus 10 from the 3 ms event, which fires during that
  // handler's nested Wait. The cancelled 100 never arrives.
  EXPECT_EQ(fired, 11);
}

}  // namespace
}  // namespace qen
