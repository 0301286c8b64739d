// Posted calls and timers on the poll clock, which the terminal front end
// runs the wizard on: a posted call runs at the next pump, in order; a
// cancelled one never; a timer ticks while a wait blocks, also a wait
// inside a posted call, and a cancelled timer stops; the
// clock's depth says whether anything runs. Every wait below ends on what
// it waits for; the time-outs only guard against a clock that never ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/PollClock.h"
#include "platform/PollScheduler.h"

namespace qen {
namespace {

constexpr int kGuardMs = 10'000;

// Waits on the clock until done() or the guard; true when done.
template <typename Done>
bool WaitUntil(PollClock& clock, Done done) {
  const uint32_t start = clock.NowMs();
  while (!done()) {
    if (clock.NowMs() - start > static_cast<uint32_t>(kGuardMs)) return false;
    clock.Wait(1000);
  }
  return true;
}

TEST(PollScheduler, PostedCallsRunInOrderAtTheNextPumpUnlessCancelled) {
  PollClock clock;
  PollScheduler scheduler(clock);
  std::string ran;
  scheduler.Post([&] { ran += 'a'; });
  const auto dropped = scheduler.Post([&] { ran += 'x'; });
  scheduler.Post([&] {
    ran += 'b';
    scheduler.Post([&] { ran += 'c'; });  // from a call: the pump after
  });
  EXPECT_TRUE(scheduler.HasPosted());
  scheduler.Cancel(dropped);
  EXPECT_EQ(ran, "");
  clock.Pump();
  EXPECT_EQ(ran, "ab");
  EXPECT_TRUE(scheduler.HasPosted());
  clock.Pump();
  EXPECT_EQ(ran, "abc");
  EXPECT_FALSE(scheduler.HasPosted());
}

TEST(PollScheduler, TimersTickWhileAPostedCallWaitsAndACancelledTimerStops) {
  PollClock clock;
  PollScheduler scheduler(clock);
  int fast = 0, depthInCall = -1;
  bool posted = false;
  const auto timer = scheduler.StartTimer(5, [&] { ++fast; });
  // The posted call waits in turn, as the wizard's start runs a whole
  // stage: the timer keeps ticking inside it.
  scheduler.Post([&] {
    depthInCall = clock.Depth();
    EXPECT_TRUE(WaitUntil(clock, [&] { return fast >= 2; }));
    posted = true;
  });
  ASSERT_TRUE(WaitUntil(clock, [&] { return posted; }));
  EXPECT_EQ(depthInCall, 1);    // inside the outer wait
  EXPECT_EQ(clock.Depth(), 0);  // nothing runs now
  EXPECT_GE(fast, 2);
  scheduler.Cancel(timer);
  const int stopped = fast;
  bool later = false;
  scheduler.StartTimer(20, [&] { later = true; });
  ASSERT_TRUE(WaitUntil(clock, [&] { return later; }));
  EXPECT_EQ(fast, stopped);
}

// A tick that waits (a message box from a timer) is not entered again by
// the waits inside it, and the clock does not spin on it meanwhile: the
// other timer still ticks at its own pace.
TEST(PollScheduler, ATickThatWaitsIsNotEnteredAgain) {
  PollClock clock;
  PollScheduler scheduler(clock);
  int fast = 0, ticks = 0, inside = 0, deepest = 0;
  scheduler.StartTimer(3, [&] { ++fast; });
  const auto slow = scheduler.StartTimer(1, [&] {
    ++ticks;
    deepest = std::max(deepest, ++inside);
    const int seen = fast;
    EXPECT_TRUE(WaitUntil(clock, [&] { return fast >= seen + 3; }));
    --inside;
  });
  ASSERT_TRUE(WaitUntil(clock, [&] { return ticks >= 2; }));
  scheduler.Cancel(slow);
  EXPECT_EQ(deepest, 1);
}

}  // namespace
}  // namespace qen
