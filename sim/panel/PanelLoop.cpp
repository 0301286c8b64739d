#include "sim/panel/PanelLoop.h"

#include <QApplication>
#include <algorithm>

#include "sim/panel/PanelWindow.h"

namespace qen::sim {

PanelLoop::PanelLoop(PtyServer& server, int console, int stop)
    : server_(server),
      terminalIn_(server.Master(), QSocketNotifier::Read),
      terminalOut_(server.Master(), QSocketNotifier::Write) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Turn(); });
  QObject::connect(&terminalIn_, &QSocketNotifier::activated, [this] {
    server_.ReadTerminal();
    Turn();
  });
  QObject::connect(&terminalOut_, &QSocketNotifier::activated, [this] { Turn(); });
  if (console >= 0) {
    console_ = std::make_unique<QSocketNotifier>(console, QSocketNotifier::Read);
    QObject::connect(console_.get(), &QSocketNotifier::activated, [this, console] {
      // Without a console the unit is served on until a signal.
      if (!server_.ReadConsole(console)) console_->setEnabled(false);
      Turn();
    });
  }
  if (stop >= 0) {
    stop_ = std::make_unique<QSocketNotifier>(stop, QSocketNotifier::Read);
    QObject::connect(stop_.get(), &QSocketNotifier::activated, [this] {
      done_ = true;
      QCoreApplication::exit(0);
    });
  }
  // The window is refreshed at most ten times a second, not at every
  // character of an upgrade.
  refresh_.setSingleShot(true);
  refresh_.setInterval(100);
  QObject::connect(&refresh_, &QTimer::timeout, [this] { window_->Refresh(); });
  window_ = std::make_unique<PanelWindow>(server_.AddConsole(), server_.Unit(), [this] { Turn(); });
  window_->show();
  Turn();
}

PanelLoop::~PanelLoop() = default;

// Qt's timers count whole milliseconds: a paced character may leave up to a
// millisecond late, together with those due meanwhile, so the line keeps its
// rate on average.
void PanelLoop::Turn() {
  if (done_ || server_.QuitAsked() || !server_.Service()) {
    done_ = true;
    timer_.stop();
    QCoreApplication::exit(0);
    return;
  }
  terminalOut_.setEnabled(server_.WantsWrite());
  const uint64_t due = server_.NextDueUs();
  if (due == UINT64_MAX) {
    timer_.stop();
  } else {
    const uint64_t now = RealNowUs();
    const uint64_t us = due > now ? due - now : 0;
    timer_.start(static_cast<int>(std::min<uint64_t>((us + 999) / 1000, 1u << 30)));
  }
  if (!refresh_.isActive()) refresh_.start();
}

int RunWithPanel(PtyServer& server, int stop, int& argc, char** argv) {
  QApplication app(argc, argv);
  {
    PanelLoop loop(server, 0, stop);
    if (!loop.Done()) app.exec();
  }
  return server.Finish();
}

}  // namespace qen::sim
