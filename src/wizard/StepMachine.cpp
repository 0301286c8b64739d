#include "wizard/StepMachine.h"

#include "services/StringTable.h"
#include "wizard/ControlIds.h"
#include "wizard/UpgradeDialog.h"

namespace qen {

StepMachine::StepMachine(UpgradeDialog& dialog, Recovery& recovery)
    : dialog_(dialog),
      recovery_(recovery),
      stages_{{
          {27, 29, 24, 32, Step::VfdRecovery1, nullptr, nullptr, 0, Chip::Vfd, ""},
          {22, 30, 24, 32, Step::VfdRecovery2, nullptr, nullptr, 0, Chip::Vfd, "Retrying"},
          {23, 31, 25, 32, Step::Start, nullptr, nullptr, 0, Chip::Vfd, "Retrying with jumper"},
          {36, 33, 20, 32, Step::AvrRecovery1, nullptr, nullptr, 0, Chip::Avr, ""},
          {37, 34, 20, 32, Step::AvrRecovery2, nullptr, nullptr, 0, Chip::Avr, "Retrying."},
          {38, 35, 20, 32, Step::Start, nullptr, nullptr, 0, Chip::Avr, "Retrying with jumper."},
      }} {}

void StepMachine::OnNext() {
  // The steps behind "Next >" come with the wizard flow.
}

void StepMachine::OnCancel() {
  OperationContext& ctx = dialog_.Context();
  DialogSurface& surface = dialog_.Surface();
  if (ctx.busy) {
    MessageBoxRequest box;
    box.text = LoadString(str::kConfirmCancel).value_or("");
    box.buttons = MbButtons::YesNo;
    box.icon = MbIcon::Stop;
    box.defaultButton = MbResult::Yes;
    if (surface.MessageBox(box) != MbResult::Yes) return;
    surface.Enable(ctl::kNext, true);
    dialog_.LogMessage("Cancel button pressed. Attempting to cancel operation.\n");
    step_ = Step::Cancelled;
    ctx.cancel = true;
    ctx.busy = false;
    if (awaitingPowerCycle_) {
      // Nothing runs that would notice the flag: show the cancelled page now.
      awaitingPowerCycle_ = false;
      OnNext();
    } else {
      surface.SetText(ctl::kCancel, "Exit");
    }
    return;
  }
  MessageBoxRequest box;
  box.text = UpgradeDialog::kExitQuestion;
  box.buttons = MbButtons::YesNo;
  box.icon = MbIcon::None;
  box.defaultButton = MbResult::Yes;
  if (surface.MessageBox(box) == MbResult::Yes) {
    dialog_.EndDialog(static_cast<int>(MbResult::Cancel));
  }
}

}  // namespace qen
