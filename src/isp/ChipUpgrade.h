// The one call that takes a synchronised chip to a programmed one: identify,
// erase and mark it, make sure it is blank, program and verify the image,
// then clear the boot status so the chip starts its new firmware. Failures
// show a numbered text in the status pane; a Cancel is noticed after each
// long step.
#pragma once

#include <cstdint>
#include <span>

#include "isp/ChipTypes.h"
#include "serial/OperationContext.h"

namespace qen {

// Failure codes, with the texts ShowFailureText shows for them; the numbers
// are those the older tools report.
enum class Failure : int {
  ComPort = -1,
  UpgradeCommand = -2,
  Erase = -3,
  BlankCheck = -4,
  Programming = -5,
  Verification = -6,
  Unknown = 69,
};

// Overall progress bar positions, from the chip's progress base.
namespace progress {
constexpr int kStart = 0;
constexpr int kIdentified = 1;
constexpr int kErase = 3;
constexpr int kBlankCheck = 6;
constexpr int kProgram = 9;
constexpr int kVerify = 24;
constexpr int kFinish = 39;
}  // namespace progress

class ChipUpgrade {
 public:
  explicit ChipUpgrade(OperationContext& ctx) : ctx_(ctx) {}

  // image holds the bytes for addresses 0 upward (at most 65,536) of chip,
  // whose byte marks it while it is being programmed. Sets the busy flag
  // and leaves it set. True when the chip was programmed, verified and its
  // boot status cleared.
  [[nodiscard]] bool UpgradeChip(std::span<const uint8_t> image, Chip chip, int progressBase);

  // The other chip's image of the same model. Once set, UpgradeChip reads
  // back the first rows of the chip that answered before erasing it: a chip
  // not marked with this chip's byte that holds the other image is the
  // other chip, and is left untouched. So is a chip whose boot status or
  // first rows cannot be read.
  void SetOtherChipsImage(std::span<const uint8_t> image) {
    otherImage_ = image;
    otherImageSet_ = true;
  }

  // The last UpgradeChip found the chip that answered marked with the other
  // chip's byte: the other chip waits in its bootloader from an interrupted
  // upgrade, holds the line, and was left untouched.
  bool OtherChipAnswered() const { return otherChipAnswered_; }

  // The last UpgradeChip found the chip that answered holding the start of
  // the other chip's image without being marked as this chip: the other
  // chip, programmed and waiting in its bootloader. It was left untouched.
  bool OtherImageAnswered() const { return otherImageAnswered_; }

  // The last UpgradeChip found the chip that answered marked as this chip
  // (its own unit command put it in its bootloader) but holding the start of
  // the other chip's image: an earlier stage gave it the wrong image, so the
  // other chip has not had its own. Its image was written over it.
  bool HeldOtherImage() const { return heldOtherImage_; }

  // The text of a failure code in the status pane (not in the log); nothing
  // for a code without a text.
  void ShowFailureText(Failure code);

 private:
  bool Fail(Failure code);
  bool CancelOut(const char* step, bool result, bool show);
  void SetOverall(int position);
  bool CheckWhatItHolds(std::span<const uint8_t> image, bool marked);

  OperationContext& ctx_;
  bool otherChipAnswered_ = false;
  bool otherImageAnswered_ = false;
  bool heldOtherImage_ = false;
  std::span<const uint8_t> otherImage_;  // empty until set
  bool otherImageSet_ = false;
};

}  // namespace qen
