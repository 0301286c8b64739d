#include "wizard/WizardRunner.h"

#include "wizard/UpgradeDialog.h"

namespace qen {

WizardRunner::~WizardRunner() = default;

bool WizardRunner::StartTrace(const std::string& path) {
  auto trace = std::make_unique<SerialTrace>(path, LoopClock());
  if (!trace->IsOpen()) return false;
  trace_ = std::move(trace);
  Backend();  // the system's backend, which the trace wraps
  tracing_ = std::make_unique<TracingSerialBackend>(*system_, *trace_);
  return true;
}

SerialBackend& WizardRunner::Backend() {
  if (!system_) system_ = std::make_unique<SystemSerialBackend>(LoopClock());
  if (tracing_) return *tracing_;
  return *system_;
}

void WizardRunner::Fail(std::exception_ptr failure) {
  if (!failure_) failure_ = failure;
  if (dialog_) dialog_->StopOperations();
}

int WizardRunner::RunDialog(const DialogSettings& settings) {
  const std::unique_ptr<Window> window = OpenWindow();
  UpgradeDialog dialog(settings.flags, window->Surface(), LoopClock(), LoopScheduler(), Backend());
  dialog.SetForcedPort(settings.forcedPort);
  dialog.SetPortNames(settings.portNames);
  dialog.SetUpgradeLog(settings.log);
  dialog.SetJournalFolder(settings.journalFolder);
  dialog.SetBackupFolder(settings.backupFolder);
  dialog.Context().shortRecords = settings.shortRecords;
  // The pane's first line says where the log is: it is not always in the
  // working directory (started from a desktop menu, the program cannot
  // write its folder, and the log goes to the user's state folder).
  if (settings.log) dialog.Status().SetHeading("Upgrade log: " + settings.log->FullPath());

  struct During {
    WizardRunner& r;
    During(WizardRunner& runner, UpgradeDialog& d) : r(runner) {
      r.dialog_ = &d;
      r.failure_ = nullptr;
    }
    ~During() { r.dialog_ = nullptr; }
  } during(*this, dialog);

  const int result = window->Run(dialog);
  outcome_ = dialog.Outcome();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return result;
}

}  // namespace qen
