/*
 * Holds two constant tables, one row of facts per chip and one row per programming stage, and
 * finds rows by linear search. Each chip has three stage rows, Normal, Recovery1 and Recovery2,
 * and a failed synchronisation leads to the next mode's step, with Recovery2 leading back to
 * Step::Start.
 */
#include "wizard/ChipStages.h"

#include "services/StringTable.h"

namespace qen {
namespace {

// clang-format off
constexpr WizardChipFacts kChips[] = {
    // chip       progress base  recovery sends its command
    {Chip::Vfd,  0,              false},
    {Chip::Avr,  50,             true},
};

// Every stage shares the same failure text.
constexpr int kFailed = str::kUpgradeFailed;

constexpr StageRow kRows[] = {
    {Chip::Vfd, StageMode::Normal, Step::Vfd,
     str::kVfdRunning, str::kVfdSyncFailed, str::kVfdDone, kFailed,
     Step::VfdRecovery1, "", " first."},
    {Chip::Vfd, StageMode::Recovery1, Step::VfdRecovery1,
     str::kVfdRecovery1Running, str::kVfdRecovery1SyncFailed, str::kVfdDone, kFailed,
     Step::VfdRecovery2, "Retrying", ". Retrying."},
    {Chip::Vfd, StageMode::Recovery2, Step::VfdRecovery2,
     str::kVfdRecovery2Running, str::kVfdRecovery2SyncFailed, str::kVfdDoneRemoveJumper, kFailed,
     Step::Start, "Retrying with jumper", ". Retrying with jumper."},
    {Chip::Avr, StageMode::Normal, Step::Avr,
     str::kAvrRunning, str::kAvrSyncFailed, str::kProgrammingComplete, kFailed,
     Step::AvrRecovery1, "", "."},
    {Chip::Avr, StageMode::Recovery1, Step::AvrRecovery1,
     str::kAvrRecovery1Running, str::kAvrRecovery1SyncFailed, str::kProgrammingComplete, kFailed,
     Step::AvrRecovery2, "Retrying.", ". Retrying."},
    {Chip::Avr, StageMode::Recovery2, Step::AvrRecovery2,
     str::kAvrRecovery2Running, str::kAvrRecovery2SyncFailed, str::kProgrammingComplete, kFailed,
     Step::Start, "Retrying with jumper.", ". Retrying with jumper."},
};
// clang-format on

static_assert(std::size(kChips) == kUnitChipCount, "one row per chip of the unit");

}  // namespace

const WizardChipFacts& WizardChip(Chip chip) {
  for (const WizardChipFacts& facts : kChips) {
    if (facts.chip == chip) return facts;
  }
  // A chip with no row falls back to the first row, the VFD chip's, rather than failing.
  return kChips[0];
}

std::span<const StageRow> StageRows() {
  return kRows;
}

const StageRow* RowOf(Step step) {
  for (const StageRow& row : kRows) {
    if (row.step == step) return &row;
  }
  return nullptr;
}

Step StageStep(Chip chip, StageMode mode) {
  for (const StageRow& row : kRows) {
    if (row.chip == chip && row.mode == mode) return row.step;
  }
  // A chip and mode with no stage row yield Step::Start.
  return Step::Start;
}

const UnitChipFacts* NextChip(Chip chip) {
  // With two chips, the chip in slot 0 yields the chip in slot 1, and the chip in slot 1 yields
  // null because the next slot equals kUnitChipCount.
  const size_t next = ChipSlot(chip) + 1;
  return next < kUnitChipCount ? &kUnitChips[next] : nullptr;
}

}  // namespace qen
