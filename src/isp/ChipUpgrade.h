// The one call that takes a synchronised chip to a programmed one: identify,
// erase and mark it, make sure it is blank, program and verify the image,
// then clear the boot status so the chip starts its new firmware. Failures
// show a numbered text in the status pane; a Cancel is noticed after each
// long step.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "isp/ChipContents.h"
#include "isp/ChipDecision.h"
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

  // What the run knows of the other chip (its image, whether it was
  // verified or seen running). Before erasing, UpgradeChip decides which
  // chip answered from the chip's mark, what it holds and this: a chip that
  // is not this one, or that cannot be told, is left untouched.
  void SetWhatTheRunKnows(const WhatTheRunKnows& known) { known_ = known; }

  // Asked when nothing decides which chip answered; true programs it as
  // this chip. Unset (the wizard), such a chip is left untouched. A chip
  // programmed on this word is marked 0xFF, not with its chip byte: the
  // byte would be trusted first ever after, and the word may be wrong.
  std::function<bool(Chip chip)> askWhenUnknown;
  // Asked when only the jumper a page asked for would tell that the chip
  // that answered is this one: true when the owner confirms that it sits
  // on this chip's header.
  std::function<bool(Chip chip)> confirmJumper;
  // Set, the chip is read back whole once it is known to be this one and
  // before it is erased (ChipReading): a chip that holds exactly the image
  // with boot status 0 is left as it is and counts as programmed
  // (UpToDate), and what any other chip holds goes to keepBackup first,
  // unless it is blank or holds nothing but (part of) the image or the
  // model's image for it. keepBackup answers false when the backup could
  // not be kept (it says why): nothing is erased then. A read that the
  // line does not give stops the stage too: a chip is not erased unread.
  std::function<bool(Chip chip, const ChipContents& contents, uint8_t bootStatus)> keepBackup;
  // The model's image for the chip, where the image to program is another
  // (a backup put back, a file): a chip holding it needs no backup. Empty:
  // the image itself.
  std::span<const uint8_t> modelImage;
  // What each chip is known to have held (backups of them, the model's
  // images): after the decision, a chip whose first rows are one of the
  // other chip's and none of this chip's is left untouched, and a chip the
  // decision could not tell whose first rows are only this chip's is this
  // one. A backup of one chip never goes into the other.
  std::vector<std::span<const uint8_t>> thisChipHeld;
  std::vector<std::span<const uint8_t>> otherChipHeld;
  // Told what the decision found, before anything is erased.
  std::function<void(const ChipDecision& answered)> onDecided;
  // Told before each step that changes the chip begins ("erase", "mark
  // 0xCA", "blank check", "program", "verify", "status 0"; result nullptr)
  // and when it ended (result "done", "failed" or "cancelled").
  std::function<void(Chip chip, const std::string& step, const char* result)> onStep;

  // What the last UpgradeChip decided about the chip that answered;
  // Unknown also when it stopped before deciding.
  const ChipDecision& Answered() const { return answered_; }
  // The failure code of the last UpgradeChip that failed with one; nothing
  // when it succeeded, was cancelled or stopped without a code.
  std::optional<Failure> LastFailure() const { return failure_; }
  // The last UpgradeChip found the chip holding exactly its image with
  // boot status 0 and changed nothing.
  bool UpToDate() const { return upToDate_; }

  // The text of a failure code in the status pane (not in the log); nothing
  // for a code without a text.
  void ShowFailureText(Failure code);

 private:
  bool Fail(Failure code);
  // Runs one step of the chip's sequence between the two calls of onStep.
  template <class Step>
  bool Stepped(Chip chip, const std::string& name, Step step);
  bool CancelOut(const char* step, bool result, bool show);
  void SetOverall(int position);
  // What thisChipHeld and otherChipHeld say of the chip that answered.
  void WeighWhatEachChipHeld(Chip chip);
  // The read before the erase: false when the stage stops here, true when
  // it goes on to the erase; upToDate_ set when nothing is to be done.
  bool BeforeErase(std::span<const uint8_t> image, Chip chip);

  OperationContext& ctx_;
  WhatTheRunKnows known_;
  ChipDecision answered_;
  std::optional<Failure> failure_;
  bool upToDate_ = false;
};

}  // namespace qen
