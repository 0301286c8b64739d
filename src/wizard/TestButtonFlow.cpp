/*
 * Runs one step of the wizard for each press of "Test". OnTest reads the session's current step
 * and either shows a prompt, programs a VFD or AVR stage, shows the start or finished page, or
 * searches. A stage goes Announce, Synchronise, ProgramChip, then VfdDone or AvrDone. Where the
 * flow must go on without another press, PostStart sets the step and posts
 * StepMachine::OnStartWizard, with at most one post pending. append_ is true only while the search
 * hands over to the VFD stage.
 */
#include "wizard/TestButtonFlow.h"

#include "isp/BootloaderRecords.h"
#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "platform/Format.h"
#include "services/StringTable.h"
#include "wizard/PromptSteps.h"
#include "wizard/RecoveryGate.h"
#include "wizard/StandInGuard.h"

namespace qen {
namespace {

// Instruction texts of this flow's own (string-table ids).
using str::kAvrDoneWithJumper;
using str::kRecoveryFailed;
using str::kStepSuccessful;
using str::kUpgradeFailed;
using str::kVfdDone;
using str::kVfdDoneRemoveJumper;

// The chip type's facts decide whether a finished stage soft-resets the chip and goes straight on.
bool SoftResets(ChipType chipType) {
  return Facts(chipType).softReset;
}

}  // namespace

// A pending post captures this, so it is cancelled before the object goes away.
TestButtonFlow::~TestButtonFlow() {
  if (posted_ != 0) events_.Cancel(posted_);
}

void TestButtonFlow::Say(int id) {
  if (append_) {
    view_.AppendInstruction(id);
  } else {
    view_.SetInstruction(id);
  }
}

void TestButtonFlow::OnTest() {
  // Cleared first so that no earlier hand-over makes this press add to the old text.
  append_ = false;
  const Step step = session_.CurrentStep();
  // A prompt step touches no chip: it shows its text and progress and moves to the prompt's next
  // step.
  if (const PromptStep* prompt = PromptOf(step)) {
    pages_.Prompt(prompt->text, prompt->progress);
    steps_.MoveTo(prompt->next);
  } else if (const StageRow* row = RowOf(step)) {
    // The slot of the row's chip picks the stage: slot 0 runs as a VFD stage, any other as an AVR
    // stage.
    if (ChipSlot(row->chip) == 0) {
      VfdStage(step);
    } else {
      AvrStage(step);
    }
  } else if (step == Step::Start) {
    StartPage();
  } else if (step == Step::Search) {
    // Unlike the wizard's search, Cancel stays enabled throughout, and
    // the older flow's texts break their lines with a bare "\n".
    if (steps_.Search(true,
                      "Can't Find any valid units...\nPlease select serial port that unit is "
                      "on.\n\n",
                      "Cancelled looking for units...\nPlease select serial port that the unit "
                      "is on.\n\n")) {
      // Only this call adds to the found text; resetting afterwards makes later presses replace
      // the page again.
      append_ = true;
      VfdStage(Step::Vfd);
      append_ = false;
    }
  } else if (step == Step::Finished) {
    pages_.Finished(true);  // the blinking prompt is left as it is
    steps_.MoveTo(Step::Start);
  } else {
    // Every remaining step, Step::Cancelled among them, shows the cancelled page, records the
    // outcome and returns to Start.
    view_.SetInstruction(str::kCancelledPage);
    session_.outcome = RunOutcome::Cancelled;
    steps_.MoveTo(Step::Start);
  }
}

void TestButtonFlow::StartPage() {
  // The run is reset before the start page, so verified chips and recovery checks from an earlier
  // run are forgotten.
  steps_.ResetRun();
  pages_.Start("Wizard mode started\n");
  steps_.MoveTo(Step::Search);
}

void TestButtonFlow::Announce(Step step) {
  const StageEntry& row = session_.Stage(step);
  runner_.Announce(row,
                   Format("Upgrading Model \"%s\" on %s. %s Chip%s\n", session_.modelName.c_str(),
                          session_.portName.c_str(), ChipName(row.chip), row.testLabel),
                   append_);
}

void TestButtonFlow::VfdStage(Step step) {
  OperationContext& ctx = session_.ctx;
  view_.BeginBusy();
  ctx.busy = true;
  if (step == Step::Vfd) {
    view_.ShowSelectionControls(false);
    // No unit was found: the port and model chosen by hand.
    if (!ctx.port.IsOpen()) session_.handPicked = true;
    if (!connection_.TakeHandPickedUnit()) return;
  }
  if (session_.Model() == nullptr) {
    // Without a model there is neither a unit command nor an image: nothing
    // goes to the unit until the user has chosen one.
    view_.SetInstructionText(UnitConnection::kChooseModel);
    view_.ShowSelectionControls(true);
    view_.EndBusy(false, true);
    return;
  }
  // A Cancel confirmed earlier ends the press on the posted cancelled page before anything is
  // announced.
  if (ctx.cancel) return PostStart(Step::Cancelled);
  if (step == Step::VfdRecovery1 && !AskAtRecoveryMode1()) return;

  Announce(step);
  ChipRun run;
  // Only when RefuseStandIn returns false is the chip synchronised and programmed; otherwise run
  // keeps its default and the failure texts follow.
  if (!RefuseStandIn(ctx.port, session_.portName, view_.Status(), view_.Surface())) {
    if (!Synchronise(step)) return;
    // The normal stage empties both directions of the port's buffers before programming; recovery
    // stages do not.
    if (step == Step::Vfd) ctx.port.Purge(SerialPort::kPurgeTxClear | SerialPort::kPurgeRxClear);
    run = runner_.ProgramChip(session_.Stage(step), step == Step::Vfd ? 1000 : 500);
  }
  if (run.programmed) return VfdDone(step);
  if (step == Step::Vfd) {
    Say(kUpgradeFailed);
    view_.ShowStatus(kCheckCable);
  } else {
    Say(kRecoveryFailed);
    view_.LogMessage("Could not complete necessary steps.\n");
  }
  if (ctx.cancel) return PostStart(Step::Cancelled);
  view_.EndBusy(false, true);
}

// Choice 0 with OK posts the start page; the other choice with OK alerts for a power cycle and
// lets the stage run. Cancel or close asks to cancel; when the user declines, the stage still
// runs.
bool TestButtonFlow::AskAtRecoveryMode1() {
  const RecoveryAnswer answer = view_.AskRecoveryChoice(true);
  if (answer.result == MbResult::Ok && answer.choice == 0) {
    PostStart(Step::Start);
    return false;
  }
  if (answer.result == MbResult::Ok) {
    view_.Alert(kCyclePower);
    return true;
  }
  steps_.OnCancel();
  if (!session_.ctx.cancel) return true;
  PostStart(Step::Cancelled);
  return false;
}

void TestButtonFlow::VfdDone(Step step) {
  OperationContext& ctx = session_.ctx;
  const std::string done = Format("Programming %s VFD done", session_.modelName.c_str());
  if (step == Step::VfdRecovery2) {
    view_.ShowStatus(done + "\n");
  } else {
    view_.LogMessage(done + (step == Step::Vfd ? "\n" : ".\n"));
  }
  // Marked so that AvrDone later sees the VFD chip as done and shows the finished page.
  memory_.MarkVerified(session_.Stage(step).chip);
  steps_.MoveTo(Step::Avr);
  view_.SetOverall(50);
  // Soft-resetting chips go straight on: the AVR stage is posted instead of waiting for a press.
  if (SoftResets(ctx.chipType)) {
    (void)ChipMaintenance(ctx).SoftReset();
    // Recovery mode 1 shows no success text before the AVR stage is posted.
    if (step != Step::VfdRecovery1) Say(kStepSuccessful);
    return PostStart(Step::Avr);
  }
  Say(step == Step::VfdRecovery2 ? kVfdDoneRemoveJumper : kVfdDone);
  if (ctx.cancel) return PostStart(Step::Cancelled);
  view_.EndBusy(false, true);
}

void TestButtonFlow::AvrStage(Step step) {
  OperationContext& ctx = session_.ctx;
  // Unlike the VFD stage, this checks the runner's cancel state and does not begin the busy state
  // itself.
  if (runner_.Cancelled()) return PostStart(Step::Cancelled);
  if (session_.Model() == nullptr) {
    view_.SetInstructionText(UnitConnection::kChooseModel);
    view_.EndBusy(false, true);
    return;
  }
  Announce(step);
  ChipRun run;
  if (!RefuseStandIn(ctx.port, session_.portName, view_.Status(), view_.Surface())) {
    if (!Synchronise(step)) return;
    // The power-cycle check runs only before the normal AVR stage, never in its recovery modes.
    if (step == Step::Avr && !CheckPowerCycle()) return;
    run = runner_.ProgramChip(session_.Stage(step));
  }
  if (run.programmed) return AvrDone(step);
  Say(step == Step::Avr ? kUpgradeFailed : kRecoveryFailed);
  view_.LogMessage("Could not complete necessary steps.\n");
  if (ctx.cancel) return PostStart(Step::Cancelled);
  view_.EndBusy(false, true);
}

// Traces: a read status equal to ChipByte(Chip::Avr) passes unasked. Unread, 0 or the VFD byte
// count as the VFD chip answering. Choice 0 with OK clears the flag and posts the AVR stage again.
// A confirmed Cancel posts the cancelled page. A VFD answer logs kNotTheAvrChip and waits at the
// power-cycle prompt. Any other byte goes on to programming.
bool TestButtonFlow::CheckPowerCycle() {
  if (recovery_.powerCycleChecked) return true;
  // Only the AVR chip's own mark passes: anything else, an unreadable value
  // included, may be the VFD chip still in its bootloader.
  recovery_.powerCycleChecked = true;
  const std::optional<uint8_t> status =
      BootloaderRecords(session_.ctx).GetBootLoaderValue(kReadBootStatus);
  const bool read = status.has_value();
  const uint8_t bootStatus = status.value_or(0);
  if (read && bootStatus == ChipByte(Chip::Avr)) return true;
  view_.LogMessage("Warning: User may not have cycled power in-between VFD and AVR programming.\n");
  // 0 is what the VFD chip holds once programmed, 0xCA while it is being
  // programmed: that chip never gets the AVR image, whatever the answer.
  const bool vfdAnswered = !read || bootStatus == 0 || bootStatus == ChipByte(Chip::Vfd);
  const RecoveryAnswer answer = view_.AskRecoveryChoice(false);
  if (answer.result == MbResult::Ok && answer.choice == 0) {
    recovery_.powerCycleChecked = false;
    PostStart(Step::Avr);
    return false;
  }
  if (answer.result != MbResult::Ok) {
    steps_.OnCancel();
    if (session_.ctx.cancel) {
      PostStart(Step::Cancelled);
      return false;
    }
  }
  // Cleared so that the next visit asks again; a declined Cancel with a non-VFD byte keeps it set.
  if (answer.result == MbResult::Ok || vfdAnswered) recovery_.powerCycleChecked = false;
  if (vfdAnswered) {
    view_.LogMessage(kNotTheAvrChip);
    pages_.Prompt(str::kPowerCyclePrompt, 50);
    steps_.MoveTo(Step::Avr);
    return false;
  }
  if (answer.result == MbResult::Ok) view_.LogMessage("User has selected to continue.\n");
  return true;
}

void TestButtonFlow::AvrDone(Step step) {
  OperationContext& ctx = session_.ctx;
  if (step == Step::AvrRecovery2) Say(kAvrDoneWithJumper);
  view_.SetOverall(100);
  (void)BootloaderRecords(ctx).GetBootLoaderValue(kReadBootStatus);
  const std::string done = Format("Programming %s AVR done\n", session_.modelName.c_str());
  if (step == Step::AvrRecovery2) {
    view_.ShowStatus(done);
  } else {
    view_.LogMessage(done);
  }
  if (SoftResets(ctx.chipType)) (void)ChipMaintenance(ctx).SoftReset();
  // A recovery AVR stage may run before the VFD chip was done, so the flow goes back to the VFD
  // stage at 0% progress.
  if (!memory_.Verified(kUnitChips[0].chip)) {
    // The finished page follows only when the VFD chip was programmed
    // since the start page too.
    view_.LogMessage("The VFD chip is still to be programmed.\n");
    pages_.Prompt(str::kPowerCyclePrompt, 0);
    steps_.MoveTo(Step::Vfd);
    return;
  }
  PostStart(Step::Finished);
}

// On failure the step moves to the row's nextOnSyncFailure and the busy state ends; the caller's
// press then stops.
bool TestButtonFlow::Synchronise(Step step) {
  const StageEntry& row = session_.Stage(step);
  if (runner_.Synchronise(row, append_)) return true;
  steps_.MoveTo(row.nextOnSyncFailure);
  view_.EndBusy(true, true);
  return false;
}

void TestButtonFlow::PostStart(Step step) {
  // The step is set before posting, so OnStartWizard runs this step. Any earlier pending post is
  // replaced, and the callback clears posted_ before it runs so that it can post again.
  steps_.MoveTo(step);
  if (posted_ != 0) events_.Cancel(posted_);
  posted_ = events_.Post([this] {
    posted_ = 0;
    steps_.OnStartWizard();
  });
}

}  // namespace qen
