// The recovery decisions of the flow: the recovery-choice gate in front of
// VFD recovery mode 1, and the check before the AVR chip is programmed that
// the chip answering is not the VFD chip still in its bootloader.
#pragma once

namespace qen {

class UpgradeDialog;

class Recovery {
 public:
  explicit Recovery(UpgradeDialog& dialog) : dialog_(dialog) {}

  // The power-cycle check has passed (no further checks until the next
  // start), or a "did not come out of standby" answer is pending.
  bool powerCycleChecked = false;
  // VFD recovery mode 1 runs without asking again; lasts for the life of
  // the dialog, also across "Re-start".
  bool recoveryChoiceMade = false;

 private:
  UpgradeDialog& dialog_;
};

}  // namespace qen
