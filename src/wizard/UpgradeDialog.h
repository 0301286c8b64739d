// The wizard window's behaviour, apart from any toolkit: it drives its
// controls only through the DialogSurface, by template id, waits through
// the Clock and takes its timers and posted calls from the Scheduler. A
// front end builds the window (or a test an in-memory surface), hands every
// button press to OnCommand and runs it modally until EndDialog.
//
// The dialog owns the window's life and everything the rooms share: the
// session (port, context, model, stage table, step, outcome) and the view
// (what the flows show and ask). The flow behind "Next >" (StepMachine),
// the recovery decisions (RecoveryGate), the advanced panel (AdvancedPanel)
// and the older flow behind "Test" (TestButtonFlow) are handed those two, and
// the rooms both flows share: what the run remembers (RunMemory), the
// pieces of a stage (StageRunner) and the unit's line (UnitConnection).
// None of them calls back up into the dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/DialogSurface.h"
#include "platform/Scheduler.h"
#include "serial/SerialPort.h"
#include "services/StatusLog.h"
#include "services/UpgradeLog.h"
#include "wizard/AdvancedPanel.h"
#include "wizard/BlinkingLabel.h"
#include "wizard/Pages.h"
#include "wizard/RecoveryGate.h"
#include "wizard/StepMachine.h"
#include "wizard/TestButtonFlow.h"
#include "wizard/WindowOperationUi.h"
#include "wizard/WizardSession.h"
#include "wizard/WizardView.h"

namespace qen {

class UpgradeDialog {
 public:
  // Text of the blinking power-cycle prompt.
  static constexpr const char* kPowerPrompt =
      "PLEASE TURN POWER OFF AND ON BEFORE CLICKING \"NEXT\" BUTTON";
  static constexpr const char* kExitQuestion = StepMachine::kExitQuestion;

  // flags: the start-up flags byte (WizardFlags.h).
  UpgradeDialog(uint8_t flags, DialogSurface& surface, Clock& clock, Scheduler& scheduler,
                SerialBackend& backend);
  ~UpgradeDialog();
  UpgradeDialog(const UpgradeDialog&) = delete;
  UpgradeDialog& operator=(const UpgradeDialog&) = delete;

  // Set by the application after construction, before the run.
  void SetForcedPort(int32_t port) { session_.forcedPort = port; }
  void SetPortNames(std::vector<std::string> names) { session_.portNames = std::move(names); }
  // Where the journals of units are kept (empty: in memory only, as tests
  // without a folder of their own run).
  void SetJournalFolder(const std::string& folder) { memory_.UseJournalFolder(folder); }
  const UnitJournal& Journal() const { return memory_.Journal(); }
  // Where each chip's firmware is backed up before it is erased (empty, as
  // by default: no backup, and no read before the erase).
  void SetBackupFolder(const std::string& folder) { session_.backups = BackupShelf(folder); }
  void SetUpgradeLog(UpgradeLog* log) { status_.SetLog(log, session_.LoggingEnabled()); }

  // --- the window's life ---
  // Fills and arranges the controls once they exist; outside god mode it
  // posts the start of the wizard, which runs once the window is up.
  bool OnInitDialog();
  // Members to controls (false) or controls to members (true).
  void UpdateData(bool saveAndValidate) { advanced_.UpdateData(saveAndValidate); }
  // The posted start: half a second for the window to settle, then the
  // first step as if "Next >" had been pressed.
  void OnStartWizard() { steps_.OnStartWizard(); }
  // Called by the front end with the result when the window is to close;
  // onEnd lets the front end end its modal loop.
  void EndDialog(int result);
  bool IsEnded() const { return ended_; }
  int Result() const { return result_; }
  std::function<void(int)> onEnd;
  // Something went wrong outside the flow (the front end caught an
  // exception): whatever runs stops at its next cancel check.
  void StopOperations() { session_.ctx.cancel = true; }

  // --- buttons ---
  // Every press of a button, by control id; Escape and the close box come
  // as the Exit/Cancel button (ctl::kCancel). Ids without a handler are
  // ignored.
  void OnCommand(int id);
  void OnNext() { steps_.OnNext(); }
  void OnAdvanced() {
    steps_.MoveTo(Step::Start);
    advanced_.OnAdvanced();
  }
  void OnCancel() { steps_.OnCancel(); }

  // --- state ---
  bool GodMode() const { return session_.GodMode(); }
  bool StatusDisplay() const { return session_.StatusDisplay(); }
  bool LoggingEnabled() const { return session_.LoggingEnabled(); }
  const std::string& PortName() const { return session_.portName; }
  const std::string& ModelName() const { return session_.modelName; }
  int WizardStep() const { return static_cast<int>(session_.CurrentStep()); }
  bool AwaitingPowerCycle() const { return steps_.AwaitingPowerCycle(); }
  // How the run went, for the exit status.
  RunOutcome Outcome() const { return session_.outcome; }
  WizardSession& Session() { return session_; }
  WizardView& View() { return view_; }
  OperationContext& Context() { return session_.ctx; }
  SerialPort& Port() { return session_.port; }
  StatusLog& Status() { return status_; }
  DialogSurface& Surface() { return surface_; }
  RecoveryGate& RecoveryState() { return recovery_; }
  AdvancedPanel& Advanced() { return advanced_; }

 private:
  DialogSurface& surface_;
  Scheduler& scheduler_;
  BlinkingLabel prompt_;
  StatusLog status_;
  WindowOperationUi ui_;
  WizardSession session_;
  WizardView view_;
  Pages pages_;
  RecoveryGate recovery_;
  RunMemory memory_;
  StageRunner runner_;
  UnitConnection connection_;
  StepMachine steps_;
  AdvancedPanel advanced_;
  TestButtonFlow test_;

  Scheduler::Id startMessage_ = 0;
  bool ended_ = false;
  int result_ = 0;
};

}  // namespace qen
