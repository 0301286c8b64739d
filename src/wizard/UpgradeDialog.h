// The wizard window's behaviour, apart from any toolkit: it drives its
// controls only through the DialogSurface, by template id, waits through
// the Clock and takes its timers and posted calls from the Scheduler. A
// front end builds the window (or a test an in-memory surface), hands every
// button press to OnCommand and runs it modally until EndDialog.
//
// The dialog owns the port, the status pane, what the operations share and
// the window's life; the flow behind "Next >" (StepMachine), the recovery
// decisions (Recovery), the advanced panel (AdvancedPanel) and the older
// flow behind "Test" (TestFlow) are rooms of their own that work on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/DialogSurface.h"
#include "platform/Scheduler.h"
#include "serial/OperationContext.h"
#include "serial/SerialPort.h"
#include "services/StatusLog.h"
#include "services/UpgradeLog.h"
#include "wizard/AdvancedPanel.h"
#include "wizard/BlinkingLabel.h"
#include "wizard/Recovery.h"
#include "wizard/StepMachine.h"
#include "wizard/TestFlow.h"
#include "wizard/WindowOperationUi.h"

namespace qen {

class UpgradeDialog {
 public:
  // Text of the blinking power-cycle prompt.
  static constexpr const char* kPowerPrompt =
      "PLEASE TURN POWER OFF AND ON BEFORE CLICKING \"NEXT\" BUTTON";
  static constexpr const char* kExitQuestion = "Are you sure you want to exit?";

  // flags: the start-up flags byte (WizardFlags.h).
  UpgradeDialog(uint8_t flags, DialogSurface& surface, Clock& clock, Scheduler& scheduler,
                SerialBackend& backend);
  ~UpgradeDialog();
  UpgradeDialog(const UpgradeDialog&) = delete;
  UpgradeDialog& operator=(const UpgradeDialog&) = delete;

  // Set by the application after construction, before the run.
  void SetForcedPort(int32_t port) { forcedPort_ = port; }
  void SetPortNames(std::vector<std::string> names) { portNames_ = std::move(names); }
  void SetUpgradeLog(UpgradeLog* log) { status_.SetLog(log, loggingEnabled_); }

  // --- the window's life ---
  // Fills and arranges the controls once they exist; outside god mode it
  // posts the start of the wizard, which runs once the window is up.
  bool OnInitDialog();
  // Members to controls (false) or controls to members (true).
  void UpdateData(bool saveAndValidate);
  // The posted start: half a second for the window to settle, then the
  // first step as if "Next >" had been pressed.
  int OnStartWizard();
  // Called by the front end with the result when the window is to close;
  // onEnd lets the front end end its modal loop.
  void EndDialog(int result);
  bool IsEnded() const { return ended_; }
  int Result() const { return result_; }
  std::function<void(int)> onEnd;
  // Something went wrong outside the flow (the front end caught an
  // exception): whatever runs stops at its next cancel check.
  void StopOperations() { ctx_.cancel = true; }

  // --- buttons ---
  // Every press of a button, by control id; Escape and the close box come
  // as the Exit/Cancel button (ctl::kCancel). Ids without a handler are
  // ignored.
  void OnCommand(int id);
  void OnNext() { steps_.OnNext(); }
  void OnAdvanced() { advanced_.OnAdvanced(); }
  void OnCancel() { steps_.OnCancel(); }

  // The ports to search, made afresh (the --port names, or the machine's
  // ports as they are now), which the port combo then lists. On Windows
  // the combo keeps the template's COM1 to COM9.
  std::vector<std::string> RefreshPortList();

  // --- control states around long operations and groups of controls ---
  void BeginBusy();
  void EndBusy(bool showPowerPrompt, bool enableNext);
  void ShowSelectionControls(bool show);
  void ShowControls(const int* ids, int count);
  void HideControls(const int* ids, int count);

  // --- the instruction box ---
  void SetInstruction(int id);
  void AppendInstruction(int id);
  void SetInstructionText(const std::string& text);
  void AppendInstructionText(const std::string& text);

  // --- reporting ---
  void LogMessage(const std::string& text) { status_.LogMessage(text); }
  void ShowStatus(const std::string& text) { status_.ShowStatus(text); }
  void ClearStatus() { status_.ClearStatus(); }

  // --- state ---
  bool GodMode() const { return godMode_; }
  bool StatusDisplay() const { return statusDisplay_; }
  bool LoggingEnabled() const { return loggingEnabled_; }
  int32_t ForcedPort() const { return forcedPort_; }
  const std::vector<std::string>& PortNames() const { return portNames_; }
  const std::string& PortName() const { return portName_; }
  const std::string& ModelName() const { return modelName_; }
  void SetPortName(const std::string& name) { portName_ = name; }
  void SetModelName(const std::string& name) { modelName_ = name; }
  int WizardStep() const { return static_cast<int>(steps_.CurrentStep()); }
  bool AwaitingPowerCycle() const { return steps_.AwaitingPowerCycle(); }
  OperationContext& Context() { return ctx_; }
  SerialPort& Port() { return port_; }
  StatusLog& Status() { return status_; }
  BlinkingLabel& Prompt() { return prompt_; }
  DialogSurface& Surface() { return surface_; }
  Scheduler& Events() { return scheduler_; }
  StepMachine& Steps() { return steps_; }
  Recovery& RecoveryState() { return recovery_; }
  AdvancedPanel& Advanced() { return advanced_; }
  TestFlow& Test() { return test_; }

  // Check boxes of the advanced panel, as UpdateData last read them.
  struct Options {
    bool sendUpgCommand = true;
    bool useLibrary = false;
    bool upgCmdOnly = false;
    bool softReset = false;
    bool setBsbZero = false;
  };
  const Options& PanelOptions() const { return options_; }

 private:
  void ShowInstructionLoadFailure(const std::string& text);

  DialogSurface& surface_;
  Scheduler& scheduler_;

  // Exchanged with controls by UpdateData.
  std::string portName_;
  std::string modelName_;
  Options options_;

  bool godMode_;
  bool statusDisplay_;
  bool loggingEnabled_;
  int32_t forcedPort_ = -1;  // only above 0 does it force a port
  std::vector<std::string> portNames_;

  BlinkingLabel prompt_;

  // The one serial port, the reporting, and what the protocol operations
  // share (cancel and busy flags, chip type).
  SerialPort port_;
  StatusLog status_;
  WindowOperationUi ui_;
  OperationContext ctx_;

  Recovery recovery_;
  StepMachine steps_;
  AdvancedPanel advanced_;
  TestFlow test_;

  Scheduler::Id startMessage_ = 0;
  bool ended_ = false;
  int result_ = 0;
};

}  // namespace qen
