#include "wizard/StageRunner.h"

#include "isp/ChipIdentification.h"
#include "isp/ChipUpgrade.h"
#include "platform/Format.h"
#include "wizard/ChipBackup.h"

namespace qen {

bool StageRunner::Cancelled() {
  view_.BeginBusy();
  session_.ctx.busy = true;
  return session_.ctx.cancel;
}

bool StageRunner::Synchronise(const StageEntry& row, bool append) {
  memory_.Handing(row.chip);
  // Where no search has found the unit since the owner was last at it, a
  // bootloader the listening missed may be waiting: the firmware is asked
  // first, and only its answer lets the command's chip be taken for the
  // one that answers after it.
  ChipIdentification identification(session_.ctx);
  identification.beforeCommand = [&] {
    if (session_.ctx.firmwareAnswered) {
      memory_.UnitAnswered(true);
      memory_.Handing(row.chip);
    }
    memory_.CommandGoesOut(row.chip);
  };
  const bool synchronised = identification.Synchronize(row.unitCommand, !memory_.UnitFound());
  const bool commandSent = row.unitCommand != nullptr &&
                           session_.ctx.syncOrigin != OperationContext::SyncOrigin::AlreadyWaiting;
  if (synchronised && commandSent) memory_.HandedOver(row.chip);
  if (synchronised) return true;
  if (append) {
    view_.AppendInstruction(row.syncFailureText);
  } else {
    view_.SetInstruction(row.syncFailureText);
  }
  return false;
}

void StageRunner::Announce(const StageEntry& row, const std::string& logLine, bool append) {
  view_.SetCancelCaption("Cancel");
  if (append) {
    view_.AppendInstruction(row.runningText);
  } else {
    view_.SetInstruction(row.runningText);
  }
  view_.LogMessage(logLine);
  view_.SetOverall(WizardChip(row.chip).progressBase + 4);
}

ChipRun StageRunner::ProgramChip(const StageEntry& row, uint32_t settleMs) {
  OperationContext& ctx = session_.ctx;
  const int base = WizardChip(row.chip).progressBase;
  view_.SetOverall(base + 6);
  ctx.WaitPumping(settleMs);
  ChipUpgrade upgrade(ctx);
  const ChipKnowledge evidenceSelf = memory_.Evidence(row.chip, {}).self;
  const Chip otherChip = OtherChip(row.chip);
  const StageEntry& other = session_.ChipStage(otherChip);
  upgrade.SetWhatTheRunKnows(memory_.Evidence(row.chip, {other.image, other.imageSize}));
  UnitJournal& journal = memory_.Journal();
  upgrade.onDecided = [&](const ChipDecision& answered) {
    memory_.Decided(row.chip, answered, static_cast<uint8_t>(ctx.chipType));
  };
  upgrade.onStep = [&](Chip chip, const std::string& step, const char* result) {
    if (result == nullptr) {
      journal.Begins(chip, step);
    } else {
      journal.Ended(chip, step, result);
    }
  };
  upgrade.confirmJumper = [&](Chip chip) { return ConfirmJumper(chip); };
  if (session_.backups.On()) {
    upgrade.keepBackup = [&](Chip chip, const ChipContents& contents, uint8_t bootStatus) {
      return KeepBackup(session_, view_, journal, chip, contents, bootStatus);
    };
  }
  ChipRun run;
  run.programmed = upgrade.UpgradeChip({row.image, row.imageSize}, row.chip, base + 6);
  run.upToDate = upgrade.UpToDate();
  const ChipDecision& answered = upgrade.Answered();
  run.who = answered.who;
  run.otherMarked = answered.otherMarked;
  run.decided = answered.made;
  run.jumperDenied = answered.onlyTheJumperTells && answered.who != Answerer::ThisChip;
  run.chipRefused =
      upgrade.LastFailure() == Failure::Erase || upgrade.LastFailure() == Failure::BlankCheck;
  // Status 0 and waiting before the command: a jumper holds it, unless an
  // upgrade of ours was cut in it (the reply to its last status write lost).
  run.heldByJumper = answered.finishedBefore && !evidenceSelf.unfinished &&
                     ctx.syncOrigin == OperationContext::SyncOrigin::AlreadyWaiting;
  memory_.TakeAnswer(row.chip, answered, run.programmed);
  return run;
}

bool StageRunner::ConfirmJumper(Chip chip) {
  MessageBoxRequest box;
  box.text = JumperQuestion(chip);
  box.buttons = MbButtons::YesNo;
  box.icon = MbIcon::Warning;
  // An owner who is not sure must not have a chip erased on a guess.
  box.defaultButton = MbResult::No;
  return view_.MessageBox(box) == MbResult::Yes;
}

std::string StageRunner::JumperQuestion(Chip chip) {
  return Format(
      "The program can tell which chip of the unit is answering only by the jumper you fitted.\n\n"
      "Is the jumper on %s, and no jumper on %s?\n\nLook at the labels printed beside the "
      "headers. If you are not sure, answer No: nothing is changed.",
      UnitChip(chip).jumper, UnitChip(OtherChip(chip)).jumper);
}

}  // namespace qen
