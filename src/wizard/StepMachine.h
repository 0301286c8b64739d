// The step machine behind "Next >": each press runs the current wizard
// step, which either waits for the next press or moves on at once. The six
// programming stages run from one table.
#pragma once

#include <array>

#include "wizard/WizardSteps.h"

namespace qen {

class UpgradeDialog;
class Recovery;

class StepMachine {
 public:
  StepMachine(UpgradeDialog& dialog, Recovery& recovery);

  // "Next >".
  void OnNext();
  // The Exit/Cancel button, Escape and the close box: confirms and cancels
  // what runs, or confirms and closes the window.
  void OnCancel();

  // Back to the start page on the next press ("-> Adv" leaves the wizard).
  void Restart() { step_ = Step::Start; }

  Step CurrentStep() const { return step_; }
  bool AwaitingPowerCycle() const { return awaitingPowerCycle_; }
  const std::array<StageEntry, 6>& Stages() const { return stages_; }

 private:
  UpgradeDialog& dialog_;
  Recovery& recovery_;
  std::array<StageEntry, 6> stages_;
  Step step_ = Step::Start;
  // The wizard waits for the user after asking for a power cycle; a
  // confirmed Cancel then shows the cancelled page at once.
  bool awaitingPowerCycle_ = false;
};

}  // namespace qen
