#include "wizard/RecoveryGate.h"

#include "services/StringTable.h"

namespace qen {

Step RecoveryGate::RecoveryChoiceGate() {
  if (answerPending) {
    // The user said the unit did not come out of standby and has since
    // cycled the power as asked: recovery mode 1 runs now, and from now on
    // without asking.
    answerPending = false;
    recoveryChoiceMade = true;
    return Step::VfdRecovery1;
  }
  if (recoveryChoiceMade) return Step::VfdRecovery1;

  const RecoveryAnswer answer = view_.AskRecoveryChoice(true);
  if (answer.result != MbResult::Ok) return Step::Cancelled;
  if (answer.choice == 0) {
    view_.LogMessage("In VFD recovery mode 1, user says that unit came out of standby.\n");
    if (++cablePrompts > 2) {
      view_.LogMessage(
          "The cable prompt did not help twice: offering recovery mode 2 with a jumper.\n");
      cablePrompts = 0;
      return Step::JumperRoute;
    }
    return Step::CheckCable;
  }
  view_.LogMessage("In VFD recovery mode 1, user says that unit did not come out of standby.\n");
  answerPending = true;
  return Step::PowerCycleRecovery;
}

void RecoveryGate::WarnNotCycled() {
  view_.LogMessage("Warning: User may not have cycled power in-between VFD and AVR programming.\n");
  view_.Alert(LoadString(str::kNotCycled).value_or(""));
}

}  // namespace qen
