// The simulated unit served on a pseudo-terminal in real time: the terminal,
// the unit on its link, the console on standard input, and the one loop that
// waits for all of them. Everything runs on this one thread.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "sim/PtyLink.h"
#include "sim/SimConsole.h"
#include "sim/SimOptions.h"
#include "sim/UnitModel.h"

namespace qen::sim {

class PtyServer {
 public:
  PtyServer() = default;
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Opens the terminal, makes the unit and loads its state file. 0 when it
  // is ready to serve; otherwise the program's exit status (1: the system
  // refused, 2: the settings or the state file are wrong) and why.
  int Start(SimSettings settings, std::string& error);
  const std::string& SlavePath() const { return terminal_.SlavePath(); }

  // Serves the line and the console until "quit", or until stop (a
  // descriptor, e.g. the read end of a signal pipe) becomes readable; then
  // saves the state file. The program's exit status.
  int Run(int stop);

 private:
  SimSettings settings_;
  PseudoTerminal terminal_;
  RealTimers timers_;
  std::unique_ptr<PtyLink> link_;
  std::unique_ptr<UnitModel> unit_;
  std::unique_ptr<LineFaultFilter> filter_;
  std::unique_ptr<SimConsole> console_;
  std::FILE* transcript_ = nullptr;
  bool linked_ = false;
};

}  // namespace qen::sim
