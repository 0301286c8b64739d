#include "wizard/WizardSession.h"

#include "wizard/WizardFlags.h"

namespace qen {
namespace {

constexpr int kFailureText = 32;

}  // namespace

WizardSession::WizardSession(uint8_t flags, SerialBackend& backend, Clock& clock, Reporter& report,
                             OperationUi& ui)
    : port(backend),
      ctx(port, clock, report, ui),
      godMode_((flags & flags::kGodMode) != 0),
      statusDisplay_((flags & flags::kStatus) != 0),
      loggingEnabled_((flags & flags::kUnlogged) == 0),
      stages_{{
          {27, 29, 24, kFailureText, Step::VfdRecovery1, nullptr, nullptr, 0, Chip::Vfd, ""},
          {22, 30, 24, kFailureText, Step::VfdRecovery2, nullptr, nullptr, 0, Chip::Vfd,
           "Retrying"},
          {23, 31, 25, kFailureText, Step::Start, nullptr, nullptr, 0, Chip::Vfd,
           "Retrying with jumper"},
          {36, 33, 20, kFailureText, Step::AvrRecovery1, nullptr, nullptr, 0, Chip::Avr, ""},
          {37, 34, 20, kFailureText, Step::AvrRecovery2, nullptr, nullptr, 0, Chip::Avr,
           "Retrying."},
          {38, 35, 20, kFailureText, Step::Start, nullptr, nullptr, 0, Chip::Avr,
           "Retrying with jumper."},
      }} {}

bool WizardSession::SelectModel(const std::string& name) {
  const ModelRecord* record = FindModel(name.c_str());
  if (record == nullptr) return false;
  model_ = record;
  for (size_t row = 0; row < stages_.size(); ++row) {
    StageEntry& stage = stages_[row];
    const uint8_t chip = static_cast<uint8_t>(stage.chip);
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
