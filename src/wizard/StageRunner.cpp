#include "wizard/StageRunner.h"

#include "isp/ChipIdentification.h"
#include "isp/ChipUpgrade.h"
#include "platform/Format.h"

namespace qen {

bool StageRunner::Cancelled() {
  view_.BeginBusy();
  session_.ctx.busy = true;
  return session_.ctx.cancel;
}

bool StageRunner::Synchronise(const StageEntry& row, bool append) {
  memory_.Handing(row.chip);
  if (ChipIdentification(session_.ctx).Synchronize(row.unitCommand)) return true;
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
  const Chip otherChip = OtherChip(row.chip);
  const StageEntry& other = session_.ChipStage(otherChip);
  upgrade.SetWhatTheRunKnows(memory_.Evidence(row.chip, {other.image, other.imageSize}));
  ChipRun run;
  run.programmed = upgrade.UpgradeChip({row.image, row.imageSize}, row.chip, base + 6);
  const ChipDecision& answered = upgrade.Answered();
  run.who = answered.who;
  run.otherMarked = answered.otherMarked;
  run.decided = answered.made;
  run.heldByJumper =
      answered.finishedBefore && ctx.syncOrigin == OperationContext::SyncOrigin::AlreadyWaiting;
  if (memory_.TakeAnswer(row.chip, answered, run.programmed)) {
    // This chip held the other chip's image: whatever that chip's stage
    // programmed was this chip, and the other chip has not had its image.
    view_.LogMessage(Format("The %s image was found in the %s chip.\n", ChipName(otherChip),
                            ChipName(row.chip)));
  }
  return run;
}

}  // namespace qen
