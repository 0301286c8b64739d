// The pieces of a programming stage that both flows run, the wizard's
// behind "Next >" and the older one behind "Test": the start of a stage
// (busy, and a confirmed Cancel ends it), synchronising with the row's
// chip, announcing the stage, and programming the chip once the decision
// which chip answered says it is that chip. What the run knows of the
// chips comes from, and goes back to, the run's memory.
#pragma once

#include <cstdint>
#include <string>

#include "wizard/ChipStages.h"
#include "wizard/RunMemory.h"
#include "wizard/WizardSession.h"
#include "wizard/WizardView.h"

namespace qen {

// How a stage ended.
enum class StageResult : uint8_t {
  StoppedAfterSync,         // synchronisation failed; waits for "Next >"
  StoppedAfterProgramming,  // programmed or failed; waits for "Next >"
  StepChanged,              // the step was changed: go on with it at once
};

class StageRunner {
 public:
  StageRunner(WizardSession& session, WizardView& view, RunMemory& memory)
      : session_(session), view_(view), memory_(memory) {}

  // The start of every stage: busy, and true when a confirmed Cancel ends
  // it at once (the cancelled page is next).
  [[nodiscard]] bool Cancelled();
  // Synchronises with the row's chip; on failure shows the row's text
  // (appended when append): the row's nextOnSyncFailure is next.
  [[nodiscard]] bool Synchronise(const StageEntry& row, bool append);
  // The stage's cancel caption, running text (appended when append), log
  // line and first progress.
  void Announce(const StageEntry& row, const std::string& logLine, bool append);
  // Programs the row's chip once it is known to be that chip, from what the
  // run knows of the other one; settleMs: the pause after synchronising.
  ChipRun ProgramChip(const StageEntry& row, uint32_t settleMs = 500);

  // Asked when only the jumper a page asked for tells which chip answered.
  static std::string JumperQuestion(Chip chip);

 private:
  bool ConfirmJumper(Chip chip);

  WizardSession& session_;
  WizardView& view_;
  RunMemory& memory_;
};

}  // namespace qen
