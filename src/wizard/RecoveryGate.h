// The recovery decisions of the flow: the recovery-choice gate in front of
// VFD recovery mode 1, and what the user is told when the VFD chip answered
// the AVR stage because the power was not cycled.
#pragma once

#include "wizard/WizardSteps.h"
#include "wizard/WizardView.h"

namespace qen {

class RecoveryGate {
 public:
  explicit RecoveryGate(WizardView& view) : view_(view) {}

  // The gate in front of VFD recovery mode 1: asks how the unit behaved
  // after a power cycle, unless the answer is already known. Returns the
  // step that follows at once when it handled the press (CheckCable,
  // PowerCycleRecovery or Cancelled), or VfdRecovery1 when recovery mode 1
  // is to run now.
  Step RecoveryChoiceGate();

  // The VFD chip, programmed and still in its bootloader, answered the AVR
  // stage: the power was not cycled between the chips (message 47).
  void WarnNotCycled();

  // A new run of the wizard (the start page): the check runs again.
  void Restart() {
    powerCycleChecked = false;
    answerPending = false;
    cablePrompts = 0;
  }
  // A chip synchronised: the cable prompts so far have done their work.
  void Synchronised() { cablePrompts = 0; }

  // The older flow's power-cycle check has passed: no further checks until
  // the next start.
  bool powerCycleChecked = false;
  // The user said the unit did not come out of standby and was asked to
  // cycle the power: the next visit of the gate runs recovery mode 1. Kept
  // apart from the check above, which a passed AVR check sets and which
  // must not count as this answer when the flow comes back to the VFD chip.
  bool answerPending = false;
  // Cable prompts shown for the same failure: the unit comes out of
  // standby, yet its firmware never hands a chip over. After two the gate
  // offers the jumper route instead of a third.
  int cablePrompts = 0;
  // VFD recovery mode 1 runs without asking again; lasts for the life of
  // the dialog, also across "Re-start".
  bool recoveryChoiceMade = false;

 private:
  WizardView& view_;
};

}  // namespace qen
