/*
 * Drives the "Test" button one step per press. Each press first takes the wizard's step if the
 * user moved it, then runs that step's page, search, chip stage or prompt, and leaves step_ at
 * what the next press should run. The VFD chip is programmed before the AVR chip, and each chip
 * has two recovery levels after a failed sync. Where a stage should go on by itself, PostStart
 * sets step_ and posts RunPosted on the dialog's scheduler, which hands the step to the wizard's
 * StepMachine. Sync and Seen keep seen_ in line with the wizard so that this flow's own moves are
 * not mistaken for the user's.
 */
#include "wizard/TestFlow.h"

#include "isp/BootloaderRecords.h"
#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "isp/ChipUpgrade.h"
#include "platform/Format.h"
#include "serial/UnitDiscovery.h"
#include "services/StringTable.h"
#include "wizard/ControlIds.h"
#include "wizard/StandInGuard.h"
#include "wizard/UpgradeDialog.h"
#include "wizard/WizardControls.h"

namespace qen {
namespace {

// Instruction texts of this flow (string-table ids).
constexpr int kVfdRunning = 27;
constexpr int kVfdRecovery1Running = 22;
constexpr int kVfdRecovery2Running = 23;
constexpr int kVfdSyncFailed = 29;
constexpr int kVfdRecovery1SyncFailed = 30;
constexpr int kVfdRecovery2SyncFailed = 31;
constexpr int kVfdDone = 24;
constexpr int kVfdDoneRemoveJumper = 25;
constexpr int kAvrRunning = 36;
constexpr int kAvrRecovery1Running = 37;
constexpr int kAvrRecovery2Running = 38;
constexpr int kAvrSyncFailed = 33;
constexpr int kAvrRecovery1SyncFailed = 34;
constexpr int kAvrRecovery2SyncFailed = 35;
constexpr int kUpgradeFailed = 32;
constexpr int kRecoveryFailed = 19;
constexpr int kStepSuccessful = 40;
constexpr int kAvrDoneWithJumper = 41;

// True only for these two chip types. For them, a programmed VFD chip is soft-reset and the AVR
// stage is posted at once; for any other type the stage waits for the user to cycle power and
// press again.
bool SoftResets(int chipType) {
  return chipType == chip::kAT89C51ED2 || chipType == chip::kAT89C51RB2;
}

}  // namespace

// The posted callback captures this, so a start still pending is cancelled here and can never run
// on a destroyed flow.
TestFlow::~TestFlow() {
  if (posted_ != 0) dialog_.Events().Cancel(posted_);
}

// Takes the wizard's step only when it differs from what was seen last time. Example: this flow
// set step_ to VfdRecovery1 while the wizard stayed at Vfd, so the next press still runs
// VfdRecovery1. If Cancel had moved the wizard to Cancelled, that step would win instead.
void TestFlow::Sync() {
  const Step wizard = dialog_.Steps().CurrentStep();
  if (wizard != seen_) step_ = wizard;
  seen_ = wizard;
}

// Records the wizard's step without taking it. A change this flow made through the dialog
// therefore does not override step_ on the next Sync.
void TestFlow::Seen() {
  seen_ = dialog_.Steps().CurrentStep();
}

Step TestFlow::CurrentStep() {
  Sync();
  return step_;
}

// Seen runs after the reset so that the wizard's present step counts as known and does not replace
// Start on the next press.
void TestFlow::Restart() {
  step_ = Step::Start;
  Seen();
}

void TestFlow::SetOverall(int position) {
  dialog_.Surface().SetProgress(ctl::kOverallProgress, position);
}

// append_ is true only while the VFD stage runs in the same press as a successful search.
void TestFlow::Say(int id) {
  if (append_) {
    dialog_.AppendInstruction(id);
  } else {
    dialog_.SetInstruction(id);
  }
}

void TestFlow::OnTest() {
  Sync();
  // Cleared before each step so that only the found-unit path below ever appends.
  append_ = false;
  switch (step_) {
    case Step::Start:
      StartPage();
      break;
    case Step::Search:
      // A found unit goes straight on to the VFD chip in the same press. Its first instruction
      // adds to the found text instead of replacing it, and append_ is cleared again afterwards.
      if (Search()) {
        append_ = true;
        VfdStage(Step::Vfd);
        append_ = false;
      }
      break;
    case Step::Vfd:
    case Step::VfdRecovery1:
    case Step::VfdRecovery2:
      VfdStage(step_);
      break;
    case Step::Avr:
    case Step::AvrRecovery1:
    case Step::AvrRecovery2:
      AvrStage(step_);
      break;
    case Step::Finished:
      Finished();
      break;
    case Step::Cancelled:
      Cancelled();
      break;
    // Each prompt sets the step the next press runs. Before the AVR chip the bar returns to 50,
    // where a programmed VFD chip left it.
    case Step::PowerCycleBeforeAvr:
      Prompt(str::kPowerCyclePrompt, Step::Avr, 50);
      break;
    case Step::CheckCable:
      Prompt(str::kCheckCable, Step::Vfd, 0);
      break;
    case Step::PowerCycleRecovery:
      Prompt(str::kPowerCyclePrompt, Step::VfdRecovery1, 0);
      break;
  }
  // What Cancel did to the wizard's step during the press is in this
  // flow's step by now.
  Seen();
}

// Puts the dialog back on its start page. It clears cancel and busy, restarts the recovery state,
// closes the port and empties the instruction box, so the next press begins with a fresh search.
void TestFlow::StartPage() {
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
  dialog_.RecoveryState().Restart();
  ctx.port.Close();
  dialog_.SetInstructionText("");
  dialog_.AppendInstruction(str::kStartPage);
  // The next press runs the search.
  step_ = Step::Search;
  dialog_.LogMessage("Wizard mode started\n");
}

// Returns whether FindUnit found a unit. step_ becomes Vfd either way, so after a failed search
// the next press runs the VFD stage with the port and model picked by hand.
bool TestFlow::Search() {
  DialogSurface& surface = dialog_.Surface();
  OperationContext& ctx = dialog_.Context();
  surface.Show(ctl::kOverallProgress, true);
  dialog_.ShowSelectionControls(false);
  // Unlike the wizard's search, Cancel stays enabled throughout.
  dialog_.BeginBusy();
  SetOverall(0);
  ctx.busy = true;
  ctx.cancel = false;
  dialog_.SetInstruction(str::kSearching);

  // Each model name that discovery comes up with goes through the StepMachine's SelectModel, which
  // supplies the callback's result.
  UnitDiscovery discovery(ctx, dialog_.RefreshPortList(), [this](const std::string& name) {
    return dialog_.Steps().SelectModel(name);
  });
  discovery.forcedPort = dialog_.ForcedPort();
  const bool found = discovery.FindUnit();
  step_ = Step::Vfd;
  if (found) {
    dialog_.Steps().ShowFoundUnit(discovery);
    return true;
  }
  // The older flow's texts break their lines with a bare "\n".
  dialog_.Steps().ShowNotFound(
      "Can't Find any valid units...\nPlease select serial port that unit is on.\n\n",
      "Cancelled looking for units...\nPlease select serial port that the unit is on.\n\n");
  return false;
}

// Programs the VFD chip at one of three levels: Vfd, VfdRecovery1 or VfdRecovery2. A failed sync
// moves step_ one level on, and after VfdRecovery2 back to Start. Success moves step_ to Avr. A
// failed upgrade leaves step_ as it was, so the next press repeats the same level.
void TestFlow::VfdStage(Step step) {
  DialogSurface& surface = dialog_.Surface();
  OperationContext& ctx = dialog_.Context();
  StepMachine& steps = dialog_.Steps();

  dialog_.BeginBusy();
  ctx.busy = true;
  bool haveModel = steps.CurrentModel() != nullptr;
  if (step == Step::Vfd) {
    dialog_.ShowSelectionControls(false);
    // An open port means a search or an earlier press already holds the unit's line, so nothing is
    // opened again.
    if (!ctx.port.IsOpen()) {
      // No unit was found: the port and model chosen by hand.
      dialog_.SetPortName(surface.Text(ctl::kPortCombo));
      dialog_.SetModelName(surface.Text(ctl::kModelCombo));
      // SelectModel's nonzero answer counts as having a model.
      haveModel = steps.SelectModel(dialog_.ModelName()) != 0;
      if (haveModel) {
        UnitDiscovery discovery(ctx, {}, nullptr);
        discovery.portName = dialog_.PortName();
        discovery.OpenSelectedPort();
      }
    }
  }
  if (!haveModel) {
    // Without a model there is neither a unit command nor an image: nothing
    // goes to the unit until the user has chosen one.
    dialog_.SetInstructionText(StepMachine::kChooseModel);
    dialog_.ShowSelectionControls(true);
    dialog_.EndBusy(false, true);
    return;
  }
  if (ctx.cancel) {
    PostStart(Step::Cancelled);
    return;
  }
  // An OK with choice 0 starts over from the start page. Any other OK shows the power-cycle box,
  // then the retry goes on. Any other answer goes through OnCancel, and the stage continues only
  // if that leaves cancel unset.
  if (step == Step::VfdRecovery1) {
    // This flow asks at every visit.
    const RecoveryAnswer answer = surface.AskRecoveryChoice(true);
    if (answer.result == MbResult::Ok && answer.choice == 0) {
      PostStart(Step::Start);
      return;
    }
    if (answer.result == MbResult::Ok) {
      MessageBoxRequest box;
      box.text = kCyclePower;
      box.buttons = MbButtons::Ok;
      box.icon = MbIcon::Stop;
      surface.MessageBox(box);
    } else {
      dialog_.OnCancel();
      if (ctx.cancel) {
        PostStart(Step::Cancelled);
        return;
      }
    }
  }

  const ModelRecord& model = *steps.CurrentModel();
  const char* name = dialog_.ModelName().c_str();
  const char* port = dialog_.PortName().c_str();
  surface.SetText(ctl::kCancel, "Cancel");
  switch (step) {
    case Step::Vfd:
      Say(kVfdRunning);
      dialog_.LogMessage(Format("Upgrading Model \"%s\" on %s. VFD Chip first.\n", name, port));
      break;
    case Step::VfdRecovery1:
      Say(kVfdRecovery1Running);
      dialog_.LogMessage(Format("Upgrading Model \"%s\" on %s. VFD Chip. Retrying.\n", name, port));
      break;
    default:
      Say(kVfdRecovery2Running);
      dialog_.LogMessage(
          Format("Upgrading Model \"%s\" on %s. VFD Chip. Retrying with jumper.\n", name, port));
      break;
  }
  // The bar runs from 4 to 50 for the VFD chip and from 54 to 100 for the AVR chip. UpgradeChip is
  // given the 6 the bar is set to just before it.
  SetOverall(4);

  bool programmed = false;
  // When RefuseStandIn returns true, nothing is sent and programmed stays false, so the stage ends
  // on its failure branch.
  if (!RefuseStandIn(ctx.port, dialog_.PortName(), dialog_.Status(), surface)) {
    // The recovery modes talk to a bootloader that already runs.
    const uint8_t* command = step == Step::Vfd ? model.Command(kChipVfd) : nullptr;
    // The ladder on a failed sync is Vfd, then VfdRecovery1, then VfdRecovery2, then Start, each
    // level with its own text.
    if (!ChipIdentification(ctx).Synchronize(command)) {
      if (step == Step::Vfd) {
        Say(kVfdSyncFailed);
        step_ = Step::VfdRecovery1;
      } else if (step == Step::VfdRecovery1) {
        Say(kVfdRecovery1SyncFailed);
        step_ = Step::VfdRecovery2;
      } else {
        Say(kVfdRecovery2SyncFailed);
        step_ = Step::Start;
      }
      dialog_.EndBusy(true, true);
      return;
    }
    // After a first-try sync, both serial buffers are purged and the wait is one second. A
    // recovery level waits only 500 ms.
    if (step == Step::Vfd) {
      ctx.port.Purge(SerialPort::kPurgeTxClear | SerialPort::kPurgeRxClear);
      ctx.WaitPumping(1000);
    } else {
      ctx.WaitPumping(500);
    }
    SetOverall(6);
    const FirmwareImage image = model.Image(kChipVfd), other = model.Image(kChipAvr);
    ChipUpgrade upgrade(ctx);
    upgrade.SetOtherChipsImage(other.data, other.size);
    // A nonzero return from UpgradeChip counts as programmed.
    programmed = upgrade.UpgradeChip(image.data, image.size, kChipVfd, 6) != 0;
  }

  if (programmed) {
    if (step == Step::VfdRecovery2) {
      dialog_.ShowStatus(Format("Programming %s VFD done\n", name));
    } else if (step == Step::Vfd) {
      dialog_.LogMessage(Format("Programming %s VFD done\n", name));
    } else {
      dialog_.LogMessage(Format("Programming %s VFD done.\n", name));
    }
    dialog_.Steps().MarkVfdProgrammed();
    step_ = Step::Avr;
    SetOverall(50);
    // For soft-resetting chips, VfdRecovery1 keeps its running text, while the other levels report
    // success before the AVR stage is posted.
    if (SoftResets(ctx.chipType)) {
      ChipMaintenance(ctx).SoftReset();
      if (step != Step::VfdRecovery1) Say(kStepSuccessful);
      PostStart(Step::Avr);
      return;
    }
    // After VfdRecovery2 the user is also told to remove the jumper.
    Say(step == Step::VfdRecovery2 ? kVfdDoneRemoveJumper : kVfdDone);
  } else if (step == Step::Vfd) {
    Say(kUpgradeFailed);
    dialog_.ShowStatus(kCheckCable);
  } else {
    Say(kRecoveryFailed);
    dialog_.LogMessage("Could not complete necessary steps.\n");
  }
  // A Cancel pressed while the chip was programmed wins over the result, and the cancelled page is
  // posted.
  if (ctx.cancel) {
    PostStart(Step::Cancelled);
    return;
  }
  dialog_.EndBusy(false, true);
}

// Programs the AVR chip with the same three-level ladder as the VFD stage. On the first Avr visit
// it also reads the boot status once, to catch a unit whose power was not cycled between the
// chips. Success always posts Finished.
void TestFlow::AvrStage(Step step) {
  DialogSurface& surface = dialog_.Surface();
  OperationContext& ctx = dialog_.Context();
  StepMachine& steps = dialog_.Steps();
  Recovery& recovery = dialog_.RecoveryState();

  dialog_.BeginBusy();
  ctx.busy = true;
  if (ctx.cancel) {
    PostStart(Step::Cancelled);
    return;
  }
  if (steps.CurrentModel() == nullptr) {
    dialog_.SetInstructionText(StepMachine::kChooseModel);
    dialog_.EndBusy(false, true);
    return;
  }
  const ModelRecord& model = *steps.CurrentModel();
  const char* name = dialog_.ModelName().c_str();
  const char* port = dialog_.PortName().c_str();
  surface.SetText(ctl::kCancel, "Cancel");
  switch (step) {
    case Step::Avr:
      Say(kAvrRunning);
      dialog_.LogMessage(Format("Upgrading Model \"%s\" on %s. AVR Chip.\n", name, port));
      break;
    case Step::AvrRecovery1:
      Say(kAvrRecovery1Running);
      dialog_.LogMessage(Format("Upgrading Model \"%s\" on %s. AVR Chip. Retrying.\n", name, port));
      break;
    default:
      Say(kAvrRecovery2Running);
      dialog_.LogMessage(
          Format("Upgrading Model \"%s\" on %s. AVR Chip. Retrying with jumper.\n", name, port));
      break;
  }
  SetOverall(54);

  bool programmed = false;
  if (!RefuseStandIn(ctx.port, dialog_.PortName(), dialog_.Status(), surface)) {
    if (!ChipIdentification(ctx).Synchronize(model.Command(kChipAvr))) {
      if (step == Step::Avr) {
        Say(kAvrSyncFailed);
        step_ = Step::AvrRecovery1;
      } else if (step == Step::AvrRecovery1) {
        Say(kAvrRecovery1SyncFailed);
        step_ = Step::AvrRecovery2;
      } else {
        Say(kAvrRecovery2SyncFailed);
        step_ = Step::Start;
      }
      dialog_.EndBusy(true, true);
      return;
    }
    // powerCycleChecked limits the check to once per run unless one of the branches below re-arms
    // it.
    if (step == Step::Avr && !recovery.powerCycleChecked) {
      // Only the AVR chip's own mark passes: anything else, an unreadable
      // value included, may be the VFD chip still in its bootloader.
      recovery.powerCycleChecked = true;
      uint8_t bootStatus = 0;
      const bool read = BootloaderRecords(ctx).GetBootLoaderValue(bootStatus, kReadBootStatus) != 0;
      if (!read || bootStatus != kChipAvr) {
        dialog_.LogMessage(
            "Warning: User may not have cycled power in-between VFD and AVR programming.\n");
        // 0 is what the VFD chip holds once programmed, 0xCA while it is
        // being programmed: that chip never gets the AVR image, whatever
        // the answer.
        const bool vfdAnswered = !read || bootStatus == 0 || bootStatus == kChipVfd;
        // An OK with choice 0 re-arms the check and posts Avr again.
        const RecoveryAnswer answer = surface.AskRecoveryChoice(false);
        if (answer.result == MbResult::Ok && answer.choice == 0) {
          recovery.powerCycleChecked = false;
          PostStart(Step::Avr);
          return;
        }
        // Any answer other than OK goes through OnCancel, and the stage stops only if that set
        // cancel.
        if (answer.result != MbResult::Ok) {
          dialog_.OnCancel();
          if (ctx.cancel) {
            PostStart(Step::Cancelled);
            return;
          }
        }
        // The check is re-armed after an OK or when the VFD chip answered. A non-OK answer that
        // did not cancel, with another boot status, leaves the check done and programming goes
        // ahead. Example: the read fails, so vfdAnswered is true, and whatever the answer (short
        // of a cancel) the stage stops with the power-cycle prompt and Avr as the next step.
        if (answer.result == MbResult::Ok || vfdAnswered) recovery.powerCycleChecked = false;
        if (vfdAnswered) {
          dialog_.LogMessage(kNotTheAvrChip);
          Prompt(str::kPowerCyclePrompt, Step::Avr, 50);
          return;
        }
        if (answer.result == MbResult::Ok) dialog_.LogMessage("User has selected to continue.\n");
      }
    }
    // Programming starts at 56 on the bar, and UpgradeChip is given the same value.
    SetOverall(56);
    ctx.WaitPumping(500);
    const FirmwareImage image = model.Image(kChipAvr), other = model.Image(kChipVfd);
    ChipUpgrade upgrade(ctx);
    upgrade.SetOtherChipsImage(other.data, other.size);
    programmed = upgrade.UpgradeChip(image.data, image.size, kChipAvr, 56) != 0;
  }

  // Success always ends in a posted Finished; the soft reset runs only for the two chip types
  // SoftResets names.
  if (programmed) {
    if (step == Step::AvrRecovery2) Say(kAvrDoneWithJumper);
    SetOverall(100);
    uint8_t ignored = 0;
    BootloaderRecords(ctx).GetBootLoaderValue(ignored, kReadBootStatus);
    if (step == Step::AvrRecovery2) {
      dialog_.ShowStatus(Format("Programming %s AVR done\n", name));
    } else {
      dialog_.LogMessage(Format("Programming %s AVR done\n", name));
    }
    if (SoftResets(ctx.chipType)) ChipMaintenance(ctx).SoftReset();
    PostStart(Step::Finished);
    return;
  }
  // step_ is untouched on failure, so the next press repeats this level.
  Say(step == Step::Avr ? kUpgradeFailed : kRecoveryFailed);
  dialog_.LogMessage("Could not complete necessary steps.\n");
  if (ctx.cancel) {
    PostStart(Step::Cancelled);
    return;
  }
  dialog_.EndBusy(false, true);
}

// Matches NextFinished except that the blinking prompt is left shown and step_ returns to Start
// here.
void TestFlow::Finished() {
  DialogSurface& surface = dialog_.Surface();
  OperationContext& ctx = dialog_.Context();
  dialog_.SetInstruction(str::kProgrammingComplete);
  ctx.cancel = false;
  ctx.busy = false;
  surface.Enable(ctl::kNext, true);
  ctx.port.Close();
  dialog_.LogMessage("Successfully programmed AVR.\n");
  // The blinking prompt is left as it is.
  surface.SetText(ctl::kCancel, "Exit");
  surface.SetText(ctl::kNext, "Re-start");
  // chipType is cleared together with the closed port.
  ctx.chipType = -1;
  step_ = Step::Start;
}

// Shows the cancelled page; the next press starts over.
void TestFlow::Cancelled() {
  dialog_.SetInstruction(str::kCancelledPage);
  step_ = Step::Start;
}

// cancel is cleared so that the next press runs the step instead of being treated as cancelled.
void TestFlow::Prompt(int text, Step next, int progress) {
  dialog_.SetInstruction(text);
  dialog_.Context().cancel = false;
  dialog_.EndBusy(true, true);
  step_ = next;
  SetOverall(progress);
}

// At most one start is pending at a time, since an earlier one is cancelled first. The callback
// zeroes posted_ before running, so the destructor and later calls never cancel a start that has
// already fired.
void TestFlow::PostStart(Step step) {
  step_ = step;
  Scheduler& events = dialog_.Events();
  if (posted_ != 0) events.Cancel(posted_);
  posted_ = events.Post([this, step] {
    posted_ = 0;
    RunPosted(step);
  });
}

// Runs after the scheduler fires. It ends by taking the StepMachine's resulting step into step_,
// except after an AVR stage stopped by a failure.
void TestFlow::RunPosted(Step step) {
  // What the wizard's start does: half a second, then the step as "Next >"
  // runs it.
  dialog_.Context().WaitPumping(500);
  // The dialog may have ended while the wait pumped messages, and then nothing more runs.
  if (dialog_.IsEnded()) return;
  StepMachine& steps = dialog_.Steps();
  switch (step) {
    case Step::Start:
      // The StepMachine restarts and "Next >" runs its first step.
      steps.Restart();
      dialog_.OnNext();
      break;
    case Step::Finished:
      NextFinished();
      steps.Restart();
      break;
    case Step::Cancelled:
      NextCancelled();
      steps.Restart();
      break;
    default:
      // A programming stage: it leaves the wizard at the step that
      // follows, and "Next >" goes on from there at once when it says so.
      const int result = steps.RunStage(step);
      if (result == StepMachine::kStepChanged) {
        dialog_.OnNext();
      } else if (result == StepMachine::kStoppedAfterProgramming && step >= Step::Avr) {
        // The AVR chip failed: the same stage again on the next press.
        step_ = step;
        Seen();
        return;
      }
      break;
  }
  // Whatever step the StepMachine ended at becomes this flow's, and Seen stops the next Sync from
  // treating it as the user's move.
  step_ = steps.CurrentStep();
  Seen();
}

// Unlike Finished, this hides the blinking prompt and leaves step_ to RunPosted, which takes it
// from the restarted StepMachine.
void TestFlow::NextFinished() {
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
}

// Besides the cancelled text, restores the Next and Exit buttons and clears busy and chipType;
// step_ is left to RunPosted.
void TestFlow::NextCancelled() {
  DialogSurface& surface = dialog_.Surface();
  OperationContext& ctx = dialog_.Context();
  dialog_.SetInstruction(str::kCancelledPage);
  dialog_.ShowSelectionControls(false);
  surface.Show(ctl::kBlinkingPrompt, false);
  surface.Enable(ctl::kNext, true);
  surface.SetText(ctl::kCancel, "Exit");
  surface.SetText(ctl::kNext, "Re-start");
  ctx.busy = false;
  ctx.chipType = -1;
}

}  // namespace qen
