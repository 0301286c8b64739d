// The program's front end: Qt message boxes before the window exists, and
// the wizard window run modally on Qt's event loop (the runner builds the
// dialog, with the machine's serial ports).
#pragma once

#include <functional>
#include <memory>

#include "platform/qt/QtClock.h"
#include "platform/qt/QtScheduler.h"
#include "ui/QtSurface.h"
#include "wizard/Templates.h"
#include "wizard/UpgradeDialog.h"
#include "wizard/WizardRunner.h"

namespace qen::ui {

class WizardWindow;

class QtFrontEnd : public WizardRunner {
 public:
  QtFrontEnd() { boxes_.SetCaption(kAppName); }

  DialogSurface& Boxes() override { return boxes_; }

  // Called with the window and the dialog before the run (tests script
  // the message boxes and press buttons from here).
  std::function<void(WizardWindow&, UpgradeDialog&)> beforeRun;

  // Whether the toolkit has a display to open windows on (a platform set
  // by QT_QPA_PLATFORM counts): without one it would abort.
  static bool DisplayAvailable();

 private:
  class WindowRun;

  SystemSerialClock& LoopClock() override { return clock_; }
  Scheduler& LoopScheduler() override { return scheduler_; }
  std::unique_ptr<Window> OpenWindow() override;

  QtSurface boxes_;
  QtClock clock_;
  QtScheduler scheduler_;
};

}  // namespace qen::ui
