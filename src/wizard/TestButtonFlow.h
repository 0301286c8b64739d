// The older flow behind the "Test" button of god mode. It runs the wizard's
// own step field, one step per press, and where a step goes on by itself it
// sets the step and posts the start, so that the flow behind "Next >" runs
// it half a second later. Its pages and the pieces of its stages are the
// step machine's; what is its own is below: its texts and log lines, the
// search that goes straight into the VFD chip, the recovery question at
// every visit of recovery mode 1, and its own power-cycle check.
#pragma once

#include "platform/Scheduler.h"
#include "wizard/Pages.h"
#include "wizard/RunMemory.h"
#include "wizard/StageRunner.h"
#include "wizard/StepMachine.h"
#include "wizard/UnitConnection.h"
#include "wizard/WizardSession.h"
#include "wizard/WizardView.h"

namespace qen {

class RecoveryGate;

class TestButtonFlow {
 public:
  static constexpr const char* kCyclePower = "Please cycle power of unit.";
  static constexpr const char* kCheckCable = "Please check the power cord or serial cable...";
  // Instead of programming, when the chip that answered for the AVR chip
  // carries the VFD chip's boot status.
  static constexpr const char* kNotTheAvrChip =
      "The chip that answered holds the VFD chip's boot status: the AVR image is not "
      "programmed into it. Cycle the power of the unit and try again.\n";

  TestButtonFlow(WizardSession& session, WizardView& view, Pages& pages, StepMachine& steps,
                 StageRunner& runner, RunMemory& memory, UnitConnection& connection,
                 RecoveryGate& recovery, Scheduler& events)
      : session_(session),
        view_(view),
        pages_(pages),
        steps_(steps),
        runner_(runner),
        memory_(memory),
        connection_(connection),
        recovery_(recovery),
        events_(events) {}
  ~TestButtonFlow();
  TestButtonFlow(const TestButtonFlow&) = delete;
  TestButtonFlow& operator=(const TestButtonFlow&) = delete;

  // "Test": runs the step the wizard is at.
  void OnTest();

 private:
  void StartPage();
  void VfdStage(Step step);
  void AvrStage(Step step);
  // Recovery mode 1 asks at every visit; false when the press ends here.
  bool AskAtRecoveryMode1();
  // Before the AVR chip: only its own mark passes without a question;
  // false when the press ends here.
  bool CheckPowerCycle();
  void VfdDone(Step step);
  void AvrDone(Step step);
  // The stage's running text and log line; after a found unit they add
  // to the found text instead of replacing it.
  void Announce(Step step);
  void Say(int id);
  // Synchronises with the stage's chip; on failure its page shows and the
  // step moves to where the failure leads.
  bool Synchronise(Step step);
  // Sets the step and posts the start.
  void PostStart(Step step);

  WizardSession& session_;
  WizardView& view_;
  Pages& pages_;
  StepMachine& steps_;
  StageRunner& runner_;
  RunMemory& memory_;
  UnitConnection& connection_;
  RecoveryGate& recovery_;
  Scheduler& events_;
  bool append_ = false;
  Scheduler::Id posted_ = 0;
};

}  // namespace qen
