// Qt widgets in tests: one application object for the whole program (the
// offscreen platform), and the wizard window bound to its logic on virtual
// time, so that ticks and posted calls come when the test says.
#pragma once

#include <QApplication>
#include <memory>

#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualScheduler.h"
#include "ui/WizardWindow.h"
#include "wizard/UpgradeDialog.h"

namespace qen::test {

// The application object of the test program, made on first use and
// deleted after the last test (QtEnvironment.cpp).
QApplication* QtApp();

// Message boxes answer from a script here and are all recorded; a box
// without a scripted answer fails the test instead of blocking.
struct BoxScript {
  std::vector<MessageBoxRequest> shown;
  std::deque<MbResult> answers;
  int unscripted = 0;
  std::function<MbResult(const MessageBoxRequest&)> Handler() {
    return [this](const MessageBoxRequest& r) {
      shown.push_back(r);
      if (answers.empty()) {
        ++unscripted;
        ADD_FAILURE() << "unscripted message box: " << r.text;
        return r.defaultButton;
      }
      MbResult a = answers.front();
      answers.pop_front();
      return a;
    };
  }
};

struct WindowRig {
  QApplication* app = QtApp();  // before any widget
  VirtualClock clock;
  VirtualScheduler scheduler{clock};
  SimSerialBackend backend;
  ui::WizardWindow window;
  BoxScript boxes;
  std::unique_ptr<UpgradeDialog> dialog;
  // The scan list the dialog is given (so no test depends on this
  // machine's serial ports).
  std::vector<std::string> ports = {"/dev/ttyUSB0", "/dev/ttyS0"};

  UpgradeDialog& Start(uint8_t flags) {
    dialog = std::make_unique<UpgradeDialog>(flags, window.Surface(), clock, scheduler, backend);
    dialog->SetPortNames(ports);
    window.Surface().onMessageBox = boxes.Handler();
    window.Bind(*dialog, [](std::exception_ptr e) { std::rethrow_exception(e); });
    dialog->OnInitDialog();
    return *dialog;
  }
};

}  // namespace qen::test
