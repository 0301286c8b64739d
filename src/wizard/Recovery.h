// The recovery decisions of the flow: the recovery-choice gate in front of
// VFD recovery mode 1, and the check before the AVR chip is programmed that
// the chip answering is not the VFD chip still in its bootloader.
#pragma once

#include <cstdint>

#include "wizard/WizardSession.h"
#include "wizard/WizardView.h"

namespace qen {

class Recovery {
 public:
  Recovery(WizardSession& session, WizardView& view) : session_(session), view_(view) {}

  // The gate in front of VFD recovery mode 1: asks how the unit behaved
  // after a power cycle, unless the answer is already known. Returns the
  // step that follows at once when it handled the press (CheckCable,
  // PowerCycleRecovery or Cancelled), or VfdRecovery1 when recovery mode 1
  // is to run now.
  Step RecoveryChoiceGate();

  // Before the AVR chip is programmed: true when the chip that answered is
  // not the VFD chip left in its bootloader, false (after message 47) when
  // the power was not cycled, or when we cannot tell. Given the model's VFD
  // image and that the VFD chip was verified holding it since the start
  // page (vfdVerified), a chip with boot status 0 that does not hold it
  // passes too: it cannot be that VFD chip.
  bool CheckPowerCycled(const uint8_t* vfdImage = nullptr, uint32_t vfdSize = 0,
                        bool vfdVerified = false);

  // A new run of the wizard (the start page): the check runs again.
  void Restart() {
    powerCycleChecked = false;
    answerPending = false;
    cablePrompts = 0;
  }
  // A chip synchronised: the cable prompts so far have done their work.
  void Synchronised() { cablePrompts = 0; }

  // The power-cycle check has passed: no further checks until the next
  // start.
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
  bool HoldsVfdImage(const uint8_t* vfdImage, uint32_t vfdSize);

  WizardSession& session_;
  WizardView& view_;
};

}  // namespace qen
