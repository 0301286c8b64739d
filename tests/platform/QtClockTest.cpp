// The real clock on Qt's event loop: waits dispatch events, and a read on a
// pseudo-terminal wakes as soon as its bytes arrive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/timerfd.h>
#endif

#include <QCoreApplication>
#include <QTimer>

#include "platform/MemorySurface.h"
#include "platform/posix/PosixSerial.h"
#include "platform/qt/QtClock.h"
#include "serial/OperationContext.h"
#include "services/StatusLog.h"
#include "tests/support/QtRig.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/WindowOperationUi.h"

namespace qen {
namespace {

// The platform's program shares one application object with its other Qt
// tests (tests/support/QtEnvironment.cpp).
QCoreApplication* App() {
  return test::QtApp();
}

TEST(QtClock, WaitPumpingDispatchesTimersAndWaitsTheWholeTime) {
  App();
  QtClock clock;
  PosixSerialBackend backend(clock);
  SerialPort port(backend);
  MemorySurface surface{WizardTemplate()};
  StatusLog status(surface, ctl::kStatusPane, nullptr, false);
  WindowOperationUi ui{surface};
  OperationContext ctx(port, clock, status, ui);

  uint32_t firedAt = 0;
  const uint32_t start = clock.NowMs();
  QTimer::singleShot(40, [&] { firedAt = clock.NowMs() - start; });
  ctx.WaitPumping(150);
  EXPECT_GE(firedAt, 40u);  // dispatched inside the wait
  EXPECT_GE(clock.NowMs() - start, 150u);
  unsigned requested = 0, actual = 0;
  ASSERT_EQ(std::sscanf(status.StatusText().c_str(), "Requested Time = %u\tActual Time = %u",
                        &requested, &actual),
            2);
  EXPECT_EQ(requested, 150u);
  EXPECT_GE(actual, 150u);
}

TEST(QtClock, ReadWakesWhenBytesArriveFromAnEventHandler) {
  App();
  QtClock clock;
  PosixSerialBackend backend(clock);
  SerialPort port(backend);
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  ASSERT_TRUE(port.Open(::ptsname(master), 57600));
  // The far end answers from a timer, i.e. from inside the read's wait.
  QTimer::singleShot(30, [master] { (void)!::write(master, "U.\r", 3); });
  uint8_t buf[3];
  uint32_t got = 0;
  ASSERT_TRUE(port.Read(buf, 3, got, 5000));
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "U.\r");
  port.Close();
  ::close(master);
}

// The descriptor becomes readable while the wait blocks, and nothing of
// Qt's own happens meanwhile: a kernel timer descriptor that expires after
// 50 ms. Only the wait's watch on the descriptor can end it before the long
// time-out (a wait that ignored the descriptor would return after it).
TEST(QtClock, WaitReturnsWhenItsDescriptorBecomesReadable) {
#if !defined(__linux__)
  GTEST_SKIP() << "needs a timer descriptor (timerfd)";
#else
  App();
  QtClock clock;
  const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  itimerspec due{};
  due.it_value.tv_nsec = 50'000'000;
  ASSERT_EQ(::timerfd_settime(fd, 0, &due, nullptr), 0);
  auto readable = [fd] {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  };
  constexpr uint32_t kLongMs = 10'000;
  const uint32_t start = clock.NowMs();
  ASSERT_FALSE(readable());
  // A wait may return early for an event of its own; callers wait again.
  while (!readable() && clock.NowMs() - start < kLongMs) {
    clock.Wait(kLongMs - (clock.NowMs() - start), fd, POLLIN);
  }
  EXPECT_TRUE(readable());
  EXPECT_LT(clock.NowMs() - start, kLongMs);
  ::close(fd);
#endif
}

}  // namespace
}  // namespace qen
