// What every front end does alike to run the wizard window: the serial
// backend of this machine (traced when --trace asks), the dialog built on
// the front end's surface with the start-up settings, the first failure of
// a run kept until the window's loop is left, and how the run went as the
// program's exit status. A front end adds only what its toolkit needs: the
// clock and scheduler its waits pump, the window's surface and its modal
// loop.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "platform/Clock.h"
#include "platform/DialogSurface.h"
#include "platform/Scheduler.h"
#include "platform/SerialTrace.h"
#include "platform/SystemSerial.h"
#include "wizard/DialogRunner.h"
#include "wizard/RunOutcome.h"

namespace qen {

class UpgradeDialog;

class WizardRunner : public DialogRunner {
 public:
  ~WizardRunner() override;

  // --trace=FILE: every byte on the serial line goes to the file. False
  // when the file cannot be written.
  bool StartTrace(const std::string& path);

  // Builds the dialog on the window the front end opens, with the
  // settings, and has the window run it until it ends. A failure kept
  // during the run (Fail) is thrown from here once the loop is left.
  int RunDialog(const DialogSettings& settings) final;

  // How the last run went for scripts: 0, 1 or 2 (see wizard/RunOutcome.h).
  int ExitStatus() const { return qen::ExitStatus(outcome_); }

 protected:
  // The wizard window of one run, on the front end's toolkit.
  class Window {
   public:
    virtual ~Window() = default;
    // The controls the dialog is built on.
    virtual DialogSurface& Surface() = 0;
    // Starts the dialog (OnInitDialog) and runs the window until the
    // dialog ends or a failure is kept; answers the window's result.
    virtual int Run(UpgradeDialog& dialog) = 0;
  };

  // Real time, whose waits pump the toolkit's events; asked for once the
  // front end is built, so its own members may hold them.
  virtual SystemSerialClock& LoopClock() = 0;
  virtual Scheduler& LoopScheduler() = 0;
  virtual std::unique_ptr<Window> OpenWindow() = 0;

  // A handler failed where its exception must not travel on (through the
  // toolkit's own frames): the first failure is kept, and whatever runs
  // stops at its next cancel check. The window's loop ends on Failed().
  void Fail(std::exception_ptr failure);
  bool Failed() const { return failure_ != nullptr; }

 private:
  SerialBackend& Backend();

  std::unique_ptr<SystemSerialBackend> system_;  // made on first use
  std::unique_ptr<SerialTrace> trace_;
  std::unique_ptr<TracingSerialBackend> tracing_;
  RunOutcome outcome_ = RunOutcome::Unfinished;
  UpgradeDialog* dialog_ = nullptr;  // during a run
  std::exception_ptr failure_;
};

}  // namespace qen
