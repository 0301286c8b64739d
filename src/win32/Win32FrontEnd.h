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
#include "platform/SerialTrace.h"
#include "platform/SystemSerial.h"
#include "win32/Win32Surface.h"
#include "wizard/FrontEnd.h"
#include "wizard/RunOutcome.h"

namespace qen {
class UpgradeDialog;
}

namespace qen::win32 {

class Win32FrontEnd : public DialogRunner {
 public:
  Win32FrontEnd();
  ~Win32FrontEnd() override;

  DialogSurface& Boxes() override { return boxes_; }
  // Builds the window, runs it until the user closes it; an exception from
  // any handler ends the run and is thrown from here.
  int RunDialog(const DialogSettings& settings) override;

  // --trace=FILE: every byte on the serial line goes to the file. False
  // when the file cannot be written.
  bool StartTrace(const std::string& path);

  // How the last run went for scripts: 0, 1 or 2 (see wizard/RunOutcome.h).
  int ExitStatus() const { return qen::ExitStatus(outcome_); }

  // A window message for the dialog (its procedure's work).
  long long Handle(void* hwnd, unsigned msg, unsigned long long wParam, long long lParam);

 private:
  void Run(int command);
  SerialBackend& Backend();

  PollClock clock_;
  PollScheduler scheduler_;
  SystemSerialBackend backend_;
  std::unique_ptr<SerialTrace> trace_;
  std::unique_ptr<TracingSerialBackend> tracing_;
  Win32Surface boxes_;
  RunOutcome outcome_ = RunOutcome::Unfinished;

  UpgradeDialog* dialog_ = nullptr;
  Win32Surface* surface_ = nullptr;
  std::exception_ptr failure_;
};

// Frees the console when the program is the only one on it: Windows made it
// for the program when Explorer started it, and the window needs none.
void ReleaseOwnConsole();

}  // namespace qen::win32
