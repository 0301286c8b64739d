#include "ui/QtFrontEnd.h"

#include "ui/WizardWindow.h"
#include "wizard/UpgradeDialog.h"

namespace qen::ui {

int QtFrontEnd::RunDialog(const DialogSettings& settings) {
  WizardWindow window;
  UpgradeDialog dialog(settings.flags, window.Surface(), clock_, scheduler_, backend_);
  dialog.SetForcedPort(settings.forcedPort);
  dialog.SetPortNames(settings.portNames);
  dialog.SetUpgradeLog(settings.log);

  std::exception_ptr failure;
  auto trap = [&](std::exception_ptr e) {
    if (!failure) failure = e;
    // Whatever runs further out stops at its next check, and the window's
    // loop ends as soon as control is back in it.
    dialog.StopOperations();
    window.done(0);
  };
  scheduler_.onException = trap;
  window.Bind(dialog, trap);
  if (beforeRun) beforeRun(window, dialog);

  int result = 0;
  try {
    dialog.OnInitDialog();
    result = window.exec();
  } catch (...) {
    scheduler_.onException = nullptr;
    throw;
  }
  scheduler_.onException = nullptr;
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace qen::ui
