// The older flow behind the "Test" button of god mode: one step per press
// over the wizard's steps, with its own texts and checks, and where a step
// goes on by itself it hands over to the flow behind "Next >" half a
// second later (the posted start), as the wizard's own start does.
#pragma once

#include "platform/Scheduler.h"
#include "wizard/WizardSteps.h"

namespace qen {

class UpgradeDialog;

class TestFlow {
 public:
  static constexpr const char* kCyclePower = "Please cycle power of unit.";
  static constexpr const char* kCheckCable = "Please check the power cord or serial cable...";
  // Instead of programming, when the chip that answered for the AVR chip
  // carries the VFD chip's boot status.
  static constexpr const char* kNotTheAvrChip =
      "The chip that answered holds the VFD chip's boot status: the AVR image is not "
      "programmed into it. Cycle the power of the unit and try again.\n";

  explicit TestFlow(UpgradeDialog& dialog) : dialog_(dialog) {}
  ~TestFlow();
  TestFlow(const TestFlow&) = delete;
  TestFlow& operator=(const TestFlow&) = delete;

  // "Test": runs the step the wizard is at.
  void OnTest();
  // The step the next press of "Test" runs: the wizard's, as "Next >",
  // "-> Adv" or Cancel last left it, or as this flow last set it.
  Step CurrentStep();
  // "-> Adv": back to the start page.
  void Restart();

 private:
  // The steps; each stops by itself, waits for the next press or posts the
  // start.
  void StartPage();
  bool Search();  // true: found, the VFD chip follows in the same press
  void VfdStage(Step step);
  void AvrStage(Step step);
  void Finished();
  void Cancelled();
  void Prompt(int text, Step next, int progress);

  // The instruction box: after a found unit the VFD step adds to the found
  // text instead of replacing it.
  void Say(int id);
  void SetOverall(int position);
  // Sets the step and posts the start: the flow behind "Next >" runs it
  // half a second later.
  void PostStart(Step step);
  void RunPosted(Step step);
  // The pages of the flow behind "Next >" that a posted start reaches.
  void NextFinished();
  void NextCancelled();
  // Takes the wizard's step when "Next >", "-> Adv" or Cancel moved it.
  void Sync();
  void Seen();

  UpgradeDialog& dialog_;
  Step step_ = Step::Start;
  Step seen_ = Step::Start;  // the wizard's step when this flow last looked
  bool append_ = false;
  Scheduler::Id posted_ = 0;
};

}  // namespace qen
