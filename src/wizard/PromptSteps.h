// The steps that only show a prompt and wait for "Next >": what each says,
// the step its press runs and the overall progress meanwhile. Both flows,
// the wizard's and the older one behind "Test", read this one table.
#pragma once

#include "services/StringTable.h"
#include "wizard/WizardSteps.h"

namespace qen {

struct PromptStep {
  Step step;
  int text;  // string-table id
  Step next;
  int progress;
};

// clang-format off
inline constexpr PromptStep kPromptSteps[] = {
    // step                       text                        next                progress
    {Step::PowerCycleBeforeAvr,  str::kPowerCyclePrompt,     Step::Avr,          50},
    {Step::CheckCable,           str::kCheckCable,           Step::Vfd,          0},
    {Step::PowerCycleRecovery,   str::kPowerCyclePrompt,     Step::VfdRecovery1, 0},
    // The page of recovery mode 1's failure (a jumper on J2).
    {Step::JumperRoute,          str::kVfdRecovery1SyncFailed, Step::VfdRecovery2, 0},
};
// clang-format on

// The prompt of a step; null for a step that is no prompt.
constexpr const PromptStep* PromptOf(Step step) {
  for (const PromptStep& prompt : kPromptSteps) {
    if (prompt.step == step) return &prompt;
  }
  return nullptr;
}

}  // namespace qen
