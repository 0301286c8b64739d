// The terminal front end: the wizard window realised on a terminal, over
// SSH or in a script, from the same template table as the Qt window and on
// the same single thread. Standard input is one more event source of the
// clock's wait, so a Cancel typed in the middle of programming is handled
// nested in the running operation, as a click is in the window.
//
// On a terminal, Enter presses "Next >" and x (or "exit", "cancel") the
// Exit/Cancel button; Ctrl-C is the close box. When standard input is not a
// terminal it takes one command per line, each when the wizard waits for
// one. At the end of input a running stage runs to its end, a question gets
// its safest answer, and the run ends once the wizard waits for a press.
#pragma once

#include <memory>
#include <string>

#include "console/Console.h"
#include "console/ConsoleSurface.h"
#include "platform/PollClock.h"
#include "platform/PollScheduler.h"
#include "wizard/WizardRunner.h"

namespace qen {
class UpgradeDialog;
}

namespace qen::console {

class ConsoleFrontEnd : public WizardRunner, private SurfaceHost {
 public:
  explicit ConsoleFrontEnd(int inFd = 0, int outFd = 1);
  ~ConsoleFrontEnd() override;

  DialogSurface& Boxes() override { return boxes_; }

 private:
  class WindowRun;

  Clock& LoopClock() override { return clock_; }
  Scheduler& LoopScheduler() override { return scheduler_; }
  std::unique_ptr<Window> OpenWindow() override;

  // SurfaceHost
  void Changed(int id) override;
  MbResult AskBox(const MessageBoxRequest& request) override;
  RecoveryAnswer AskRecovery(bool recoveryMode1) override;
  std::optional<std::string> AskFile(const std::string& initialName,
                                     const std::string& filter) override;

  // Something arrived (a line, the end of input, Ctrl-C): act on it if the
  // program is ready for it.
  void Service();
  void Execute(const std::string& line);
  bool GodModeCommand(const std::string& word, const std::string& rest);
  void Press(int id);
  void CloseBox();
  // Ends the run: whatever runs stops at its next check.
  void Quit();
  void ShowKeys();
  // Under the not-found page: the commands that choose the model and port.
  void ShowSelectionHint();
  void ShowHelp();
  void ShowProgress();

  enum class Reply { Line, End, Interrupt };
  // Waits (pumping) for the answer to a question.
  Reply Answer(const std::string& prompt, std::string& line);

  bool Interactive() const { return console_.InputIsTerminal(); }
  bool Idle() const;

  Console console_;
  PollClock clock_;
  PollScheduler scheduler_;
  ConsoleSurface boxes_;

  UpgradeDialog* dialog_ = nullptr;
  ConsoleSurface* surface_ = nullptr;
  int questions_ = 0;
  bool quitting_ = false;
  std::string instruction_;  // as last printed
  std::string status_;       // the status pane as last printed
  std::string keys_;         // the key line as last printed
  long keysAt_ = -1;         // console lines written when it was
  int overallStep_ = -1;     // last 10 % step printed (not a terminal)
  int chipStep_ = -1;
  std::string progress_;  // the progress line as last drawn (terminal)
  bool promptShown_ = false;
  bool selectionHinted_ = false;  // the model/port hint is on the screen
};

}  // namespace qen::console
