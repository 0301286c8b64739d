/*
 * Fills the recovery question's controls and answers its OK and Cancel: mode1 picks the text set,
 * choice round-trips through the radio pair, and each handler's return tells the front end whether
 * the question may close.
 */
#include "wizard/RecoveryChoiceDialog.h"

#include "services/StringTable.h"
#include "wizard/ControlIds.h"

namespace qen {

void RecoveryChoiceDialog::OnInitDialog() {
  surface_.SetText(ctl::kRecoveryText, mode1 ? kMode1Text : kText);
  surface_.SetText(ctl::kRecoveryChoice1, mode1 ? kMode1Choice1 : kChoice1);
  surface_.SetText(ctl::kRecoveryChoice2, mode1 ? kMode1Choice2 : kChoice2);
  surface_.SetChecked(ctl::kRecoveryChoice1, choice == 0);
  surface_.SetChecked(ctl::kRecoveryChoice2, choice == 1);
}

bool RecoveryChoiceDialog::OnOk() {
  if (surface_.IsChecked(ctl::kRecoveryChoice1)) {
    choice = 0;
  } else if (surface_.IsChecked(ctl::kRecoveryChoice2)) {
    choice = 1;
  } else {
    choice = -1;
  }
  // With neither radio checked, choice is left at -1 and OK returns false after the information
  // box, so the question stays open.
  if (choice < 0) {
    MessageBoxRequest box;
    box.text = LoadString(str::kMakeAChoice).value_or("");
    box.buttons = MbButtons::Ok;
    box.icon = MbIcon::Information;
    surface_.MessageBox(box);
    return false;
  }
  return true;
}

bool RecoveryChoiceDialog::OnCancel() {
  MessageBoxRequest box;
  box.text = LoadString(str::kConfirmCancel).value_or("");
  box.buttons = MbButtons::YesNo;
  box.icon = MbIcon::Stop;
  box.defaultButton = MbResult::Yes;
  // Yes is the default button, so Enter confirms the cancel.
  return surface_.MessageBox(box) == MbResult::Yes;
}

}  // namespace qen
