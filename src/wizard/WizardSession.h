// What the wizard's rooms share for the life of the window: the one serial
// port with the operations' context, how the window was started, the port
// and model in use with the stage table filled from that model, where the
// flow stands (the wizard's step, which "Next >" and "Test" both advance)
// and how the run went. The dialog owns it; the flows are handed it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/BackupShelf.h"
#include "firmware/ModelCatalogue.h"
#include "serial/OperationContext.h"
#include "serial/SerialPort.h"
#include "wizard/ChipStages.h"
#include "wizard/RunOutcome.h"
#include "wizard/WizardSteps.h"

namespace qen {

class WizardSession {
 public:
  // flags: the start-up flags byte (WizardFlags.h).
  WizardSession(uint8_t flags, SerialBackend& backend, Clock& clock, Reporter& report,
                OperationUi& ui);
  WizardSession(const WizardSession&) = delete;
  WizardSession& operator=(const WizardSession&) = delete;

  // --- how the window was started ---
  bool GodMode() const { return godMode_; }
  bool StatusDisplay() const { return statusDisplay_; }
  bool LoggingEnabled() const { return loggingEnabled_; }
  int32_t forcedPort = -1;             // only above 0 does it force a port
  std::vector<std::string> portNames;  // the --port names, in order

  // --- the line ---
  SerialPort port;
  OperationContext ctx;

  // --- the unit ---
  std::string portName;
  std::string modelName;
  // Makes the named model current and fills the stage table from it; false
  // (nothing changed) when the catalogue does not know the name.
  [[nodiscard]] bool SelectModel(const std::string& name);
  const ModelRecord* Model() const { return model_; }
  const StageEntry& Stage(Step step) const;
  // The first stage of each chip holds that chip's image.
  const StageEntry& ChipStage(Chip chip) const { return Stage(StageStep(chip, StageMode::Normal)); }
  // The last search found nothing: the VFD stage takes the port and model
  // from the selection group. After a successful search it never does, so
  // a port lost later cannot swap the found model for whatever the model
  // box shows.
  bool handPicked = false;
  // Where chips are backed up before they are erased; off by default.
  BackupShelf backups;

  // --- where the flow stands ---
  // The step the next press runs. Only the step machine moves it.
  Step CurrentStep() const { return step_; }
  RunOutcome outcome = RunOutcome::Unfinished;

  // The advanced panel's check boxes, as last read from the window.
  struct PanelOptions {
    bool sendUpgCommand = true;
    bool useLibrary = false;
    bool upgCmdOnly = false;
    bool softReset = false;
    bool setBsbZero = false;
  };
  PanelOptions panel;

 private:
  friend class StepMachine;
  void MoveTo(Step step) { step_ = step; }

  Step step_ = Step::Start;
  bool godMode_;
  bool statusDisplay_;
  bool loggingEnabled_;
  const ModelRecord* model_ = nullptr;
  std::vector<StageEntry> stages_;  // one per stage row
};

}  // namespace qen
