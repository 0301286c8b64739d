// The simulated unit served on a pseudo-terminal in real time: the terminal,
// the unit on its link, the console on standard input, and the one loop that
// waits for all of them. Everything runs on this one thread.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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
  // refused, 2: the settings or the state file are wrong) and why. It
  // registers the terminal as the simulated unit's until the server ends;
  // should that fail, a warning goes to standard error and the unit is
  // served anyway (the client then treats it as a possible receiver).
  int Start(SimSettings settings, std::string& error);
  const std::string& SlavePath() const { return terminal_.SlavePath(); }

  // Serves the line and the console until "quit", or until stop (a
  // descriptor, e.g. the read end of a signal pipe) becomes readable; then
  // saves the state file. The program's exit status.
  int Run(int stop);

  // The parts Run is made of, for a loop of another kind (the front
  // panel's event loop), which must call them as Run does:
  // Service after every wake-up; it runs the timers that are due, ends the
  // consoles' waits, prints the console's replies and writes what is due to
  // the terminal. False once the terminal is gone: the loop ends.
  bool Service();
  // When Service has work next without any input (RealNowUs time;
  // UINT64_MAX: not before some input).
  uint64_t NextDueUs() const;
  // The terminal's master side: readable when the client wrote, watched
  // for room to write while WantsWrite.
  int Master() const { return terminal_.Master(); }
  bool WantsWrite() const { return link_->Blocked(); }
  // Takes what the client wrote.
  void ReadTerminal();
  // Takes what came on the console's descriptor; false once it has ended
  // (the unit is served on without a console).
  bool ReadConsole(int fd);
  // Another console on the same unit and timers (the front panel's), whose
  // replies are its owner's to take; it lives as long as the server.
  SimConsole& AddConsole();
  // Some console was given "quit": the loop ends.
  bool QuitAsked() const;
  // After the loop: prints what is left and saves the state file unless
  // "quit" has. The program's exit status.
  int Finish();
  const UnitModel& Unit() const { return *unit_; }

 private:
  void Print();

  SimSettings settings_;
  PseudoTerminal terminal_;
  RealTimers timers_;
  std::unique_ptr<PtyLink> link_;
  std::unique_ptr<UnitModel> unit_;
  std::unique_ptr<LineFaultFilter> filter_;
  std::unique_ptr<SimConsole> console_;
  std::vector<std::unique_ptr<SimConsole>> extraConsoles_;
  std::FILE* transcript_ = nullptr;
  bool linked_ = false;
  // The registration by which the client knows this terminal for the
  // simulated unit's (platform/SimulatedPty.h); empty when none was written.
  std::string registration_;
};

}  // namespace qen::sim
