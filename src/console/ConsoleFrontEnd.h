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
#include <optional>
#include <string>

#include "console/Console.h"
#include "console/ConsoleCommands.h"
#include "console/ConsoleEcho.h"
#include "console/ConsoleQuestions.h"
#include "console/ConsoleRun.h"
#include "console/ConsoleSurface.h"
#include "platform/PollClock.h"
#include "platform/PollScheduler.h"
#include "wizard/WizardRunner.h"

namespace qen::console {

class ConsoleFrontEnd : public WizardRunner, private SurfaceHost {
 public:
  explicit ConsoleFrontEnd(int inFd = 0, int outFd = 1);
  ~ConsoleFrontEnd() override;

  DialogSurface& Boxes() override { return boxes_; }

 private:
  class WindowRun;

  SystemSerialClock& LoopClock() override { return clock_; }
  Scheduler& LoopScheduler() override { return scheduler_; }
  std::unique_ptr<Window> OpenWindow() override;

  // SurfaceHost: what changed goes to the echo, the questions to theirs.
  void Changed(int id) override { echo_.Changed(id); }
  MbResult AskBox(const MessageBoxRequest& request) override { return questions_.AskBox(request); }
  RecoveryAnswer AskRecovery(bool recoveryMode1) override {
    return questions_.AskRecovery(recoveryMode1);
  }
  std::optional<std::string> AskFile(const std::string& initialName,
                                     const std::string& filter) override {
    return questions_.AskFile(initialName, filter);
  }

  // Something arrived (a line, the end of input, Ctrl-C): act on it if the
  // program is ready for it.
  void Service();
  bool Idle() const;

  Console console_;
  PollClock clock_;
  PollScheduler scheduler_;
  ConsoleRun run_{console_, clock_};
  ConsoleEcho echo_{run_};
  ConsoleCommands commands_{run_};
  ConsoleQuestions questions_{run_, *this};
  ConsoleSurface boxes_;
};

}  // namespace qen::console
