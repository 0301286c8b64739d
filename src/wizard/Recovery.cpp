#include "wizard/Recovery.h"

#include "isp/BootloaderRecords.h"
#include "isp/ChipIdentification.h"
#include "isp/FlashProgramming.h"
#include "services/StringTable.h"

namespace qen {

Step Recovery::RecoveryChoiceGate() {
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

bool Recovery::HoldsVfdImage(const uint8_t* vfdImage, uint32_t vfdSize) {
  OperationContext& ctx = session_.ctx;
  // Some chips show nothing of their flash until they know their clock,
  // which identification tells them.
  if (!ChipIdentification(ctx).DetectMicro()) return true;
  return FlashProgramming(ctx).CompareStart({vfdImage, vfdSize}, kIdentityRows) !=
         FlashProgramming::StartMatch::Differs;
}

bool Recovery::CheckPowerCycled(const uint8_t* vfdImage, uint32_t vfdSize, bool vfdVerified) {
  if (powerCycleChecked) return true;
  powerCycleChecked = true;
  const std::optional<uint8_t> status =
      BootloaderRecords(session_.ctx).GetBootLoaderValue(kReadBootStatus);
  const bool read = status.has_value();
  const uint8_t bootStatus = status.value_or(0);
  // A 0 is what the VFD chip holds once its programming completed: it
  // answered instead of the AVR chip. When the value cannot be read we
  // cannot tell which chip answered either, and programming the AVR image
  // into the front-panel chip is the one thing to avoid, so that counts as
  // not cycled too.
  if (read && bootStatus != 0) return true;
  // A 0 also stays on an AVR chip whose upgrade never marked it (or whose
  // marks its chip kind does not keep) when it is held in its bootloader:
  // it does not hold the VFD image that the VFD chip has just been given.
  // Without this the AVR chip would be sent away to a power cycle for ever.
  // Only once the VFD chip was verified in this run does that tell the
  // chips apart: before, a VFD chip held by J2 over older firmware does not
  // hold the new image either, and must not be given the AVR image.
  if (read && vfdVerified && vfdImage != nullptr && !HoldsVfdImage(vfdImage, vfdSize)) {
    view_.LogMessage("The chip that answered does not hold the VFD image: it is the AVR chip.\n");
    return true;
  }
  if (!read) view_.LogMessage("Unable to get boot status byte.\n");
  view_.LogMessage("Warning: User may not have cycled power in-between VFD and AVR programming.\n");
  view_.Alert(LoadString(str::kNotCycled).value_or(""));
  powerCycleChecked = false;
  return false;
}

}  // namespace qen
