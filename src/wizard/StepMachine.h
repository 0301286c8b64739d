// The step machine behind "Next >": each press runs the current wizard
// step, which either waits for the next press or moves on at once. The
// programming stages (normal, recovery mode 1 and 2, for each chip) run
// from the session's stage table through RunStage, with the pieces of a
// stage from the stage runner, the page after a failure from the way out,
// and the line from the unit connection. It is the one owner of the
// session's step: the older flow behind "Test" and the dialog move it
// through MoveTo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "wizard/Pages.h"
#include "wizard/PromptSteps.h"
#include "wizard/RunMemory.h"
#include "wizard/StageRunner.h"
#include "wizard/UnitConnection.h"
#include "wizard/WayOut.h"
#include "wizard/WizardSession.h"
#include "wizard/WizardView.h"

namespace qen {

class RecoveryGate;

class StepMachine {
 public:
  StepMachine(WizardSession& session, WizardView& view, Pages& pages, RecoveryGate& recovery,
              RunMemory& memory, StageRunner& runner, UnitConnection& connection)
      : session_(session),
        view_(view),
        pages_(pages),
        recovery_(recovery),
        memory_(memory),
        runner_(runner),
        connection_(connection) {}

  // "Next >": runs steps until one waits for the user.
  void OnNext();
  // The Exit/Cancel button, Escape and the close box: confirms and cancels
  // what runs, or confirms and closes the window.
  void OnCancel();
  // One programming stage, for the stage steps.
  StageResult RunStage(Step step);
  // The one way the session's step changes.
  void MoveTo(Step step) { session_.MoveTo(step); }

  // --- shared with the older flow behind "Test" ---
  // A new run from the start page: nothing programmed, no wrong chip seen,
  // the recovery checks armed again.
  void ResetRun();
  // The search; true when a unit was found. The first chip's stage follows
  // either way.
  bool Search(bool cancelOn, const char* notFound, const char* cancelled);
  // The posted start of the wizard (and of the older flow's hand-overs):
  // half a second for the window to settle, then the current step as if
  // "Next >" had been pressed.
  void OnStartWizard();

  bool AwaitingPowerCycle() const { return awaitingPowerCycle_; }

  static constexpr const char* kExitQuestion = "Are you sure you want to exit?";
  static constexpr const char* kChooseModel = UnitConnection::kChooseModel;

  // Added to the page of a stage that runs first because its chip waits in
  // its bootloader and answered the other chip's stage.
  static std::string AnswersFirst(Chip chip);

 private:
  // The steps; each returns true when OnNext goes on at once.
  bool StartPage();
  bool SearchStep();
  bool FirstStage();
  bool Prompt(const PromptStep& prompt);
  // What follows a stage that reached the chip.
  StageResult AfterProgramming(const StageEntry& row, const ChipRun& run);
  StageResult AfterSuccess(const StageEntry& row, const ChipRun& run);
  // The note kept for the next page (which chip answers first, which chip
  // already held its firmware), appended to the page shown now.
  void AppendStageNote() {
    if (!stageNote_.empty()) view_.AppendInstructionText(std::exchange(stageNote_, {}));
  }
  // Shows the power-cycle page at the end of a stage (with the chip's
  // jumper to come off first when jumperOff); the next press runs the first
  // chip's stage.
  StageResult AskPowerCycleThenFirst(std::optional<Chip> jumperOff = std::nullopt);
  // Nothing told which chip answered: the page that asks to take off the
  // jumpers not asked for, or after that the service centre.
  StageResult CannotTell(const StageEntry& row);
  // Only the jumper would have told, and the owner said it is not on the
  // stage's header: the page says where it is needed.
  StageResult JumperNotOn(const StageEntry& row);
  // Before the finished page: true (with the page that asks for the jumpers
  // to come off) when a chip still answers its bootloader's "U" after a page
  // asked for its jumper to come off.
  bool JumperStillHolds();
  // Shows the way out's page (nothing for the usual page) and forgets the
  // jumpers it asks to come off.
  void ShowWayOut(const WayOutChoice& choice);
  // The end of a stage that waits for the user, unless Cancel was
  // confirmed meanwhile; wantsPowerCycle: the page asked for one.
  StageResult StopHere(bool wantsPowerCycle = false);

  WizardSession& session_;
  WizardView& view_;
  Pages& pages_;
  RecoveryGate& recovery_;
  RunMemory& memory_;
  StageRunner& runner_;
  UnitConnection& connection_;
  WayOut wayOut_;
  // The wizard waits for the user after asking for a power cycle; a
  // confirmed Cancel then shows the cancelled page at once.
  bool awaitingPowerCycle_ = false;
  // How deep OnNext runs (a Cancel confirmed inside a stage is nested).
  int running_ = 0;
  // This press already sent the flow to the other chip's stage.
  bool hopped_ = false;
  // The page of the next stage says why it comes first.
  std::string stageNote_;
};

}  // namespace qen
