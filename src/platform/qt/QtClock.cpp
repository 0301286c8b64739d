#include "platform/qt/QtClock.h"

#include <poll.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace qen {

QtClock::QtClock() {
  elapsed_.start();
}

uint32_t QtClock::NowMs() {
  return static_cast<uint32_t>(elapsed_.elapsed());
}

void QtClock::Pump() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtClock::Wait(uint32_t timeoutMs, int fd, short events) {
  // Before blocking, see whether the descriptor is ready already: the
  // caller then goes on at once without a trip through the event loop.
  if (fd >= 0) {
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, 0) > 0) {
      Pump();
      return;
    }
  }
  // Either source waking the loop ends this wait; the caller re-checks.
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  timer.start(static_cast<int>(timeoutMs > 0x7fffffffu ? 0x7fffffffu : timeoutMs));
  std::unique_ptr<QSocketNotifier> notifier;
  if (fd >= 0) {
    notifier = std::make_unique<QSocketNotifier>(
        fd, (events & POLLOUT) ? QSocketNotifier::Write : QSocketNotifier::Read);
    QSocketNotifier* n = notifier.get();
    QObject::connect(n, &QSocketNotifier::activated, n, [n] { n->setEnabled(false); });
  }
  // One blocking dispatch: returns after the first batch of events, which
  // is the timer, the descriptor, or user input that the caller may need to
  // see (a Cancel click sets a flag the caller tests).
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace qen
