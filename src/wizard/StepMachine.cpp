#include "wizard/StepMachine.h"

#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "isp/ChipUpgrade.h"
#include "platform/Format.h"
#include "serial/UnitDiscovery.h"
#include "services/StringTable.h"
#include "wizard/Recovery.h"
#include "wizard/StandInGuard.h"

namespace qen {
namespace {

bool IsVfdStep(Step step) {
  return step == Step::Vfd || step == Step::VfdRecovery1 || step == Step::VfdRecovery2;
}

int Index(Chip chip) {
  return chip == Chip::Vfd ? 0 : 1;
}

// Stages in a row that found the other chip, unmarked, answering after the
// power cycle asked for: with a valid program and no mark it would have
// started that program, unless a jumper holds it.
constexpr int kWrongChipsBeforeJumperPage = 3;
// Stages in a row that could not tell the chips apart, the first followed
// by the page that asks to take off the jumpers not asked for.
constexpr int kUntoldBeforeServiceCentre = 3;

}  // namespace

StepMachine::StepMachine(WizardSession& session, WizardView& view, Pages& pages, Recovery& recovery)
    : session_(session), view_(view), pages_(pages), recovery_(recovery) {}

void StepMachine::OnNext() {
  ++running_;
  hopped_ = false;
  if (running_ == 1) openFailed_ = false;
  for (bool goOn = true; goOn;) {
    switch (session_.step) {
      case Step::Start:
        goOn = StartPage();
        break;
      case Step::Search:
        goOn = SearchStep();
        break;
      case Step::Vfd:
        goOn = VfdStage();
        break;
      case Step::VfdRecovery1:
      case Step::VfdRecovery2:
      case Step::Avr:
      case Step::AvrRecovery1:
      case Step::AvrRecovery2:
        goOn = RunStage(session_.step) == kStepChanged;
        break;
      case Step::Finished:
        pages_.Finished(false);
        goOn = false;
        break;
      case Step::Cancelled:
        pages_.Cancelled();
        goOn = false;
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
      case Step::JumperRoute:
        goOn = Prompt(session_.Stage(Step::VfdRecovery1).syncFailureText, Step::VfdRecovery2, 0);
        break;
    }
  }
  --running_;
}

void StepMachine::ResetRun() {
  recovery_.Restart();
  failures_ = 0;
  wrongChip_ = 0;
  untold_ = 0;
  portLost_ = false;
  verified_[0] = verified_[1] = false;
  runsProgram_[0] = runsProgram_[1] = false;
  stageNote_.clear();
}

bool StepMachine::StartPage() {
  ResetRun();
  pages_.Start("********************** Wizard mode started **********************\n");
  return false;
}

bool StepMachine::SearchStep() {
  const bool found = Search(
      false, "Can't Find any valid units...\r\nPlease select serial port that unit is on.\r\n\r\n",
      "Cancelled looking for units...\r\nPlease select serial port that the unit is on.\r\n"
      "\r\n");
  if (!found) awaitingPowerCycle_ = true;
  return found;
}

bool StepMachine::Search(bool cancelOn, const char* notFound, const char* cancelled) {
  OperationContext& ctx = session_.ctx;
  pages_.Searching();
  // The scan list is made afresh for each search, so an adapter plugged in
  // since the last one is found.
  UnitDiscovery discovery(ctx, view_.RefreshPortList(session_.portNames),
                          [this](const std::string& name) { return session_.SelectModel(name); });
  discovery.forcedPort = session_.forcedPort;
  if (!cancelOn) view_.EnableCancel(false);
  const bool found = discovery.FindUnit();
  if (!cancelOn) view_.EnableCancel(true);

  session_.handPicked = !found;
  session_.step = Step::Vfd;
  // The unit's firmware answered: both chips run their own programs, so
  // neither waits in its bootloader unless this run sends it there.
  runsProgram_[0] = runsProgram_[1] = found;
  if (found) {
    pages_.Found(discovery);
  } else {
    pages_.NotFound(notFound, cancelled, discovery.WhatHappened());
  }
  return found;
}

bool StepMachine::TakeHandPickedUnit() {
  OperationContext& ctx = session_.ctx;
  if (ctx.port.IsOpen() || !session_.handPicked) return true;
  // The search failed and the user chose the port and model by hand.
  session_.portName = view_.ChosenPort();
  session_.modelName = view_.ChosenModel();
  if (!session_.SelectModel(session_.modelName)) {
    // Without a model the stage table holds another model's images, or
    // none: nothing goes to the unit until the user has chosen one.
    view_.SetInstructionText(kChooseModel);
    view_.ShowSelectionControls(true);
    view_.EndBusy(false, true);
    return false;
  }
  if (openFailed_) return true;
  UnitDiscovery discovery(ctx, {}, nullptr);
  discovery.portName = session_.portName;
  openFailed_ = discovery.OpenSelectedPort() == 0;
  // Opened by hand, the port is the one to open again if it is lost.
  if (!openFailed_) portLost_ = false;
  return true;
}

bool StepMachine::VfdStage() {
  view_.BeginBusy();
  view_.ShowSelectionControls(false);
  // A port chosen by hand is opened as chosen now, which may be another.
  if (!session_.handPicked) ReopenIfLost();
  if (!TakeHandPickedUnit()) return false;
  return RunStage(Step::Vfd) == kStepChanged;
}

bool StepMachine::Cancelled() {
  view_.BeginBusy();
  session_.ctx.busy = true;
  if (!session_.ctx.cancel) return false;
  session_.step = Step::Cancelled;
  return true;
}

bool StepMachine::Synchronise(const StageEntry& row, bool append) {
  // Its unit command may hand the chip over, and an upgrade of it may be
  // cut after its erase took the mark: from now on it may wait in its
  // bootloader unmarked.
  runsProgram_[Index(row.chip)] = false;
  if (ChipIdentification(session_.ctx).Synchronize(row.unitCommand)) return true;
  if (append) {
    view_.AppendInstruction(row.syncFailureText);
  } else {
    view_.SetInstruction(row.syncFailureText);
  }
  session_.step = row.nextOnSyncFailure;
  return false;
}

void StepMachine::AnnounceStage(const StageEntry& row, bool vfd, const std::string& logLine,
                                bool append) {
  view_.SetCancelCaption("Cancel");
  if (append) {
    view_.AppendInstruction(row.runningText);
  } else {
    view_.SetInstruction(row.runningText);
  }
  view_.LogMessage(logLine);
  view_.SetOverall((vfd ? 0 : 50) + 4);
}

void StepMachine::OnStartWizard() {
  session_.ctx.WaitPumping(500);
  // The user may have left during the wait: nothing starts in a closing
  // window.
  if (view_.WindowClosed()) return;
  OnNext();
}

int StepMachine::RunStage(Step step) {
  const StageEntry& row = session_.Stage(step);
  OperationContext& ctx = session_.ctx;
  const bool vfd = IsVfdStep(step);
  if (Cancelled()) return kStepChanged;
  if (step == Step::VfdRecovery1) {
    const Step next = recovery_.RecoveryChoiceGate();
    if (next != Step::VfdRecovery1) {
      session_.step = next;
      return kStepChanged;
    }
  }
  ReopenIfLost();
  AnnounceStage(row, vfd,
                Format(vfd ? "Upgrading Model \"%s\" on %s. VFD Chip. %s\n"
                           : "Upgrading Model \"%s\" on %s. AVR Chip. %s\n",
                       session_.modelName.c_str(), session_.portName.c_str(), row.label),
                false);
  if (!stageNote_.empty()) {
    view_.AppendInstructionText(stageNote_);
    stageNote_.clear();
  }
  ChipRun run;
  if (!RefuseStandIn(ctx.port, session_.portName, view_.Status(), view_.Surface())) {
    if (!Synchronise(row, false)) {
      // The page asks for a jumper: that chip waits in its bootloader at
      // every power-on from now on.
      if (row.nextOnSyncFailure == Step::AvrRecovery2) {
        askedForJ1_ = true;
        runsProgram_[Index(Chip::Avr)] = false;
      }
      if (row.nextOnSyncFailure == Step::VfdRecovery2) {
        askedForJ2_ = true;
        runsProgram_[Index(Chip::Vfd)] = false;
      }
      CloseIfGone();
      view_.EndBusy(true, true);
      return kStoppedAfterSync;
    }
    recovery_.Synchronised();
    run = ProgramChip(row, vfd);
  }
  return AfterProgramming(step, row, run);
}

StepMachine::ChipRun StepMachine::ProgramChip(const StageEntry& row, bool vfd, uint32_t settleMs) {
  OperationContext& ctx = session_.ctx;
  const int base = vfd ? 0 : 50;
  view_.SetOverall(base + 6);
  ctx.WaitPumping(settleMs);
  ChipUpgrade upgrade(ctx);
  const Chip otherChip = OtherChip(row.chip);
  const StageEntry& other = session_.ChipStage(otherChip);
  WhatTheRunKnows known;
  known.otherImage = {other.image, other.imageSize};
  known.otherVerified = verified_[Index(otherChip)];
  known.otherRunsItsProgram = runsProgram_[Index(otherChip)];
  upgrade.SetWhatTheRunKnows(known);
  ChipRun run;
  run.programmed = upgrade.UpgradeChip({row.image, row.imageSize}, row.chip, base + 6);
  const WhichChip& answered = upgrade.Answered();
  run.who = answered.who;
  run.otherMarked = answered.otherMarked;
  run.decided = answered.made;
  run.heldByJumper =
      answered.finishedBefore && ctx.syncOrigin == OperationContext::SyncOrigin::AlreadyWaiting;
  // Only a chip known to be this one was erased: what the run knew of it
  // holds until then, and from then on only its verified image counts.
  if (run.who == Answerer::ThisChip) verified_[Index(row.chip)] = run.programmed;
  if (answered.heldOtherImage && verified_[Index(otherChip)]) {
    // This chip held the other chip's image: whatever that chip's stage
    // programmed was this chip, and the other chip has not had its image.
    view_.LogMessage(vfd ? "The AVR image was found in the VFD chip.\n"
                         : "The VFD image was found in the AVR chip.\n");
    verified_[Index(otherChip)] = false;
  }
  return run;
}

int StepMachine::AfterProgramming(Step step, const StageEntry& row, const ChipRun& run) {
  OperationContext& ctx = session_.ctx;
  const bool vfd = IsVfdStep(step);
  if (run.decided && !ctx.cancel) {
    untold_ = run.who == Answerer::Unknown ? untold_ + 1 : 0;
    wrongChip_ = run.who == Answerer::OtherChip && !run.otherMarked ? wrongChip_ + 1 : 0;
  }
  if (run.who == Answerer::Unknown && run.decided && !ctx.cancel) return CannotTell(step);
  if (run.who == Answerer::OtherChip && !ctx.cancel) {
    const Chip other = vfd ? Chip::Avr : Chip::Vfd;
    if (!verified_[Index(other)] && !hopped_) {
      // The other chip waits in its bootloader (from an interrupted upgrade,
      // or held there) and answered in this chip's place, untouched: its
      // own stage programs it first, where it is decided again (once per
      // press, so two chips cannot send the flow back and forth).
      hopped_ = true;
      view_.LogMessage(
          run.otherMarked
              ? (vfd ? "The AVR chip's upgrade was interrupted: programming it first.\n"
                     : "The VFD chip's upgrade was interrupted: programming it first.\n")
              : (vfd ? "The AVR chip is answering: programming it first.\n"
                     : "The VFD chip is answering: programming it first.\n"));
      stageNote_ = vfd ? kAvrFirst : kVfdFirst;
      session_.step = vfd ? Step::Avr : Step::Vfd;
      return kStepChanged;
    }
    // The other chip, programmed in this run and still in its bootloader,
    // answered in this chip's place: a power cycle starts its program.
    if (vfd) return AskPowerCycleThenVfd();
    recovery_.WarnNotCycled();
    session_.step = Step::PowerCycleBeforeAvr;
    return kStepChanged;
  }
  if (run.programmed) {
    failures_ = 0;
    return AfterSuccess(step, row, run);
  }
  // A stage that Cancel stopped did not fail: the cancelled page follows
  // with no failure text before it.
  if (!ctx.cancel) {
    failures_ = failedStep_ == step ? failures_ + 1 : 1;
    failedStep_ = step;
    if (failures_ >= 3) {
      // The same stage failed three times in a row: programming the same
      // chip again over the same line will fail again. Say what to change;
      // "Next >" then retries the stage.
      failures_ = 0;
      view_.SetInstructionText(kUnreliableLine);
    } else {
      view_.SetInstruction(row.failureText);
    }
  }
  view_.LogMessage("Could not complete necessary steps.\n");
  CloseIfGone();
  return StopHere();
}

int StepMachine::AfterSuccess(Step step, const StageEntry& row, const ChipRun& run) {
  OperationContext& ctx = session_.ctx;
  const bool vfd = IsVfdStep(step);
  const int base = vfd ? 0 : 50;
  const char* model = session_.modelName.c_str();
  if (vfd) {
    view_.LogMessage(Format("Programming %s VFD done.\n", model));
    session_.step = Step::Avr;
    awaitingPowerCycle_ = true;
    // The success text of recovery mode 2 asks for J2 to come off.
    if (step == Step::VfdRecovery2) askedForJ2_ = false;
  } else {
    view_.LogMessage(Format("Programming %s AVR done.\n", model));
    session_.step = Step::Finished;
  }
  view_.SetOverall(base + 50);
  // These chips restart into their application on a soft reset: no power
  // cycle between the chips. A failed reset is caught by the power-cycle
  // check of the AVR stage. Not after recovery mode 2: J2 would hold the
  // chip in its bootloader through the reset, and the success text asks
  // for it to be removed before the power cycle.
  if (vfd && step != Step::VfdRecovery2 && Facts(ctx.chipType).softReset) {
    awaitingPowerCycle_ = !ChipMaintenance(ctx).SoftReset();
    return kStepChanged;
  }
  if (!vfd && !verified_[Index(Chip::Vfd)]) {
    // The AVR chip's interrupted upgrade came first and the VFD chip has
    // not been programmed since the start page: not finished. A power
    // cycle takes the AVR chip out of its bootloader, then the VFD stage.
    view_.LogMessage("The VFD chip is still to be programmed.\n");
    return AskPowerCycleThenVfd(askedForJ1_ || run.heldByJumper);
  }
  if (!vfd && (askedForJ1_ || run.heldByJumper)) {
    // J1, fitted for AVR recovery mode 2 or before the upgrade, holds the
    // AVR chip in its bootloader at every power-on: it comes off before the
    // finished page says the new firmware is loaded.
    askedForJ1_ = false;
    view_.SetInstructionText(kRemoveJ1);
    // Both chips are verified: nothing runs, and Cancel would only lose
    // this reminder. The button reads "Exit" and asks to exit.
    ctx.busy = false;
    view_.SetCancelCaption("Exit");
  } else {
    view_.SetInstruction(row.successText);
    if (!vfd) return kStepChanged;
  }
  return StopHere();
}

// The end of a stage that waits for the user, unless Cancel was confirmed
// meanwhile.
int StepMachine::StopHere() {
  if (session_.ctx.cancel) {
    session_.step = Step::Cancelled;
    return kStepChanged;
  }
  view_.EndBusy(false, true);
  return kStoppedAfterProgramming;
}

int StepMachine::AskPowerCycleThenVfd(bool removeJ1) {
  OperationContext& ctx = session_.ctx;
  if (removeJ1) {
    // The AVR chip was just programmed with J1 holding it: J1 comes off with
    // the power cycle that starts it.
    askedForJ1_ = false;
    view_.SetInstructionText(kRemoveJ1);
  } else if (askedForJ1_ || askedForJ2_) {
    // The wrong chip answers while a jumper the wizard asked for is still
    // fitted: that jumper holds it in its bootloader.
    askedForJ1_ = askedForJ2_ = false;
    view_.SetInstructionText(kRemoveJumpers);
  } else if (wrongChip_ >= kWrongChipsBeforeJumperPage) {
    view_.SetInstructionText(NotToldApart(false, false));
  } else {
    view_.SetInstruction(str::kPowerCyclePrompt);
  }
  session_.step = Step::Vfd;
  awaitingPowerCycle_ = true;
  view_.SetOverall(0);
  if (ctx.cancel) {
    session_.step = Step::Cancelled;
    return kStepChanged;
  }
  view_.EndBusy(true, true);
  return kStoppedAfterProgramming;
}

std::string StepMachine::NotToldApart(bool keepJ1, bool keepJ2) {
  std::string jumpers;
  if (keepJ1) {
    jumpers = " - Remove any jumper from J2. Leave the jumper on J1. \r\n";
  } else if (keepJ2) {
    jumpers = " - Remove any jumper from J1. Leave the jumper on J2. \r\n";
  } else {
    jumpers = " - Remove any jumpers from J1 and J2. \r\n";
  }
  return "The program cannot tell which chip of the unit is answering, so it has not changed "
         "either chip. The following steps should be taken by a professional/service center. Try "
         "at your own risk.\r\n\r\n - Turn unit off using the power switch/button located on the "
         "rear panel. \r\n - Take off the top cover and the face covering. \r\n" +
         jumpers +
         " - Turn unit on using the power switch/button located on the rear panel. The standby "
         "LED (amber) will illuminate. Leave the unit in STANDBY.\r\n\r\nPress NEXT button "
         "when done.";
}

int StepMachine::CannotTell(Step step) {
  OperationContext& ctx = session_.ctx;
  if (untold_ >= kUntoldBeforeServiceCentre) {
    // Every jumper not asked for is off and the chips still cannot be told
    // apart: erasing either is a guess, and a wrong guess leaves a chip
    // that never starts.
    untold_ = 0;
    view_.LogMessage("Cannot tell the chips apart: referring to a service center.\n");
    view_.SetInstructionText(kCannotTell);
    session_.step = Step::Start;
    return StopHere();
  }
  // The jumper this stage's page asked for stays; any other comes off.
  const bool keepJ1 = step == Step::AvrRecovery2 && askedForJ1_;
  const bool keepJ2 = step == Step::VfdRecovery2 && askedForJ2_;
  if (!keepJ1) askedForJ1_ = false;
  if (!keepJ2) askedForJ2_ = false;
  view_.SetInstructionText(NotToldApart(keepJ1, keepJ2));
  awaitingPowerCycle_ = true;
  if (ctx.cancel) {
    session_.step = Step::Cancelled;
    return kStepChanged;
  }
  view_.EndBusy(true, true);
  return kStoppedAfterProgramming;
}

void StepMachine::CloseIfGone() {
  SerialPort& port = session_.ctx.port;
  if (!port.IsOpen() || port.Purge(SerialPort::kPurgeRxClear)) return;
  view_.LogMessage(Format("Lost %s: the serial port is gone.\n", session_.portName.c_str()));
  port.Close();
  portLost_ = true;
}

void StepMachine::ReopenIfLost() {
  OperationContext& ctx = session_.ctx;
  if (!portLost_ || ctx.port.IsOpen() || openFailed_) return;
  UnitDiscovery discovery(ctx, {}, nullptr);
  discovery.portName = session_.portName;
  portLost_ = discovery.OpenSelectedPort() == 0;
  openFailed_ = portLost_;
}

bool StepMachine::Prompt(int text, Step next, int progress) {
  if (next == Step::Avr && (askedForJ1_ || askedForJ2_) && wrongChip_ > 0) {
    // The VFD chip answered the AVR stage while a jumper asked for is still
    // fitted: that jumper holds it in its bootloader through every power
    // cycle.
    askedForJ1_ = askedForJ2_ = false;
    pages_.PromptText(kRemoveJumpers, progress);
  } else if (next == Step::Avr && wrongChip_ >= kWrongChipsBeforeJumperPage) {
    pages_.PromptText(NotToldApart(false, false), progress);
  } else {
    pages_.Prompt(text, progress);
  }
  session_.step = next;
  return false;
}

void StepMachine::OnCancel() {
  OperationContext& ctx = session_.ctx;
  if (ctx.busy) {
    MessageBoxRequest box;
    box.text = LoadString(str::kConfirmCancel).value_or("");
    box.buttons = MbButtons::YesNo;
    box.icon = MbIcon::Stop;
    box.defaultButton = MbResult::Yes;
    if (view_.MessageBox(box) != MbResult::Yes) return;
    view_.EnableNext(true);
    view_.LogMessage("Cancel button pressed. Attempting to cancel operation.\n");
    session_.step = Step::Cancelled;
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
      view_.SetCancelCaption("Exit");
    }
    return;
  }
  MessageBoxRequest box;
  box.text = kExitQuestion;
  box.buttons = MbButtons::YesNo;
  box.icon = MbIcon::None;
  box.defaultButton = MbResult::Yes;
  if (view_.MessageBox(box) == MbResult::Yes) view_.CloseWindow(static_cast<int>(MbResult::Cancel));
}

}  // namespace qen
