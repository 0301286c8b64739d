#include "wizard/StepMachine.h"

#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "platform/Format.h"
#include "services/StringTable.h"
#include "wizard/ChipBackup.h"
#include "wizard/JournalOpening.h"
#include "wizard/RecoveryGate.h"
#include "wizard/StandInGuard.h"

namespace qen {
namespace {

// The first chip of the unit not yet verified among those programmed
// before chip, if any.
std::optional<Chip> EarlierUnverified(const RunMemory& memory, Chip chip) {
  for (const UnitChipFacts& facts : kUnitChips) {
    if (facts.chip == chip) break;
    if (!memory.Verified(facts.chip)) return facts.chip;
  }
  return std::nullopt;
}

Step FirstChipStage() {
  return StageStep(kUnitChips[0].chip, StageMode::Normal);
}

}  // namespace

void StepMachine::OnNext() {
  ++running_;
  hopped_ = false;
  if (running_ == 1) connection_.NewPress();
  for (bool goOn = true; goOn;) {
    const Step step = session_.CurrentStep();
    if (const PromptStep* prompt = PromptOf(step)) {
      goOn = Prompt(*prompt);
    } else if (step == FirstChipStage()) {
      goOn = FirstStage();
    } else if (RowOf(step) != nullptr) {
      goOn = RunStage(step) == StageResult::StepChanged;
    } else if (step == Step::Start) {
      goOn = StartPage();
    } else if (step == Step::Search) {
      goOn = SearchStep();
    } else if (step == Step::Finished) {
      if (!JumperStillHolds()) {
        pages_.Finished(false);
        AppendStageNote();
        MoveTo(Step::Start);
      }
      goOn = false;
    } else {
      pages_.Cancelled();
      MoveTo(Step::Start);
      goOn = false;
    }
  }
  --running_;
}

bool StepMachine::JumperStillHolds() {
  OperationContext& ctx = session_.ctx;
  if (!memory_.AnyRemovalAsked() || !ctx.port.IsOpen()) return false;
  // Both chips are verified, and a page asked for a jumper to come off with
  // the power cycle: a chip that still waits in its bootloader is held by
  // a jumper still fitted, and would not start its new firmware.
  if (!ChipIdentification(ctx).BootloaderWaiting()) return false;
  view_.LogMessage("A chip still waits in its bootloader: a jumper is still fitted.\n");
  ShowWayOut({WayOutPage::RemoveJumpers, std::nullopt});
  awaitingPowerCycle_ = true;
  view_.EndBusy(true, true);
  return true;
}

void StepMachine::ResetRun() {
  recovery_.Restart();
  wayOut_.Reset();
  connection_.Reset();
  memory_.Reset();
  stageNote_.clear();
}

bool StepMachine::StartPage() {
  ResetRun();
  pages_.Start("********************** Wizard mode started **********************\n");
  MoveTo(Step::Search);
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
  return connection_.Search(cancelOn, notFound, cancelled, [this](bool found) {
    MoveTo(FirstChipStage());
    // The unit's firmware answered: every chip runs its own program, so
    // none waits in its bootloader unless this run sends it there.
    memory_.UnitAnswered(found);
  });
}

bool StepMachine::FirstStage() {
  view_.BeginBusy();
  view_.ShowSelectionControls(false);
  // A port chosen by hand is opened as chosen now, which may be another.
  if (!session_.handPicked) connection_.ReopenIfLost();
  if (!connection_.TakeHandPickedUnit()) return false;
  OpenUnitJournal(memory_.Journal(), session_.modelName, view_);
  return RunStage(FirstChipStage()) == StageResult::StepChanged;
}

void StepMachine::OnStartWizard() {
  session_.ctx.WaitPumping(500);
  // The user may have left during the wait: nothing starts in a closing
  // window.
  if (view_.WindowClosed()) return;
  OnNext();
}

std::string StepMachine::AnswersFirst(Chip chip) {
  return Format(
      "\r\n\r\nThe %s chip is waiting for new firmware and answers first: it is programmed "
      "now, then the %s chip.",
      ChipName(chip), ChipName(OtherChip(chip)));
}

StageResult StepMachine::RunStage(Step step) {
  const StageEntry& row = session_.Stage(step);
  OperationContext& ctx = session_.ctx;
  if (runner_.Cancelled()) {
    MoveTo(Step::Cancelled);
    return StageResult::StepChanged;
  }
  if (step == Step::VfdRecovery1) {
    const Step next = recovery_.RecoveryChoiceGate();
    if (next != Step::VfdRecovery1) {
      MoveTo(next);
      return StageResult::StepChanged;
    }
  }
  connection_.ReopenIfLost();
  runner_.Announce(row,
                   Format("Upgrading Model \"%s\" on %s. %s Chip. %s\n", session_.modelName.c_str(),
                          session_.portName.c_str(), ChipName(row.chip), row.label),
                   false);
  AppendStageNote();
  ChipRun run;
  if (!RefuseStandIn(ctx.port, session_.portName, view_.Status(), view_.Surface())) {
    if (!runner_.Synchronise(row, false)) {
      MoveTo(row.nextOnSyncFailure);
      // The page asks for a jumper: that chip waits in its bootloader at
      // every power-on from now on.
      const StageRow* next = RowOf(row.nextOnSyncFailure);
      if (next != nullptr && next->mode == StageMode::Recovery2) memory_.AskJumper(next->chip);
      connection_.CloseIfGone();
      view_.EndBusy(true, true);
      return StageResult::StoppedAfterSync;
    }
    recovery_.Synchronised();
    run = runner_.ProgramChip(row);
  }
  return AfterProgramming(row, run);
}

StageResult StepMachine::AfterProgramming(const StageEntry& row, const ChipRun& run) {
  OperationContext& ctx = session_.ctx;
  const Chip chip = row.chip;
  if (run.decided && !ctx.cancel) wayOut_.Decided(run.who, run.otherMarked);
  if (run.jumperDenied && !ctx.cancel) return JumperNotOn(row);
  if (run.who == Answerer::Unknown && run.decided && !ctx.cancel) return CannotTell(row);
  if (run.who == Answerer::OtherChip && !ctx.cancel) {
    const Chip other = OtherChip(chip);
    if (!memory_.Verified(other) && !hopped_) {
      // The other chip waits in its bootloader (from an interrupted upgrade,
      // or held there) and answered in this chip's place, untouched: its
      // own stage programs it first, where it is decided again (once per
      // press, so two chips cannot send the flow back and forth).
      hopped_ = true;
      view_.LogMessage(Format(run.otherMarked
                                  ? "The %s chip's upgrade was interrupted: programming it first.\n"
                                  : "The %s chip is answering: programming it first.\n",
                              ChipName(other)));
      stageNote_ = AnswersFirst(other);
      MoveTo(StageStep(other, StageMode::Normal));
      return StageResult::StepChanged;
    }
    if (memory_.RemovalAsked(other)) {
      // A page asked for the other chip's jumper to come off, and that chip
      // still answers in this chip's place: its jumper is still on (or the
      // power was not cycled), and the page says both.
      ShowWayOut({WayOutPage::RemoveJumpers, std::nullopt});
      awaitingPowerCycle_ = true;
      return StopHere(true);
    }
    // The other chip, programmed in this run and still in its bootloader,
    // answered in this chip's place: a power cycle starts its program.
    if (NextChip(chip) != nullptr) return AskPowerCycleThenFirst();
    recovery_.WarnNotCycled();
    MoveTo(Step::PowerCycleBeforeAvr);
    return StageResult::StepChanged;
  }
  if (run.programmed) {
    wayOut_.Succeeded();
    return AfterSuccess(row, run);
  }
  // A stage that Cancel stopped did not fail: the cancelled page follows
  // with no failure text before it.
  if (!ctx.cancel) {
    const WayOutChoice choice =
        wayOut_.Failed(row.step, run.chipRefused ? std::optional(chip) : std::nullopt);
    if (choice.page == WayOutPage::Usual) {
      view_.SetInstruction(row.failureText);
    } else {
      ShowWayOut(choice);
    }
    if (choice.page == WayOutPage::ChipFault) MoveTo(Step::Start);
    if (session_.backups.On()) view_.AppendInstructionText(BackupsWhereLine(session_));
  }
  view_.LogMessage("Could not complete necessary steps.\n");
  connection_.CloseIfGone();
  return StopHere();
}

StageResult StepMachine::AfterSuccess(const StageEntry& row, const ChipRun& run) {
  OperationContext& ctx = session_.ctx;
  const Chip chip = row.chip;
  const UnitChipFacts* next = NextChip(chip);
  view_.LogMessage(Format("Programming %s %s done.\n", session_.modelName.c_str(), ChipName(chip)));
  // Told on the page that shows next: the next chip's, or the finished page.
  if (run.upToDate) stageNote_ += "\r\n\r\n" + AlreadyHoldsLine(chip);
  if (next != nullptr) {
    MoveTo(StageStep(next->chip, StageMode::Normal));
    awaitingPowerCycle_ = true;
    // The success text of recovery mode 2 asks for the jumper to come off.
    if (row.mode == StageMode::Recovery2) memory_.JumperOff(chip);
  } else {
    MoveTo(Step::Finished);
  }
  if (next == nullptr && !EarlierUnverified(memory_, chip)) memory_.Journal().Close();
  view_.SetOverall(WizardChip(chip).progressBase + 50);
  // These chips restart into their application on a soft reset: no power
  // cycle between the chips. A failed reset is caught by the power-cycle
  // check of the next chip's stage. Not after recovery mode 2: the jumper
  // would hold the chip in its bootloader through the reset, and the
  // success text asks for it to be removed before the power cycle.
  if (next != nullptr && row.mode != StageMode::Recovery2 && Facts(ctx.chipType).softReset) {
    memory_.Journal().Begins(chip, "soft reset");
    awaitingPowerCycle_ = !ChipMaintenance(ctx).SoftReset();
    memory_.Journal().Ended(chip, "soft reset", awaitingPowerCycle_ ? "failed" : "done");
    return StageResult::StepChanged;
  }
  const bool jumperHeld = memory_.JumperAsked(chip) || run.heldByJumper;
  if (const std::optional<Chip> earlier = EarlierUnverified(memory_, chip)) {
    // This chip's interrupted upgrade came first and an earlier chip has
    // not been programmed since the start page: not finished. A power cycle
    // takes this chip out of its bootloader, then the first chip's stage.
    view_.LogMessage(Format("The %s chip is still to be programmed.\n", ChipName(*earlier)));
    return AskPowerCycleThenFirst(jumperHeld ? std::optional(chip) : std::nullopt);
  }
  if (next == nullptr && jumperHeld) {
    // The chip's jumper, fitted for its recovery mode 2 or before the
    // upgrade, holds it in its bootloader at every power-on: it comes off
    // before the finished page says the new firmware is loaded.
    ShowWayOut({WayOutPage::RemoveJumperOf, chip});
    // Every chip is verified: nothing runs, and Cancel would only lose
    // this reminder. The button reads "Exit" and asks to exit.
    ctx.busy = false;
    view_.SetCancelCaption("Exit");
  } else {
    // The last stage's page is the finished page, shown only once no chip
    // still waits in its bootloader (JumperStillHolds).
    if (next == nullptr) return StageResult::StepChanged;
    view_.SetInstruction(row.successText);
    AppendStageNote();
  }
  return StopHere();
}

StageResult StepMachine::StopHere(bool wantsPowerCycle) {
  // Every page that waits for the owner may send them inside the unit or
  // ask for a power cycle.
  memory_.OwnerActs();
  if (session_.ctx.cancel) {
    MoveTo(Step::Cancelled);
    return StageResult::StepChanged;
  }
  view_.EndBusy(wantsPowerCycle, true);
  return StageResult::StoppedAfterProgramming;
}

void StepMachine::ShowWayOut(const WayOutChoice& choice) {
  WayOut::ForgetJumpers(choice, memory_);
  view_.SetInstructionText(WayOut::Text(choice));
}

StageResult StepMachine::AskPowerCycleThenFirst(std::optional<Chip> jumperOff) {
  const WayOutChoice choice = wayOut_.PowerCycleBeforeFirst(jumperOff, memory_.AnyJumperAsked());
  if (choice.page == WayOutPage::Usual) {
    view_.SetInstruction(str::kPowerCyclePrompt);
  } else {
    ShowWayOut(choice);
  }
  MoveTo(FirstChipStage());
  awaitingPowerCycle_ = true;
  view_.SetOverall(0);
  return StopHere(true);
}

StageResult StepMachine::CannotTell(const StageEntry& row) {
  // The jumper this stage's page asked for stays; any other comes off.
  const bool stageJumper = row.mode == StageMode::Recovery2 && memory_.JumperAsked(row.chip);
  const WayOutChoice choice =
      wayOut_.CannotTell(stageJumper ? std::optional(row.chip) : std::nullopt);
  if (choice.page == WayOutPage::ServiceCentre) {
    view_.LogMessage("Cannot tell the chips apart: referring to a service center.\n");
    ShowWayOut(choice);
    MoveTo(Step::Start);
    return StopHere();
  }
  ShowWayOut(choice);
  awaitingPowerCycle_ = true;
  return StopHere(true);
}

StageResult StepMachine::JumperNotOn(const StageEntry& row) {
  // The chip that answered was left as it was; the jumper goes where the
  // stage needs it, and the stage runs again.
  view_.LogMessage(Format("The jumper is needed on %s.\n", UnitChip(row.chip).jumper));
  ShowWayOut({WayOutPage::JumperNeeded, row.chip});
  memory_.AskJumper(row.chip);
  awaitingPowerCycle_ = true;
  return StopHere(true);
}

bool StepMachine::Prompt(const PromptStep& prompt) {
  memory_.OwnerActs();
  // The jumper route's page asks for the jumper of its recovery mode 2:
  // that chip waits in its bootloader at every power-on from now on.
  const StageRow* next = RowOf(prompt.next);
  if (next != nullptr && next->mode == StageMode::Recovery2) memory_.AskJumper(next->chip);
  const WayOutChoice choice = wayOut_.PromptBefore(prompt.next, memory_.AnyJumperAsked());
  if (choice.page == WayOutPage::Usual) {
    pages_.Prompt(prompt.text, prompt.progress);
  } else {
    WayOut::ForgetJumpers(choice, memory_);
    pages_.PromptText(WayOut::Text(choice), prompt.progress);
  }
  MoveTo(prompt.next);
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
    MoveTo(Step::Cancelled);
    ctx.cancel = true;
    ctx.busy = false;
    if (awaitingPowerCycle_ && running_ == 0) {
      // The wizard waits for the user, so nothing runs that would notice
      // the flag: show the cancelled page now.
      awaitingPowerCycle_ = false;
      OnNext();
    } else {
      // A stage still runs (the flag may be left from the first chip): it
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
