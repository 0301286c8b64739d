// The real clock on Qt's event loop: waits dispatch events, and a read on a
// pseudo-terminal wakes as soon as its bytes arrive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include "app/StatusLog.h"
#include "platform/MemorySurface.h"
#include "platform/PosixSerial.h"
#include "platform/qt/QtClock.h"
#include "serial/OperationContext.h"

namespace qen {
namespace {

QCoreApplication* App() {
  static int argc = 1;
  static char name[] = "qen-tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return app;
}

TEST(QtClock, WaitPumpingDispatchesTimersAndWaitsTheWholeTime) {
  App();
  QtClock clock;
  PosixSerialBackend backend(clock);
  SerialPort port(backend);
  MemorySurface surface;
  StatusLog status(surface, nullptr, false);
  OperationContext ctx(port, clock, status, surface);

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

}  // namespace
}  // namespace qen
