#include "isp/ChipUpgrade.h"

#include "isp/BootloaderRecords.h"
#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "isp/FlashProgramming.h"
#include "platform/Format.h"

namespace qen {
namespace {

constexpr int kIdentifyAttempts = 4;

// The chip bytes the two stages mark their chips with.
constexpr uint8_t kVfdChipByte = 0xCA;
constexpr uint8_t kAvrChipByte = 0xC9;

bool IsOtherChipsByte(uint8_t bootStatus, uint8_t ours) {
  return (bootStatus == kVfdChipByte || bootStatus == kAvrChipByte) && bootStatus != ours;
}

}  // namespace

void ChipUpgrade::ShowFailureText(int code) {
  const char* text = nullptr;
  switch (code) {
    case failure::kComPort:
      text = "Cannot initialize comport.";
      break;
    case failure::kUpgradeCommand:
      text = "Upgrade command failed to work.";
      break;
    case failure::kErase:
      text = "Unable to erase chip.";
      break;
    case failure::kBlankCheck:
      text = "Blank check failed.";
      break;
    case failure::kProgramming:
      text = "Programming the chip failed.";
      break;
    case failure::kVerification:
      text = "Verification of programming failed.";
      break;
    case failure::kUnknown:
      text = "Unknown failure.";
      break;
    default:
      return;
  }
  ctx_.ShowStatus(text);
}

void ChipUpgrade::SetOverall(int position) {
  ctx_.ui.SetOverallProgress(position);
}

int ChipUpgrade::Fail(int code) {
  ShowFailureText(code);
  // Long enough to read the text before the flow moves on.
  ctx_.WaitPumping(1500);
  return 0;
}

int ChipUpgrade::CancelOut(const char* format, int result, bool show) {
  const std::string line = Format(format, result);
  if (show) ctx_.ShowStatus(line);
  ctx_.LogMessage(line);
  return 0;
}

// Any other boot status (0 once an upgrade completed, a value this program
// never writes, or none read) does not say which chip waits in its
// bootloader: what the chip holds may. False when the chip is not to be
// programmed.
bool ChipUpgrade::CheckWhatItHolds(const uint8_t* image, uint32_t count, bool marked) {
  if (otherImage_ == nullptr) return true;
  // Images that start alike cannot tell the chips apart.
  bool alike = true;
  for (uint32_t row = 0; row < kIdentityRows; ++row) {
    alike &= FlashProgramming::ExpectedLine(image, count, row * 16) ==
             FlashProgramming::ExpectedLine(otherImage_, otherCount_, row * 16);
  }
  if (alike) return true;
  const FlashProgramming::StartMatch held =
      FlashProgramming(ctx_).CompareStart(otherImage_, otherCount_, kIdentityRows);
  if (held == FlashProgramming::StartMatch::Holds) {
    if (marked) {
      heldOtherImage_ = true;
      ctx_.LogMessage("The chip holds the other chip's image: programming its own over it.\n");
      return true;
    }
    otherImageAnswered_ = true;
    ctx_.LogMessage("The chip that answered holds the other chip's image: not programming it.\n");
    return false;
  }
  if (held == FlashProgramming::StartMatch::Unread) {
    // Not even a chip marked as this one is erased unread: what it holds
    // may be the one sign that an earlier stage gave it the wrong image.
    ctx_.LogMessage("Could not read the chip back to tell which chip answered.\n");
    return false;
  }
  return true;
}

int ChipUpgrade::UpgradeChip(const uint8_t* image, uint32_t count, uint8_t bootStatusValue,
                             int progressBase) {
  ChipIdentification identify(ctx_);
  ChipMaintenance chip(ctx_);
  FlashProgramming flash(ctx_);

  SetOverall(progressBase + progress::kStart);
  ctx_.busy = 1;
  otherChipAnswered_ = false;
  otherImageAnswered_ = false;
  heldOtherImage_ = false;
  // Refused before the chip is touched: erasing it and then finding that
  // the image cannot be written would leave it with nothing.
  if (!flash.ImageFits(count)) return 0;

  // A record lost on the line should not end the upgrade before it has
  // begun: identification gets four tries with a short pause between.
  int identified = identify.DetectMicro();
  for (int attempt = 1; !identified && attempt < kIdentifyAttempts; ++attempt) {
    ctx_.WaitPumping(250);
    identified = identify.DetectMicro();
  }
  if (!identified) return 0;

  // What the chip was left with last time: 0 once an upgrade completed, or
  // the chip byte of the upgrade that was interrupted. The other chip's byte
  // means the other chip waits in its bootloader and answered in this
  // chip's place: its flash is not for this image.
  uint8_t bootStatus = 0;
  const bool read = BootloaderRecords(ctx_).GetBootLoaderValue(bootStatus, kReadBootStatus) != 0;
  if (!read) {
    ctx_.LogMessage("Unable to get boot status byte.\n");
    if (otherImage_ != nullptr) {
      // It might be the other chip's mark: with no way to tell, the chip is
      // left as it is and the stage can be tried again.
      ctx_.LogMessage("Cannot tell which chip answered: not programming it.\n");
      return 0;
    }
  } else if (IsOtherChipsByte(bootStatus, bootStatusValue)) {
    ctx_.LogMessage(Format(
        "The chip that answered is marked 0x%02X, the other chip's upgrade: not programming it.\n",
        bootStatus));
    otherChipAnswered_ = true;
    return 0;
  }
  if (!CheckWhatItHolds(image, count, read && bootStatus == bootStatusValue)) return 0;
  SetOverall(progressBase + progress::kIdentified);

  SetOverall(progressBase + progress::kErase);
  int result = chip.ChipErase();
  if (ctx_.cancel) return CancelOut("Chip Erase returned - %d. Cancelling out.\n", result, true);
  if (!result) return Fail(failure::kErase);
  // Marked so that it restarts in its bootloader until programming is done.
  chip.SetBootStatus(bootStatusValue);

  SetOverall(progressBase + progress::kBlankCheck);
  result = chip.BlankCheck();
  if (ctx_.cancel) return CancelOut("Blank check returned - %d. Cancelling out.\n", result, true);
  if (!result) {
    ctx_.LogMessage("Error: Blank check failed. Trying to erase again.\n");
    result = chip.ChipErase();
    if (ctx_.cancel) {
      return CancelOut("Chip erase returned - %d. Cancelling out.\n", result, true);
    }
    ctx_.WaitPumping(250);
    result = chip.BlankCheck();
    if (ctx_.cancel) {
      return CancelOut("Blank check returned - %d. Cancelling out.\n", result, true);
    }
    if (!result) return Fail(failure::kBlankCheck);
  }

  SetOverall(progressBase + progress::kProgram);
  result = flash.ProgramChip(image, count);
  if (ctx_.cancel) return CancelOut("Programming returned - %d. Cancelling out.\n", result, true);
  if (!result) return Fail(failure::kProgramming);

  SetOverall(progressBase + progress::kVerify);
  result = flash.VerifyChip(image, count);
  if (ctx_.cancel) return CancelOut("Verify returned - %d. Cancelling out.\n", result, false);
  if (!result) return Fail(failure::kVerification);

  SetOverall(progressBase + progress::kFinish);
  return chip.SetBootStatus(0);
}

}  // namespace qen
