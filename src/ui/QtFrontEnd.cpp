#include "ui/QtFrontEnd.h"

#include <cstdlib>

#include "ui/WizardWindow.h"
#include "wizard/ControlIds.h"
#include "wizard/UpgradeDialog.h"

namespace qen::ui {

bool QtFrontEnd::DisplayAvailable() {
#if defined(__APPLE__) || defined(_WIN32)
  return true;
#else
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
#endif
}

bool QtFrontEnd::StartTrace(const std::string& path) {
  auto trace = std::make_unique<SerialTrace>(path, clock_);
  if (!trace->IsOpen()) return false;
  trace_ = std::move(trace);
  tracing_ = std::make_unique<TracingSerialBackend>(backend_, *trace_);
  return true;
}

SerialBackend& QtFrontEnd::Backend() {
  if (tracing_) return *tracing_;
  return backend_;
}

int QtFrontEnd::RunDialog(const DialogSettings& settings) {
  WizardWindow window;
  UpgradeDialog dialog(settings.flags, window.Surface(), clock_, scheduler_, Backend());
  dialog.SetForcedPort(settings.forcedPort);
  dialog.SetPortNames(settings.portNames);
  dialog.SetUpgradeLog(settings.log);
  // The pane's first line says where the log is: it is not always in the
  // working directory.
  if (settings.log) dialog.Status().SetHeading("Upgrade log: " + settings.log->FullPath());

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
  outcome_ = dialog.Outcome();
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace qen::ui
