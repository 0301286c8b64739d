// What the window shows, printed on the terminal as it changes: the
// instruction box's pages and what is appended to them, the status pane's
// new lines, the power-cycle prompt once when it appears, the progress
// bars, and, under the not-found page, how to choose the model and port.
#pragma once

#include <string>

#include "console/ConsoleRun.h"

namespace qen::console {

class ConsoleEcho {
 public:
  explicit ConsoleEcho(ConsoleRun& run) : run_(run), console_(run.console) {}

  // A control of the window changed (its text, visibility, enabled state,
  // progress or selection).
  void Changed(int id);

 private:
  void ShowProgress();
  // Under the not-found page: the commands that choose the model and port.
  void ShowSelectionHint();
  ConsoleSurface& Window() const { return *run_.surface; }

  ConsoleRun& run_;
  Console& console_;
  std::string instruction_;  // as last printed
  std::string status_;       // the status pane as last printed
  int overallStep_ = -1;     // last 10 % step printed (not a terminal)
  int chipStep_ = -1;
  std::string progress_;  // the progress line as last drawn (terminal)
  bool promptShown_ = false;
  bool selectionHinted_ = false;  // the model/port hint is on the screen
};

}  // namespace qen::console
