#include "wizard/StepMachine.h"

#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "isp/ChipUpgrade.h"
#include "platform/Format.h"
#include "serial/UnitDiscovery.h"
#include "services/StringTable.h"
#include "wizard/ControlIds.h"
#include "wizard/Recovery.h"
#include "wizard/StandInGuard.h"
#include "wizard/UpgradeDialog.h"
#include "wizard/WizardControls.h"

namespace qen {
namespace {

// Instruction texts of the stages and prompts (string-table ids).
constexpr int kFailureText = 32;

bool IsVfdStep(Step step) {
  return step == Step::Vfd || step == Step::VfdRecovery1 || step == Step::VfdRecovery2;
}

}  // namespace

StepMachine::StepMachine(UpgradeDialog& dialog, Recovery& recovery)
    : dialog_(dialog),
      recovery_(recovery),
      stages_{{
          {27, 29, 24, kFailureText, Step::VfdRecovery1, nullptr, nullptr, 0, Chip::Vfd, ""},
          {22, 30, 24, kFailureText, Step::VfdRecovery2, nullptr, nullptr, 0, Chip::Vfd,
           "Retrying"},
          {23, 31, 25, kFailureText, Step::Start, nullptr, nullptr, 0, Chip::Vfd,
           "Retrying with jumper"},
          {36, 33, 20, kFailureText, Step::AvrRecovery1, nullptr, nullptr, 0, Chip::Avr, ""},
          {37, 34, 20, kFailureText, Step::AvrRecovery2, nullptr, nullptr, 0, Chip::Avr,
           "Retrying."},
          {38, 35, 20, kFailureText, Step::Start, nullptr, nullptr, 0, Chip::Avr,
           "Retrying with jumper."},
      }} {}

int StepMachine::SelectModel(const std::string& name) {
  const ModelRecord* record = FindModel(name.c_str());
  if (record == nullptr) return 0;
  model_ = record;
  for (int row = 0; row < 6; ++row) {
    StageEntry& stage = stages_[row];
    const uint8_t chip = static_cast<uint8_t>(stage.chip);
    const FirmwareImage image = record->Image(chip);
    stage.image = image.data;
    stage.imageSize = image.size;
    // The VFD recovery modes talk to a bootloader that already runs: no
    // command. The AVR chip is always handed over by the running firmware.
    stage.unitCommand = (row == 1 || row == 2) ? nullptr : record->Command(chip);
  }
  return 1;
}

void StepMachine::SetOverall(int position) {
  dialog_.Surface().SetProgress(ctl::kOverallProgress, position);
}

void StepMachine::OnNext() {
  ++running_;
  hopped_ = false;
  for (bool goOn = true; goOn;) {
    switch (step_) {
      case Step::Start:
        goOn = StartPage();
        break;
      case Step::Search:
        goOn = Search();
        break;
      case Step::Vfd:
        goOn = VfdStage();
        break;
      case Step::VfdRecovery1:
      case Step::VfdRecovery2:
      case Step::Avr:
      case Step::AvrRecovery1:
      case Step::AvrRecovery2:
        goOn = RunStage(step_) == kStepChanged;
        break;
      case Step::Finished:
        goOn = Finished();
        break;
      case Step::Cancelled:
        goOn = Cancelled();
        break;
      case Step::PowerCycleBeforeAvr:
        goOn = Prompt(str::kPowerCyclePrompt, Step::Avr, 50);
        break;
      case Step::CheckCable:
        goOn = Prompt(str::kCheckCable, Step::Vfd, 0);
        break;
      case Step::PowerCycleRecovery:
        goOn = Prompt(str::kPowerCyclePrompt, Step::VfdRecovery1, 0);
        break;
    }
  }
  --running_;
}

bool StepMachine::StartPage() {
  DialogSurface& surface = dialog_.Surface();
  OperationContext& ctx = dialog_.Context();
  dialog_.HideControls(kAdvancedControls.data(), static_cast<int>(kAdvancedControls.size()));
  surface.Show(ctl::kInstructions, true);
  surface.SetText(ctl::kNext, "Next >");
  surface.Show(ctl::kPortCombo, false);
  surface.Show(ctl::kSelectPortLabel, false);
  dialog_.BeginBusy();
  surface.Enable(ctl::kNext, true);
  SetOverall(0);
  ctx.cancel = false;
  ctx.busy = false;
  surface.SetText(ctl::kCancel, "Exit");
  dialog_.ClearStatus();
  recovery_.Restart();
  vfdProgrammed_ = false;
  wrongChip_ = 0;
  ctx.port.Close();
  portLost_ = false;
  dialog_.SetInstructionText("");
  dialog_.AppendInstruction(str::kStartPage);
  step_ = Step::Search;
  dialog_.LogMessage("********************** Wizard mode started **********************\n");
  return false;
}

bool StepMachine::Search() {
  DialogSurface& surface = dialog_.Surface();
  OperationContext& ctx = dialog_.Context();
  surface.Show(ctl::kOverallProgress, true);
  dialog_.ShowSelectionControls(false);
  dialog_.BeginBusy();
  SetOverall(0);
  ctx.busy = true;
  ctx.cancel = false;
  dialog_.SetInstruction(str::kSearching);

  // The scan list is made afresh for each search, so an adapter plugged in
  // since the last one is found.
  UnitDiscovery discovery(ctx, dialog_.RefreshPortList(),
                          [this](const std::string& name) { return SelectModel(name); });
  discovery.forcedPort = dialog_.ForcedPort();
  surface.Enable(ctl::kCancel, false);
  const bool found = discovery.FindUnit();
  surface.Enable(ctl::kCancel, true);

  handPicked_ = !found;
  step_ = Step::Vfd;
  if (found) {
    ShowFoundUnit(discovery);
    return true;
  }
  ShowNotFound(
      "Can't Find any valid units...\r\nPlease select serial port that unit is on.\r\n\r\n",
      "Cancelled looking for units...\r\nPlease select serial port that the unit is on.\r\n"
      "\r\n");
  awaitingPowerCycle_ = true;
  return false;
}

void StepMachine::ShowFoundUnit(const UnitDiscovery& discovery) {
  dialog_.SetPortName(discovery.portName);
  dialog_.SetModelName(discovery.modelName);
  dialog_.ClearStatus();
  dialog_.Surface().Enable(ctl::kNext, false);
  dialog_.SetInstructionText(Format("Found a QEN Electronics %s unit connected to %s.\r\n\r\n",
                                    discovery.modelName.c_str(), discovery.portName.c_str()));
  dialog_.Context().WaitPumping(1500);
}

void StepMachine::ShowNotFound(const char* notFound, const char* cancelled) {
  DialogSurface& surface = dialog_.Surface();
  OperationContext& ctx = dialog_.Context();
  std::string text;
  if (!ctx.cancel) {
    dialog_.LogMessage("Could not find a supported unit.\n");
    text = notFound;
  } else {
    ctx.cancel = false;
    text = cancelled;
  }
  text += "Currently supported units are ";
  const auto& names = ModelList();
  for (size_t i = 0; i < names.size(); ++i) {
    text += names[i];
    text += i + 1 < names.size() ? ", " : ".\r\n";
  }
  text += "\r\nPlease cycle power.";
  dialog_.SetInstructionText(text);
  // No model is taken for granted: the box's first entry is not this unit's
  // model just because nobody changed it, and another model's firmware must
  // not go in unasked. The next press asks for one until it is chosen.
  surface.SelectItem(ctl::kModelCombo, -1);
  surface.SetText(ctl::kModelCombo, "");
  dialog_.ShowSelectionControls(true);
  surface.Show(ctl::kBlinkingPrompt, true);
}

bool StepMachine::VfdStage() {
  dialog_.BeginBusy();
  dialog_.ShowSelectionControls(false);
  OperationContext& ctx = dialog_.Context();
  ReopenIfLost();
  if (!ctx.port.IsOpen() && handPicked_) {
    // The search failed and the user chose the port and model by hand.
    DialogSurface& surface = dialog_.Surface();
    dialog_.SetPortName(surface.Text(ctl::kPortCombo));
    dialog_.SetModelName(surface.Text(ctl::kModelCombo));
    if (!SelectModel(dialog_.ModelName())) {
      // Without a model the stage table holds another model's images, or
      // none: nothing goes to the unit until the user has chosen one.
      dialog_.SetInstructionText(kChooseModel);
      dialog_.ShowSelectionControls(true);
      dialog_.EndBusy(false, true);
      return false;
    }
    UnitDiscovery discovery(ctx, {}, nullptr);
    discovery.portName = dialog_.PortName();
    discovery.OpenSelectedPort();
  }
  return RunStage(Step::Vfd) == kStepChanged;
}

int StepMachine::RunStage(Step step) {
  const StageEntry& row = stages_[static_cast<int>(step) - static_cast<int>(Step::Vfd)];
  OperationContext& ctx = dialog_.Context();
  DialogSurface& surface = dialog_.Surface();
  const bool vfd = IsVfdStep(step);

  dialog_.BeginBusy();
  ctx.busy = true;
  if (ctx.cancel) {
    step_ = Step::Cancelled;
    return kStepChanged;
  }
  if (step == Step::VfdRecovery1) {
    const Step next = recovery_.RecoveryChoiceGate();
    if (next != Step::VfdRecovery1) {
      step_ = next;
      return kStepChanged;
    }
  }
  ReopenIfLost();
  surface.SetText(ctl::kCancel, "Cancel");
  dialog_.SetInstruction(row.runningText);
  dialog_.LogMessage(Format(vfd ? "Upgrading Model \"%s\" on %s. VFD Chip. %s\n"
                                : "Upgrading Model \"%s\" on %s. AVR Chip. %s\n",
                            dialog_.ModelName().c_str(), dialog_.PortName().c_str(), row.label));
  const int base = vfd ? 0 : 50;
  SetOverall(base + 4);

  bool programmed = false;
  bool otherChip = false;
  bool otherImage = false;
  if (!RefuseStandIn(ctx.port, dialog_.PortName(), dialog_.Status(), surface)) {
    if (!ChipIdentification(ctx).Synchronize(row.unitCommand)) {
      dialog_.SetInstruction(row.syncFailureText);
      askedForJ1_ |= row.nextOnSyncFailure == Step::AvrRecovery2;
      CloseIfGone();
      step_ = row.nextOnSyncFailure;
      dialog_.EndBusy(true, true);
      return kStoppedAfterSync;
    }
    // The AVR recovery stages check too: with J2 fitted, or with the VFD
    // chip still in its bootloader, the VFD chip answers them as well, and
    // the AVR image must never go into it.
    // The first stage of each chip holds its image (rows 0 and 3).
    const StageEntry& vfdRow = stages_[0];
    const StageEntry& avrRow = stages_[3];
    if (!vfd && !recovery_.CheckPowerCycled(vfdRow.image, vfdRow.imageSize)) {
      ++wrongChip_;
      step_ = ctx.cancel ? Step::Cancelled : Step::PowerCycleBeforeAvr;
      return kStepChanged;
    }
    SetOverall(base + 6);
    ctx.WaitPumping(500);
    ChipUpgrade upgrade(ctx);
    const StageEntry& other = vfd ? avrRow : vfdRow;
    upgrade.SetOtherChipsImage(other.image, other.imageSize);
    programmed = upgrade.UpgradeChip(row.image, row.imageSize, static_cast<uint8_t>(row.chip),
                                     base + 6) != 0;
    otherChip = upgrade.OtherChipAnswered();
    otherImage = upgrade.OtherImageAnswered();
    wrongChip_ = otherImage ? wrongChip_ + 1 : 0;
    if (upgrade.HeldOtherImage() && !vfd && vfdProgrammed_) {
      // The AVR chip held the VFD image: whatever the VFD stage programmed,
      // it was this chip, and the VFD chip has not had its image yet.
      dialog_.LogMessage("The VFD image was found in the AVR chip.\n");
      vfdProgrammed_ = false;
    }
  }

  if (otherImage && !ctx.cancel) {
    // Not marked as either chip's upgrade, the chip that answered holds the
    // other chip's image: the other chip, programmed and still in its
    // bootloader. A power cycle starts its firmware.
    if (!vfd) {
      step_ = Step::PowerCycleBeforeAvr;
      return kStepChanged;
    }
    return AskPowerCycleThenVfd();
  }

  if (otherChip && !hopped_) {
    // The other chip waits in its bootloader from an interrupted upgrade and
    // answered in this chip's place, untouched: its own stage finishes that
    // upgrade first (once per press, so two chips cannot send the flow
    // back and forth).
    hopped_ = true;
    dialog_.LogMessage(vfd ? "The AVR chip's upgrade was interrupted: programming it first.\n"
                           : "The VFD chip's upgrade was interrupted: programming it first.\n");
    step_ = ctx.cancel ? Step::Cancelled : (vfd ? Step::Avr : Step::Vfd);
    return kStepChanged;
  }

  if (programmed) {
    const char* model = dialog_.ModelName().c_str();
    if (vfd) {
      dialog_.LogMessage(Format("Programming %s VFD done.\n", model));
      step_ = Step::Avr;
      awaitingPowerCycle_ = true;
      vfdProgrammed_ = true;
    } else {
      dialog_.LogMessage(Format("Programming %s AVR done.\n", model));
      step_ = Step::Finished;
    }
    SetOverall(base + 50);
    // These chips restart into their application on a soft reset: no power
    // cycle between the chips. A failed reset is caught by the power-cycle
    // check of the AVR stage. Not after recovery mode 2: J2 would hold the
    // chip in its bootloader through the reset, and the success text asks
    // for it to be removed before the power cycle.
    if (vfd && step != Step::VfdRecovery2 && (ctx.chipType == 3 || ctx.chipType == 4)) {
      awaitingPowerCycle_ = !ChipMaintenance(ctx).SoftReset();
      return kStepChanged;
    }
    if (!vfd && !vfdProgrammed_) {
      // The AVR chip's interrupted upgrade came first and the VFD chip has
      // not been programmed since the start page: not finished. A power
      // cycle takes the AVR chip out of its bootloader, then the VFD stage.
      dialog_.LogMessage("The VFD chip is still to be programmed.\n");
      return AskPowerCycleThenVfd();
    }
    if (!vfd && askedForJ1_) {
      // J1, fitted for AVR recovery mode 2, holds the AVR chip in its
      // bootloader at every power-on: it comes off before the finished page
      // says the new firmware is loaded.
      askedForJ1_ = false;
      dialog_.SetInstructionText(kRemoveJ1);
    } else {
      dialog_.SetInstruction(row.successText);
      if (!vfd) return kStepChanged;
    }
  } else {
    dialog_.SetInstruction(row.failureText);
    dialog_.LogMessage("Could not complete necessary steps.\n");
    CloseIfGone();
  }
  if (ctx.cancel) {
    step_ = Step::Cancelled;
    return kStepChanged;
  }
  dialog_.EndBusy(false, true);
  return kStoppedAfterProgramming;
}

int StepMachine::AskPowerCycleThenVfd() {
  OperationContext& ctx = dialog_.Context();
  if (wrongChip_ >= 2) {
    askedForJ1_ = false;
    dialog_.SetInstructionText(kRemoveJumpers);
  } else {
    dialog_.SetInstruction(str::kPowerCyclePrompt);
  }
  step_ = Step::Vfd;
  awaitingPowerCycle_ = true;
  SetOverall(0);
  if (ctx.cancel) {
    step_ = Step::Cancelled;
    return kStepChanged;
  }
  dialog_.EndBusy(true, true);
  return kStoppedAfterProgramming;
}

void StepMachine::CloseIfGone() {
  SerialPort& port = dialog_.Context().port;
  if (!port.IsOpen() || port.Purge(SerialPort::kPurgeRxClear)) return;
  dialog_.LogMessage(Format("Lost %s: the serial port is gone.\n", dialog_.PortName().c_str()));
  port.Close();
  portLost_ = true;
}

void StepMachine::ReopenIfLost() {
  OperationContext& ctx = dialog_.Context();
  if (!portLost_ || ctx.port.IsOpen()) return;
  UnitDiscovery discovery(ctx, {}, nullptr);
  discovery.portName = dialog_.PortName();
  portLost_ = discovery.OpenSelectedPort() == 0;
}

bool StepMachine::Finished() {
  DialogSurface& surface = dialog_.Surface();
  OperationContext& ctx = dialog_.Context();
  dialog_.SetInstruction(str::kProgrammingComplete);
  ctx.cancel = false;
  ctx.busy = false;
  surface.Enable(ctl::kNext, true);
  ctx.port.Close();
  dialog_.LogMessage("Successfully programmed AVR.\n");
  surface.Show(ctl::kBlinkingPrompt, false);
  surface.SetText(ctl::kCancel, "Exit");
  surface.SetText(ctl::kNext, "Re-start");
  ctx.chipType = -1;
  step_ = Step::Start;
  return false;
}

bool StepMachine::Cancelled() {
  DialogSurface& surface = dialog_.Surface();
  OperationContext& ctx = dialog_.Context();
  dialog_.SetInstruction(str::kCancelledPage);
  dialog_.ShowSelectionControls(false);
  surface.Show(ctl::kBlinkingPrompt, false);
  surface.Enable(ctl::kNext, true);
  surface.SetText(ctl::kCancel, "Exit");
  surface.SetText(ctl::kNext, "Re-start");
  ctx.busy = false;
  step_ = Step::Start;
  ctx.chipType = -1;
  return false;
}

bool StepMachine::Prompt(int text, Step next, int progress) {
  if (wrongChip_ >= 2 && next == Step::Avr) {
    askedForJ1_ = false;
    // The wrong chip answered again after the power cycle asked for: a
    // jumper left fitted holds it in its bootloader through every one.
    dialog_.SetInstructionText(kRemoveJumpers);
  } else {
    dialog_.SetInstruction(text);
  }
  dialog_.Context().cancel = false;
  dialog_.EndBusy(true, true);
  step_ = next;
  SetOverall(progress);
  return false;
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
    if (awaitingPowerCycle_ && running_ == 0) {
      // The wizard waits for the user, so nothing runs that would notice
      // the flag: show the cancelled page now.
      awaitingPowerCycle_ = false;
      OnNext();
    } else {
      // A stage still runs (the flag may be left from the VFD chip): it
      // stops at its next check and shows the cancelled page itself.
      // Showing it from in here would enable "Next >" under the running
      // stage, whose press would close the port beneath it.
      awaitingPowerCycle_ = false;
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
