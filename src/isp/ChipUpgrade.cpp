#include "isp/ChipUpgrade.h"

#include "isp/BootloaderRecords.h"
#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "isp/FlashProgramming.h"
#include "platform/Format.h"

namespace qen {
namespace {

constexpr int kIdentifyAttempts = 4;

bool IsOtherChipsByte(uint8_t bootStatus, Chip ours) {
  return ChipOfByte(bootStatus) == OtherChip(ours);
}

}  // namespace

void ChipUpgrade::ShowFailureText(Failure code) {
  const char* text = nullptr;
  switch (code) {
    case Failure::ComPort:
      text = "Cannot initialize comport.";
      break;
    case Failure::UpgradeCommand:
      text = "Upgrade command failed to work.";
      break;
    case Failure::Erase:
      text = "Unable to erase chip.";
      break;
    case Failure::BlankCheck:
      text = "Blank check failed.";
      break;
    case Failure::Programming:
      text = "Programming the chip failed.";
      break;
    case Failure::Verification:
      text = "Verification of programming failed.";
      break;
    case Failure::Unknown:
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

bool ChipUpgrade::Fail(Failure code) {
  ShowFailureText(code);
  // Long enough to read the text before the flow moves on.
  ctx_.WaitPumping(1500);
  return false;
}

// The line names the step and gives its result as a number, 1 or 0.
bool ChipUpgrade::CancelOut(const char* step, bool result, bool show) {
  const std::string line = Format("%s returned - %d. Cancelling out.\n", step, result ? 1 : 0);
  if (show) ctx_.ShowStatus(line);
  ctx_.LogMessage(line);
  return false;
}

// Any other boot status (0 once an upgrade completed, a value this program
// never writes, or none read) does not say which chip waits in its
// bootloader: what the chip holds may. False when the chip is not to be
// programmed.
bool ChipUpgrade::CheckWhatItHolds(std::span<const uint8_t> image, bool marked) {
  if (!otherImageSet_) return true;
  // Images that start alike cannot tell the chips apart.
  bool alike = true;
  for (uint32_t row = 0; row < kIdentityRows; ++row) {
    alike &= FlashProgramming::ExpectedLine(image, row * 16) ==
             FlashProgramming::ExpectedLine(otherImage_, row * 16);
  }
  if (alike) return true;
  const FlashProgramming::StartMatch held =
      FlashProgramming(ctx_).CompareStart(otherImage_, kIdentityRows);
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

bool ChipUpgrade::UpgradeChip(std::span<const uint8_t> image, Chip chipToProgram,
                              int progressBase) {
  const uint8_t bootStatusValue = ChipByte(chipToProgram);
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
  if (!flash.ImageFits(image)) return false;

  // A record lost on the line should not end the upgrade before it has
  // begun: identification gets four tries with a short pause between.
  bool identified = identify.DetectMicro();
  for (int attempt = 1; !identified && attempt < kIdentifyAttempts; ++attempt) {
    ctx_.WaitPumping(250);
    identified = identify.DetectMicro();
  }
  if (!identified) return false;

  // What the chip was left with last time: 0 once an upgrade completed, or
  // the chip byte of the upgrade that was interrupted. The other chip's byte
  // means the other chip waits in its bootloader and answered in this
  // chip's place: its flash is not for this image.
  const std::optional<uint8_t> status = BootloaderRecords(ctx_).GetBootLoaderValue(kReadBootStatus);
  const bool read = status.has_value();
  const uint8_t bootStatus = status.value_or(0);
  if (!read) {
    ctx_.LogMessage("Unable to get boot status byte.\n");
    if (otherImageSet_) {
      // It might be the other chip's mark: with no way to tell, the chip is
      // left as it is and the stage can be tried again.
      ctx_.LogMessage("Cannot tell which chip answered: not programming it.\n");
      return false;
    }
  } else if (IsOtherChipsByte(bootStatus, chipToProgram)) {
    ctx_.LogMessage(Format(
        "The chip that answered is marked 0x%02X, the other chip's upgrade: not programming it.\n",
        bootStatus));
    otherChipAnswered_ = true;
    return false;
  }
  if (!CheckWhatItHolds(image, read && bootStatus == bootStatusValue)) return false;
  SetOverall(progressBase + progress::kIdentified);

  SetOverall(progressBase + progress::kErase);
  bool result = chip.ChipErase();
  if (ctx_.cancel) return CancelOut("Chip Erase", result, true);
  if (!result) return Fail(Failure::Erase);
  // Marked so that it restarts in its bootloader until programming is done.
  // A mark that did not take leaves the chip starting a half-written program
  // if the upgrade stops here; the final clear below still decides success.
  (void)chip.SetBootStatus(bootStatusValue);

  SetOverall(progressBase + progress::kBlankCheck);
  result = chip.BlankCheck();
  if (ctx_.cancel) return CancelOut("Blank check", result, true);
  if (!result) {
    ctx_.LogMessage("Error: Blank check failed. Trying to erase again.\n");
    result = chip.ChipErase();
    if (ctx_.cancel) {
      return CancelOut("Chip erase", result, true);
    }
    ctx_.WaitPumping(250);
    result = chip.BlankCheck();
    if (ctx_.cancel) {
      return CancelOut("Blank check", result, true);
    }
    if (!result) return Fail(Failure::BlankCheck);
  }

  SetOverall(progressBase + progress::kProgram);
  result = flash.ProgramChip(image);
  if (ctx_.cancel) return CancelOut("Programming", result, true);
  if (!result) return Fail(Failure::Programming);

  SetOverall(progressBase + progress::kVerify);
  result = flash.VerifyChip(image);
  if (ctx_.cancel) return CancelOut("Verify", result, false);
  if (!result) return Fail(Failure::Verification);

  SetOverall(progressBase + progress::kFinish);
  return chip.SetBootStatus(0);
}

}  // namespace qen
