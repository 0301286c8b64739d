#include "wizard/WizardSession.h"

#include "services/StringTable.h"
#include "wizard/WizardFlags.h"

namespace qen {
namespace {

constexpr int kFailureText = str::kUpgradeFailed;

}  // namespace

WizardSession::WizardSession(uint8_t flags, SerialBackend& backend, Clock& clock, Reporter& report,
                             OperationUi& ui)
    : port(backend),
      ctx(port, clock, report, ui),
      godMode_((flags & flags::kGodMode) != 0),
      statusDisplay_((flags & flags::kStatus) != 0),
      loggingEnabled_((flags & flags::kUnlogged) == 0),
      stages_{{
          {str::kVfdRunning, str::kVfdSyncFailed, str::kVfdDone, kFailureText, Step::VfdRecovery1,
           nullptr, nullptr, 0, Chip::Vfd, ""},
          {str::kVfdRecovery1Running, str::kVfdRecovery1SyncFailed, str::kVfdDone, kFailureText,
           Step::VfdRecovery2, nullptr, nullptr, 0, Chip::Vfd, "Retrying"},
          {str::kVfdRecovery2Running, str::kVfdRecovery2SyncFailed, str::kVfdDoneRemoveJumper,
           kFailureText, Step::Start, nullptr, nullptr, 0, Chip::Vfd, "Retrying with jumper"},
          {str::kAvrRunning, str::kAvrSyncFailed, str::kProgrammingComplete, kFailureText,
           Step::AvrRecovery1, nullptr, nullptr, 0, Chip::Avr, ""},
          {str::kAvrRecovery1Running, str::kAvrRecovery1SyncFailed, str::kProgrammingComplete,
           kFailureText, Step::AvrRecovery2, nullptr, nullptr, 0, Chip::Avr, "Retrying."},
          {str::kAvrRecovery2Running, str::kAvrRecovery2SyncFailed, str::kProgrammingComplete,
           kFailureText, Step::Start, nullptr, nullptr, 0, Chip::Avr, "Retrying with jumper."},
      }} {}

bool WizardSession::SelectModel(const std::string& name) {
  const ModelRecord* record = FindModel(name.c_str());
  if (record == nullptr) return false;
  model_ = record;
  for (size_t row = 0; row < stages_.size(); ++row) {
    StageEntry& stage = stages_[row];
    const Chip chip = stage.chip;
    const FirmwareImage image = record->Image(chip);
    stage.image = image.data;
    stage.imageSize = image.size;
    // The VFD recovery modes talk to a bootloader that already runs: no
    // command. The AVR chip is always handed over by the running firmware.
    stage.unitCommand = (row == 1 || row == 2) ? nullptr : record->Command(chip);
  }
  return true;
}

const StageEntry& WizardSession::Stage(Step step) const {
  return stages_[static_cast<size_t>(static_cast<int>(step) - static_cast<int>(Step::Vfd))];
}

}  // namespace qen
