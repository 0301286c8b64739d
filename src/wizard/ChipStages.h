// What the wizard keeps per chip of the unit, beside the physical facts of
// the unit's chip table (isp/ChipTypes.h): where the chip's share of the
// overall progress starts, whether its recovery modes send its unit
// command, and its three programming stages with their texts. The flows
// read these rows instead of asking which chip a step belongs to.
#pragma once

#include <cstdint>
#include <span>

#include "isp/ChipTypes.h"
#include "wizard/WizardSteps.h"

namespace qen {

enum class StageMode : uint8_t {
  Normal,     // the chip handed over by the unit's firmware
  Recovery1,  // retried after a power cycle
  Recovery2,  // retried with the chip's jumper fitted
};

struct WizardChipFacts {
  Chip chip;
  int progressBase;  // the overall progress where the chip's stages start
  // Its recovery modes hand it over with its unit command too; without,
  // they talk to a bootloader that already runs.
  bool recoverySendsCommand;
};

// One programming stage: its step, texts (string-table ids), where a failed
// synchronisation leads, and the ends of its log lines.
struct StageRow {
  Chip chip;
  StageMode mode;
  Step step;
  int runningText;
  int syncFailureText;
  int successText;
  int failureText;
  Step nextOnSyncFailure;
  const char* label;      // the word at the end of the wizard's log line
  const char* testLabel;  // what follows "<name> Chip" in the Test flow's log line
};

// A stage with its data, which WizardSession::SelectModel fills from the
// chosen model.
struct StageEntry : StageRow {
  const uint8_t* unitCommand = nullptr;  // null: no command is sent
  const uint8_t* image = nullptr;
  uint32_t imageSize = 0;
};

const WizardChipFacts& WizardChip(Chip chip);
std::span<const StageRow> StageRows();
// The row of a stage's step; null for a step that runs no stage.
const StageRow* RowOf(Step step);
Step StageStep(Chip chip, StageMode mode);
// The chip programmed after this one, if any.
const UnitChipFacts* NextChip(Chip chip);

}  // namespace qen
