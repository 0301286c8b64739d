// qen-unit-sim: the simulated receiver served on a pseudo-terminal in real
// time, for end-to-end runs of the real serial backend, the demo and the
// benchmarks. The unit model is the same one the in-process tests use; the
// options, the terminal and the console live in the qen_sim library, and the
// front panel (--panel) in its Qt library, so this file only starts them and
// turns signals into an orderly end.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/PtyServer.h"
#include "sim/SimOptions.h"
#ifdef QEN_SIM_PANEL
#include "sim/panel/PanelLoop.h"
#endif

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int sig) {
  const char c = static_cast<char>(sig);
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qen::sim;
  SimSettings settings;
  std::string error;
  if (!ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), settings, error)) {
    std::fprintf(stderr, "qen-unit-sim: %s\n", error.c_str());
    return 2;
  }
  if (settings.help) {
    std::fputs(SimHelp(), stdout);
    return 0;
  }
#ifndef QEN_SIM_PANEL
  if (settings.panel) {
    std::fprintf(stderr, "qen-unit-sim: --panel: this build has no panel (built without Qt)\n");
    return 2;
  }
#endif

  PtyServer server;
  if (const int status = server.Start(settings, error); status != 0) {
    std::fprintf(stderr, "qen-unit-sim: %s\n", error.c_str());
    return status;
  }
  std::printf("%s\n", server.SlavePath().c_str());
  std::fflush(stdout);
  if (settings.unit.faults.Any()) {
    std::fprintf(stderr, "qen-unit-sim: faults: %s\n", settings.unit.faults.Describe().c_str());
  }

  // SIGINT and SIGTERM end the run through the loop, so the state file is
  // saved and the link removed as on "quit".
  if (::pipe(g_signalPipe) != 0) return 1;
  ::signal(SIGINT, OnSignal);
  ::signal(SIGTERM, OnSignal);
  ::signal(SIGPIPE, SIG_IGN);
#ifdef QEN_SIM_PANEL
  if (settings.panel) return RunWithPanel(server, g_signalPipe[0], argc, argv);
#endif
  return server.Run(g_signalPipe[0]);
}
