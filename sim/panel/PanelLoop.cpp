#include "sim/panel/PanelLoop.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

#include "sim/panel/PanelWindow.h"

namespace qen::sim {

namespace {

// One turn of the server's loop after every event, and the timer set for
// the next due work. Qt's timers count whole milliseconds: a paced character
// may leave up to a millisecond late, together with those due meanwhile, so
// the line keeps its rate on average.
class Turns {
 public:
  Turns(PtyServer& server, int stop, PanelWindow*& panel)
      : server_(server),
        panel_(panel),
        terminalIn_(server.Master(), QSocketNotifier::Read),
        terminalOut_(server.Master(), QSocketNotifier::Write),
        console_(0, QSocketNotifier::Read),
        stop_(stop, QSocketNotifier::Read) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Turn(); });
    QObject::connect(&terminalIn_, &QSocketNotifier::activated, [this] {
      server_.ReadTerminal();
      Turn();
    });
    QObject::connect(&terminalOut_, &QSocketNotifier::activated, [this] { Turn(); });
    QObject::connect(&console_, &QSocketNotifier::activated, [this] {
      // Without a console the unit is served on until a signal.
      if (!server_.ReadConsole(0)) console_.setEnabled(false);
      Turn();
    });
    QObject::connect(&stop_, &QSocketNotifier::activated, [this] {
      done_ = true;
      QCoreApplication::exit(0);
    });
    // The window is refreshed at most ten times a second, not at every
    // character of an upgrade.
    refresh_.setSingleShot(true);
    refresh_.setInterval(100);
    QObject::connect(&refresh_, &QTimer::timeout, [this] {
      if (panel_) panel_->Refresh();
    });
  }

  // The loop has ended, or must not start.
  bool Done() const { return done_; }

  void Turn() {
    if (done_ || server_.QuitAsked() || !server_.Service()) {
      done_ = true;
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

 private:
  PtyServer& server_;
  PanelWindow*& panel_;
  QSocketNotifier terminalIn_, terminalOut_, console_, stop_;
  QTimer timer_, refresh_;
  bool done_ = false;
};

}  // namespace

int RunWithPanel(PtyServer& server, int stop, int& argc, char** argv) {
  QApplication app(argc, argv);
  PanelWindow* panel = nullptr;
  Turns turns(server, stop, panel);
  PanelWindow window(server.AddConsole(), server.Unit(), [&turns] { turns.Turn(); });
  panel = &window;
  window.show();
  turns.Turn();
  if (!turns.Done()) app.exec();
  panel = nullptr;
  return server.Finish();
}

}  // namespace qen::sim
