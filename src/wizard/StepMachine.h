// The step machine behind "Next >": each press runs the current wizard
// step, which either waits for the next press or moves on at once. The six
// programming stages (normal, recovery mode 1 and 2, for each chip) run
// from the session's stage table through RunStage. The older flow behind
// "Test" runs the same step field and shares the pieces of a stage.
#pragma once

#include <cstdint>
#include <string>

#include "isp/WhichChip.h"
#include "wizard/Pages.h"
#include "wizard/WizardSession.h"
#include "wizard/WizardView.h"

namespace qen {

class Recovery;
class UnitDiscovery;

class StepMachine {
 public:
  // RunStage's outcomes.
  enum StageResult : int {
    kStoppedAfterSync = 0,         // synchronisation failed; waits for "Next >"
    kStoppedAfterProgramming = 1,  // programmed or failed; waits for "Next >"
    kStepChanged = 2,              // the step was changed: go on with it at once
  };

  StepMachine(WizardSession& session, WizardView& view, Pages& pages, Recovery& recovery);

  // "Next >": runs steps until one waits for the user.
  void OnNext();
  // The Exit/Cancel button, Escape and the close box: confirms and cancels
  // what runs, or confirms and closes the window.
  void OnCancel();
  // One programming stage, for the steps Vfd to AvrRecovery2.
  int RunStage(Step step);

  // --- shared with the older flow behind "Test" ---
  // A new run from the start page: nothing programmed, no wrong chip seen,
  // the recovery checks armed again.
  void ResetRun();
  // The search; true when a unit was found (the found text shows), false
  // after the not-found page. The VFD stage follows either way. cancelOn:
  // Cancel stays enabled throughout.
  bool Search(bool cancelOn, const char* notFound, const char* cancelled);
  // Before the VFD stage: the port and model chosen by hand when the search
  // found nothing. False when no model is chosen (the page asks for one).
  bool TakeHandPickedUnit();
  // The start of every stage: busy, and a confirmed Cancel ends it at once
  // (true: the step is now Cancelled).
  bool Cancelled();
  // Synchronises with the row's chip; on failure shows the row's text
  // (appended when append) and sets the step its failure leads to.
  bool Synchronise(const StageEntry& row, bool append);
  // The stage's cancel caption, running text (appended when append), log
  // line and first progress.
  void AnnounceStage(const StageEntry& row, bool vfd, const std::string& logLine, bool append);
  // What programming a chip found out.
  struct ChipRun {
    bool programmed = false;
    // Which chip answered, as decided before anything was erased; Unknown
    // also when the stage stopped before deciding.
    Answerer who = Answerer::Unknown;
    bool otherMarked = false;  // the other chip answered, marked as its own upgrade
    bool decided = false;      // the decision was made (the chip was identified)
    // The chip, its last upgrade finished, was waiting in its bootloader
    // before its unit command: its jumper holds it there.
    bool heldByJumper = false;
  };
  // Programs the row's chip once it is known to be that chip, from what the
  // run knows of the other one; settleMs: the pause after synchronising.
  ChipRun ProgramChip(const StageEntry& row, bool vfd, uint32_t settleMs = 500);
  // The posted start of the wizard (and of the older flow's hand-overs):
  // half a second for the window to settle, then the current step as if
  // "Next >" had been pressed.
  void OnStartWizard();
  bool VfdProgrammed() const { return verified_[0]; }
  // The VFD stage programmed its chip: only then may a programmed AVR chip
  // lead to the finished page.
  void MarkVfdProgrammed() { verified_[0] = true; }

  bool AwaitingPowerCycle() const { return awaitingPowerCycle_; }

  static constexpr const char* kExitQuestion = "Are you sure you want to exit?";

  // Shown at step 2 when the model box names no model we know: nothing is
  // sent until the user has chosen one.
  static constexpr const char* kChooseModel =
      "Please choose the model of your unit and the serial port it is connected to, then "
      "press Next.";

  // Shown after the AVR chip was programmed once J1 had been asked for; the
  // next press shows the finished page.
  static constexpr const char* kRemoveJ1 =
      "Successfully programmed AVR Chip.\r\n\r\nRemove jumper from J1. Using the power "
      "switch/button on the rear panel, turn the unit off, wait 3 seconds, and then back on. "
      "Leave unit in STANDBY.\r\n\r\nPress NEXT button when done.";

  // Added to the page of a stage that runs first because its chip waits in
  // its bootloader and answered the other chip's stage.
  static constexpr const char* kAvrFirst =
      "\r\n\r\nThe AVR chip is waiting for new firmware and answers first: it is programmed "
      "now, then the VFD chip.";
  static constexpr const char* kVfdFirst =
      "\r\n\r\nThe VFD chip is waiting for new firmware and answers first: it is programmed "
      "now, then the AVR chip.";

  // Shown instead of the failure text when the same stage has failed three
  // times in a row: the line, not the chip, is what to change.
  static constexpr const char* kUnreliableLine =
      "The upgrade has failed three times in a row. The connection between the PC and the unit "
      "looks unreliable.\r\n\r\nPlease try the following:\r\n - Use another serial cable or "
      "USB-to-serial adapter.\r\n - Use a shorter cable.\r\n - Connect the adapter directly to "
      "the PC, not through a USB hub.\r\n\r\nUsing the power switch/button on the rear panel, "
      "turn the unit off, wait 3 seconds, and then back on. Leave unit in STANDBY.\r\n\r\nPress "
      "NEXT button to try again.";

  // Shown instead of the power-cycle prompt when a stage has found the
  // other chip in its chip's place after a jumper was asked for: J1 from
  // the AVR chip's recovery, or J2 from the VFD chip's, holds it in its
  // bootloader through every power cycle.
  static constexpr const char* kRemoveJumpers =
      "The wrong chip of the unit is still answering.\r\n\r\nA jumper left on J1 or J2 keeps "
      "a chip waiting for new firmware:\r\n\r\n - Turn unit off using the power switch/button "
      "located on the rear panel.\r\n - Take off the top cover and the face covering.\r\n - "
      "Remove the jumpers from J1 and J2.\r\n - Turn unit on using the power switch/button "
      "located on the rear panel. The standby LED (amber) will illuminate. Leave the unit in "
      "STANDBY.\r\n\r\nPress NEXT button when done.";

  // Shown when nothing tells which chip answered, so nothing was erased,
  // or when the other chip kept answering through the power cycles asked
  // for: a jumper the wizard did not ask for is what keeps a chip in its
  // bootloader then. keepJ1/keepJ2: the jumper the current stage asked for
  // stays.
  static std::string NotToldApart(bool keepJ1, bool keepJ2);

  // Shown when, with every jumper off that was not asked for, the chip
  // that answers still cannot be told: nothing more is safe to try from
  // here. The next press goes back to the start page.
  static constexpr const char* kCannotTell =
      "The program cannot tell which chip of the unit is answering, so it has not changed "
      "either chip.\r\n\r\nPlease make sure you follow the directions carefully. \r\n\r\nIf you "
      "have followed the directions carefully and the unit is still not responding, please bring "
      "your unit to an authorized QEN service center for repair.";

 private:
  // The steps; each returns true when OnNext goes on at once.
  bool StartPage();
  bool SearchStep();
  bool VfdStage();
  bool Prompt(int text, Step next, int progress);
  // What follows a stage that reached the chip.
  int AfterProgramming(Step step, const StageEntry& row, const ChipRun& run);
  int AfterSuccess(Step step, const StageEntry& row, const ChipRun& run);
  // Shows the power-cycle prompt at the end of a stage (with J1 to come off
  // first when removeJ1); the next press runs the VFD stage. A RunStage
  // result.
  int AskPowerCycleThenVfd(bool removeJ1 = false);
  // Nothing told which chip answered: the page that asks to take off the
  // jumpers not asked for, or after that the service centre.
  int CannotTell(Step step);
  int StopHere();

  // A port whose device vanished (the adapter unplugged) is closed after
  // the failed stage and opened again, by the same name, when a stage next
  // runs, so "Next >" retries once the adapter is back.
  void CloseIfGone();
  void ReopenIfLost();

  WizardSession& session_;
  WizardView& view_;
  Pages& pages_;
  Recovery& recovery_;
  // The wizard waits for the user after asking for a power cycle; a
  // confirmed Cancel then shows the cancelled page at once.
  bool awaitingPowerCycle_ = false;
  bool portLost_ = false;
  // A port failed to open during this press: it is not tried again until
  // the next one, so an adapter still unplugged says so once per press.
  bool openFailed_ = false;
  // How deep OnNext runs (a Cancel confirmed inside a stage is nested).
  int running_ = 0;
  // This press already sent the flow to the other chip's stage.
  bool hopped_ = false;
  // The page asking to fit J1 was shown and no page has asked to remove it
  // since (it stays fitted across "Re-start").
  bool askedForJ1_ = false;
  // The page asking to fit J2 was shown and no page has asked to remove it
  // since.
  bool askedForJ2_ = false;
  // Stages in a row that found the other chip, unmarked, in their chip's
  // place.
  int wrongChip_ = 0;
  // Stages in a row that could not tell which chip answered.
  int untold_ = 0;
  // What the run has seen of each chip (index: 0 VFD, 1 AVR): verified
  // holding the model's image, or running its own program (the unit's
  // firmware answered the search) and not sent to its bootloader since.
  bool verified_[2] = {false, false};
  bool runsProgram_[2] = {false, false};
  // The page of the next stage says why it comes first.
  std::string stageNote_;
  // Programming failures in a row of one stage (failedStep_).
  int failures_ = 0;
  Step failedStep_ = Step::Start;
};

}  // namespace qen
