// qen-unit-sim with its front panel: the server's loop run inside Qt's
// event loop, still on the one thread. The terminal, the console and the
// stop descriptor are watched by socket notifiers, the unit's timers and the
// paced characters by one timer re-armed after every wake-up, and each turn
// does what one round of the server's own loop does.
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "sim/PtyServer.h"

namespace qen::sim {

class PanelWindow;

class PanelLoop {
 public:
  // Needs Qt's application object. console: the console's descriptor (-1:
  // none); stop: a descriptor that ends the loop when it becomes readable
  // (-1: none). Shows the panel window.
  PanelLoop(PtyServer& server, int console, int stop);
  ~PanelLoop();
  PanelLoop(const PanelLoop&) = delete;
  PanelLoop& operator=(const PanelLoop&) = delete;

  PanelWindow& Window() { return *window_; }
  // One round of the server's loop: runs what is due and sets the timer for
  // what is due next; ends Qt's loop once the server is done. Every event
  // the loop watches ends in one.
  void Turn();
  // The server is done ("quit", the terminal gone, or stop).
  bool Done() const { return done_; }

 private:
  PtyServer& server_;
  QSocketNotifier terminalIn_, terminalOut_;
  std::unique_ptr<QSocketNotifier> console_, stop_;
  QTimer timer_, refresh_;
  bool done_ = false;
  std::unique_ptr<PanelWindow> window_;
};

// Serves the unit and shows its panel until "quit" (from the console or
// the panel), the window is closed, or stop becomes readable. The
// program's exit status, as PtyServer::Run gives it.
int RunWithPanel(PtyServer& server, int stop, int& argc, char** argv);

}  // namespace qen::sim
