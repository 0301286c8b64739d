// The native Windows front end: the wizard window as a Win32 dialog built in
// memory from the template table, its buttons routed to UpgradeDialog, and
// Windows' message boxes. Waits pump the thread's messages (the Windows
// PollClock), so Cancel is handled nested inside a read as in the other
// front ends; nothing else runs on another thread.
#pragma once

#include <memory>
#include <string>

#include "platform/PollClock.h"
#include "platform/PollScheduler.h"
#include "win32/Win32Surface.h"
#include "wizard/WizardRunner.h"

namespace qen {
class UpgradeDialog;
}

namespace qen::win32 {

class Win32FrontEnd : public WizardRunner {
 public:
  Win32FrontEnd();
  ~Win32FrontEnd() override;

  DialogSurface& Boxes() override { return boxes_; }

  // A window message for the dialog (its procedure's work).
  long long Handle(void* hwnd, unsigned msg, unsigned long long wParam, long long lParam);

 private:
  class WindowRun;

  SystemSerialClock& LoopClock() override { return clock_; }
  Scheduler& LoopScheduler() override { return scheduler_; }
  std::unique_ptr<Window> OpenWindow() override;
  // A press, with nothing thrown through Windows' own frames.
  void Run(int command);

  PollClock clock_;
  PollScheduler scheduler_;
  Win32Surface boxes_;

  UpgradeDialog* dialog_ = nullptr;
  Win32Surface* surface_ = nullptr;
};

// The executable is a window program, so that Explorer opens no console
// window beside the wizard's. Such a program is given no console: these
// give it the one it needs, before anything is written.
//
// Standard input, output and error that the program was given (a pipe, a
// file, wine's terminal) stay; each that it was not given is connected to
// the console of the command prompt that started the program, if there is
// one (so --help, --version and start-up errors are seen there).
void AttachParentConsole();
// For the wizard in the console: a console of its own when the program has
// none to use (started from a shortcut or Explorer with --console).
void EnsureConsole();

}  // namespace qen::win32
