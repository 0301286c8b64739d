// Posted calls and timers on Qt's event loop.
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include "platform/qt/QtScheduler.h"
#include "tests/support/QtRig.h"

namespace qen {
namespace {

// Dispatches events until done() or a generous deadline.
template <typename F>
bool PumpUntil(F done) {
  QElapsedTimer t;
  t.start();
  // Each processEvents call blocks for up to 50 ms waiting for events, so an idle wait checks
  // done() about every 50 ms instead of spinning. The whole wait gives up after 10,000 ms of wall
  // time.
  while (!done() && t.elapsed() < 10'000) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  // done() is checked again here rather than trusting the loop's exit, so a timeout returns false
  // and the caller's ASSERT fails.
  return done();
}

TEST(QtScheduler, APostedCallRunsOnceAfterTheWindowIsShown) {
  test::QtApp();
  QtScheduler scheduler;
  QDialog window;
  int runs = 0;
  bool visible = false;
  scheduler.Post([&] {
    ++runs;
    visible = window.isVisible();
    window.done(1);
  });
  // Post only queues the call, so the count stays 0 until an event loop dispatches it.
  EXPECT_EQ(runs, 0);  // nothing runs before the loop dispatches
  // exec runs a nested event loop that dispatches the posted call while the dialog is shown. Its
  // done(1) ends that loop, so exec returns 1.
  EXPECT_EQ(window.exec(), 1);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(visible);
  // A further dispatch after exec shows that the posted call is not run a second time.
  QApplication::processEvents();
  EXPECT_EQ(runs, 1);
}

TEST(QtScheduler, CancelledCallsAndTimersDoNotRun) {
  test::QtApp();
  QtScheduler scheduler;
  int posted = 0, ticks = 0, stopped = 0;
  scheduler.Cancel(scheduler.Post([&] { ++posted; }));
  const auto timer = scheduler.StartTimer(5, [&] { ++ticks; });
  scheduler.Cancel(scheduler.StartTimer(5, [&] { ++stopped; }));
  // Waiting for three ticks of the 5 ms timer gives the cancelled call and the cancelled timer
  // time to have run, had they not been cancelled.
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  scheduler.Cancel(timer);
  const int after = ticks;
  int later = 0;
  // This call is posted after the cancel, so waiting for it gives the loop more dispatching before
  // ticks is compared with after.
  scheduler.Post([&] { ++later; });
  ASSERT_TRUE(PumpUntil([&] { return later == 1; }));
  QApplication::processEvents();
  EXPECT_EQ(posted, 0);
  EXPECT_EQ(stopped, 0);
  EXPECT_EQ(ticks, after);
}

TEST(QtScheduler, ATickMayStopItsOwnTimer) {
  test::QtApp();
  QtScheduler scheduler;
  int ticks = 0;
  Scheduler::Id id = 0;
  id = scheduler.StartTimer(1, [&] {
    // Cancel is called from inside the timer's own tick. id is already assigned by then, because
    // ticks run only when events are dispatched, after StartTimer has returned.
    if (++ticks == 2) scheduler.Cancel(id);
  });
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 2; }));
  int marker = 0;
  // 30 ms spans many 1 ms periods, so a tick after the cancel would have had time to run before
  // marker becomes 1.
  QTimer::singleShot(30, [&] { marker = 1; });
  ASSERT_TRUE(PumpUntil([&] { return marker == 1; }));
  EXPECT_EQ(ticks, 2);
}

TEST(QtScheduler, ExceptionsGoToTheHandlerNotThroughTheLoop) {
  test::QtApp();
  QtScheduler scheduler;
  std::string caught;
  scheduler.onException = [&](std::exception_ptr e) {
    try {
      // The handler receives only an exception_ptr, so rethrowing it is how the std::exception and
      // its message are recovered.
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      caught = x.what();
    }
  };
  scheduler.Post([] { throw std::runtime_error("posted"); });
  // Reaching a result here shows the throw was handed to onException instead of escaping
  // processEvents.
  ASSERT_TRUE(PumpUntil([&] { return !caught.empty(); }));
  EXPECT_EQ(caught, "posted");
}

}  // namespace
}  // namespace qen
