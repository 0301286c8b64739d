/*
 * Builds the session from the start-up flags byte and keeps its stage table. The constructor reads
 * three switches from the byte (a set unlogged bit turns logging off) and makes one stage entry
 * per stage row, in row order. SelectModel later fills each entry's image and command from the
 * catalogue record, and Stage finds an entry by its step.
 */
#include "wizard/WizardSession.h"

#include "wizard/WizardFlags.h"

namespace qen {
// ctx is built on port, so port must stay declared before ctx in the header, because members are
// initialized in declaration order whatever this list says.
WizardSession::WizardSession(uint8_t flags, SerialBackend& backend, Clock& clock, Reporter& report,
                             OperationUi& ui)
    : port(backend),
      ctx(port, clock, report, ui),
      godMode_((flags & flags::kGodMode) != 0),
      statusDisplay_((flags & flags::kStatus) != 0),
      loggingEnabled_((flags & flags::kUnlogged) == 0) {
  for (const StageRow& row : StageRows()) stages_.push_back(StageEntry{row});
}

bool WizardSession::SelectModel(const std::string& name) {
  const ModelRecord* record = FindModel(name.c_str());
  if (record == nullptr) return false;
  model_ = record;
  // Every stage takes its chip's image from the record, recovery stages included; only whether a
  // command is sent depends on the mode.
  for (StageEntry& stage : stages_) {
    const FirmwareImage image = record->Image(stage.chip);
    stage.image = image.data;
    stage.imageSize = image.size;
    // A recovery mode whose chip is not handed over by the running firmware
    // talks to a bootloader that already runs: no command.
    const bool sends =
        stage.mode == StageMode::Normal || WizardChip(stage.chip).recoverySendsCommand;
    stage.unitCommand = sends ? record->Command(stage.chip) : nullptr;
  }
  return true;
}

const StageEntry& WizardSession::Stage(Step step) const {
  for (const StageEntry& stage : stages_) {
    if (stage.step == step) return stage;
  }
  // A step with no stage row, such as Start, Search or Finished, answers the first row's entry
  // instead of failing.
  return stages_.front();
}

}  // namespace qen
