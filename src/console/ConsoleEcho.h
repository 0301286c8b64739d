// What the window shows, printed on the terminal as it changes: the
// instruction box's pages and what is appended to them, the status pane's
// new lines, the power-cycle prompt once when it appears, the progress
// bars, and, under the not-found page, how to choose the model and port.
#pragma once

#include <string>

#include "console/ConsoleRun.h"
#include "wizard/WizardView.h"

namespace qen::console {

class ConsoleEcho : public WizardView::Listener {
 public:
  explicit ConsoleEcho(ConsoleRun& run) : run_(run), console_(run.console) {}

  // A control of the window changed (its text, visibility, enabled state,
  // progress or selection): the status pane, the prompt, the progress bars
  // and the model and port boxes are printed from here.
  void Changed(int id);

  // WizardView::Listener: the instruction box, as the wizard fills it.
  void PageSet(const std::string& text) override;
  void TextAppended(const std::string& text) override;
  void InstructionsShown(bool shown) override;

 private:
  // The box as it is now, when it is shown and differs from what is printed.
  void ShowInstructions();
  void ShowProgress();
  // Under the not-found page: the commands that choose the model and port.
  void ShowSelectionHint();
  ConsoleSurface& Window() const { return *run_.surface; }

  ConsoleRun& run_;
  Console& console_;
  std::string box_;      // what the instruction box holds, as the view told it
  std::string printed_;  // the box as last printed
  // box_ is printed_ with only text appended after it since.
  bool extendsPrinted_ = true;
  std::string status_;    // the status pane as last printed
  int overallStep_ = -1;  // last 10 % step printed (not a terminal)
  int chipStep_ = -1;
  std::string progress_;  // the progress line as last drawn (terminal)
  bool promptShown_ = false;
  bool selectionHinted_ = false;  // the model/port hint is on the screen
};

}  // namespace qen::console
