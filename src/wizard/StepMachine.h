// The step machine behind "Next >": each press runs the current wizard
// step, which either waits for the next press or moves on at once. The six
// programming stages (normal, recovery mode 1 and 2, for each chip) run
// from one table through RunStage.
#pragma once

#include <array>
#include <string>

#include "firmware/ModelCatalogue.h"
#include "wizard/WizardSteps.h"

namespace qen {

class UpgradeDialog;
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

  StepMachine(UpgradeDialog& dialog, Recovery& recovery);

  // "Next >": runs steps until one waits for the user.
  void OnNext();
  // The Exit/Cancel button, Escape and the close box: confirms and cancels
  // what runs, or confirms and closes the window.
  void OnCancel();
  // One programming stage, for the steps Vfd to AvrRecovery2.
  int RunStage(Step step);
  // Makes the named model current and fills the stage table from it: 1, or
  // 0 (nothing changed) when the catalogue does not know the name.
  int SelectModel(const std::string& name);

  // The two ends of a search, shared with the older flow behind "Test":
  // the found text, shown for a second and a half; and the page that lists
  // the supported models and asks for the port and model by hand (no model
  // preselected), opening with notFound, or with cancelled when the search
  // was cancelled. The caller sets the step that follows.
  void ShowFoundUnit(const UnitDiscovery& discovery);
  void ShowNotFound(const char* notFound, const char* cancelled);

  // Back to the start page on the next press ("-> Adv" leaves the wizard).
  void Restart() { step_ = Step::Start; }
  // The older flow behind "Test" programmed the VFD chip: the AVR stage it
  // hands over to may finish the upgrade.
  void MarkVfdProgrammed() { vfdProgrammed_ = true; }

  Step CurrentStep() const { return step_; }
  bool AwaitingPowerCycle() const { return awaitingPowerCycle_; }
  const std::array<StageEntry, 6>& Stages() const { return stages_; }
  const ModelRecord* CurrentModel() const { return model_; }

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

  // Shown instead of the power-cycle prompt when a stage has found the
  // other chip in its chip's place twice in a row: the power cycle asked
  // for did not take it out of its bootloader, and a jumper left fitted
  // (J1 from the AVR chip's recovery, J2 from the VFD chip's) does that.
  static constexpr const char* kRemoveJumpers =
      "The wrong chip of the unit is still answering.\r\n\r\nA jumper left on J1 or J2 keeps "
      "a chip waiting for new firmware:\r\n\r\n - Turn unit off using the power switch/button "
      "located on the rear panel.\r\n - Take off the top cover and the face covering.\r\n - "
      "Remove the jumpers from J1 and J2.\r\n - Turn unit on using the power switch/button "
      "located on the rear panel. The standby LED (amber) will illuminate. Leave the unit in "
      "STANDBY.\r\n\r\nPress NEXT button when done.";

 private:
  // The steps; each returns true when OnNext goes on at once.
  bool StartPage();
  bool Search();
  bool VfdStage();
  bool Finished();
  bool Cancelled();
  bool Prompt(int text, Step next, int progress);
  // Shows the power-cycle prompt at the end of a stage; the next press runs
  // the VFD stage. A RunStage result.
  int AskPowerCycleThenVfd();

  // A port whose device vanished (the adapter unplugged) is closed after
  // the failed stage and opened again, by the same name, when a stage next
  // runs, so "Next >" retries once the adapter is back.
  void CloseIfGone();
  void ReopenIfLost();
  void SetOverall(int position);

  UpgradeDialog& dialog_;
  Recovery& recovery_;
  std::array<StageEntry, 6> stages_;
  const ModelRecord* model_ = nullptr;
  Step step_ = Step::Start;
  // The wizard waits for the user after asking for a power cycle; a
  // confirmed Cancel then shows the cancelled page at once.
  bool awaitingPowerCycle_ = false;
  bool portLost_ = false;
  // The last search found nothing: the VFD stage takes the port and model
  // from the selection group. After a successful search it never does, so a
  // port lost later cannot swap the found model for whatever the model box
  // shows.
  bool handPicked_ = false;
  // How deep OnNext runs (a Cancel confirmed inside a stage is nested).
  int running_ = 0;
  // A VFD stage has programmed its chip since the start page: only then may
  // a programmed AVR chip lead to the finished page.
  bool vfdProgrammed_ = false;
  // This press already sent the flow to the other chip's stage.
  bool hopped_ = false;
  // The page asking to fit J1 was shown and no page has asked to remove it
  // since (it stays fitted across "Re-start").
  bool askedForJ1_ = false;
  // Stages in a row that found the other chip in their chip's place, after
  // the power-cycle check or by what it holds.
  int wrongChip_ = 0;
};

}  // namespace qen
