// qen-unit-sim with its front panel: the server's loop run inside Qt's
// event loop, still on the one thread. The terminal, the console and the
// stop descriptor are watched by socket notifiers, the unit's timers and the
// paced characters by one timer re-armed after every wake-up, and each turn
// does what one round of the server's own loop does.
#pragma once

#include "sim/PtyServer.h"

namespace qen::sim {

class PanelWindow;

// Serves the unit and shows its panel until "quit" (from the console or
// the panel), the window is closed, or stop becomes readable. The
// program's exit status, as PtyServer::Run gives it.
int RunWithPanel(PtyServer& server, int stop, int& argc, char** argv);

}  // namespace qen::sim
