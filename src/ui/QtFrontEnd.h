// The program's front end: Qt message boxes before the window exists, and
// the wizard window built and run modally on Qt's event loop, with the
// machine's serial ports.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/SerialTrace.h"
#include "platform/posix/PosixSerial.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtScheduler.h"
#include "ui/QtSurface.h"
#include "wizard/FrontEnd.h"
#include "wizard/RunOutcome.h"
#include "wizard/Templates.h"
#include "wizard/UpgradeDialog.h"

namespace qen::ui {

class WizardWindow;

class QtFrontEnd : public DialogRunner {
 public:
  QtFrontEnd() : backend_(clock_) { boxes_.SetCaption(kAppName); }

  DialogSurface& Boxes() override { return boxes_; }
  // Builds the window, runs it until the user closes it; an exception from
  // any handler ends the run and is thrown from here.
  int RunDialog(const DialogSettings& settings) override;

  // Called with the window and the dialog before the run (tests script
  // the message boxes and press buttons from here).
  std::function<void(WizardWindow&, UpgradeDialog&)> beforeRun;

  // Whether the toolkit has a display to open windows on (a platform set
  // by QT_QPA_PLATFORM counts): without one it would abort.
  static bool DisplayAvailable();

  // --trace=FILE: every byte on the serial line goes to the file. False
  // when the file cannot be written.
  bool StartTrace(const std::string& path);

  // How the last run went for scripts: 0, 1 or 2 (see wizard/RunOutcome.h).
  int ExitStatus() const { return qen::ExitStatus(outcome_); }

 private:
  SerialBackend& Backend();

  QtSurface boxes_;
  QtClock clock_;
  QtScheduler scheduler_;
  PosixSerialBackend backend_;
  std::unique_ptr<SerialTrace> trace_;
  std::unique_ptr<TracingSerialBackend> tracing_;
  RunOutcome outcome_ = RunOutcome::Unfinished;
};

}  // namespace qen::ui
