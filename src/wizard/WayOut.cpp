#include "wizard/WayOut.h"

#include "platform/Format.h"
#include "wizard/ChipStages.h"

namespace qen {
namespace {

// A prompt that leads to the normal stage of a chip after the first: the
// power cycle between the chips.
bool BeforeALaterChip(Step next) {
  const StageRow* row = RowOf(next);
  return row != nullptr && row->mode == StageMode::Normal && ChipSlot(row->chip) > 0;
}

}  // namespace

void WayOut::Reset() {
  failuresInARow_ = 0;
  wrongChipInARow_ = 0;
  untoldInARow_ = 0;
}

void WayOut::Decided(Answerer who, bool otherMarked) {
  untoldInARow_ = who == Answerer::Unknown ? untoldInARow_ + 1 : 0;
  wrongChipInARow_ = who == Answerer::OtherChip && !otherMarked ? wrongChipInARow_ + 1 : 0;
}

WayOutChoice WayOut::Failed(Step step, std::optional<Chip> chip) {
  failuresInARow_ = failedStep_ == step ? failuresInARow_ + 1 : 1;
  failedStep_ = step;
  if (failuresInARow_ < kFailuresBeforeUnreliableLine) return {};
  if (chip) {
    failuresInARow_ = 0;
    return {WayOutPage::ChipFault, chip};
  }
  // The same stage failed three times in a row: programming the same chip
  // again over the same line will fail again. Say what to change; "Next >"
  // then retries the stage.
  failuresInARow_ = 0;
  return {WayOutPage::UnreliableLine, std::nullopt};
}

WayOutChoice WayOut::CannotTell(std::optional<Chip> stageJumper) {
  if (untoldInARow_ >= kUntoldBeforeServiceCentre) {
    // Every jumper not asked for is off and the chips still cannot be told
    // apart: erasing either is a guess, and a wrong guess leaves a chip
    // that never starts.
    untoldInARow_ = 0;
    return {WayOutPage::ServiceCentre, std::nullopt};
  }
  // The jumper this stage's page asked for stays; any other comes off.
  return {WayOutPage::NotToldApart, stageJumper};
}

WayOutChoice WayOut::PowerCycleBeforeFirst(std::optional<Chip> jumperOff,
                                           bool anyJumperAsked) const {
  // The chip was just programmed with its jumper holding it: the jumper
  // comes off with the power cycle that starts it.
  if (jumperOff) return {WayOutPage::RemoveJumperOf, jumperOff};
  // The wrong chip answers while a jumper the wizard asked for is still
  // fitted: that jumper holds it in its bootloader.
  if (anyJumperAsked) return {WayOutPage::RemoveJumpers, std::nullopt};
  // The other chip was told apart each time: the page says that it keeps
  // answering, not that the chips cannot be told apart.
  if (wrongChipInARow_ >= kWrongChipsBeforeJumperPage) {
    return {WayOutPage::RemoveJumpers, std::nullopt};
  }
  return {};
}

WayOutChoice WayOut::PromptBefore(Step next, bool anyJumperAsked) const {
  if (!BeforeALaterChip(next)) return {};
  // The first chip answered a later chip's stage while a jumper asked for
  // is still fitted: that jumper holds it in its bootloader through every
  // power cycle.
  if (anyJumperAsked && wrongChipInARow_ > 0) return {WayOutPage::RemoveJumpers, std::nullopt};
  if (wrongChipInARow_ >= kWrongChipsBeforeJumperPage) {
    return {WayOutPage::RemoveJumpers, std::nullopt};
  }
  return {};
}

void WayOut::ForgetJumpers(const WayOutChoice& choice, RunMemory& memory) {
  switch (choice.page) {
    case WayOutPage::RemoveJumperOf:
      if (choice.chip) memory.JumperOff(*choice.chip);
      break;
    case WayOutPage::RemoveJumpers:
      memory.JumpersOff();
      break;
    case WayOutPage::NotToldApart:
      memory.JumpersOff(choice.chip);
      break;
    case WayOutPage::Usual:
    case WayOutPage::ServiceCentre:
    case WayOutPage::UnreliableLine:
    case WayOutPage::JumperNeeded:
    case WayOutPage::ChipFault:
      break;
  }
}

std::string WayOut::Text(const WayOutChoice& choice) {
  switch (choice.page) {
    case WayOutPage::RemoveJumperOf:
      return kRemoveJ1;
    case WayOutPage::RemoveJumpers:
      return kRemoveJumpers;
    case WayOutPage::NotToldApart:
      return NotToldApart(choice.chip);
    case WayOutPage::ServiceCentre:
      return kCannotTell;
    case WayOutPage::UnreliableLine:
      return kUnreliableLine;
    case WayOutPage::JumperNeeded:
      return choice.chip ? JumperNeeded(*choice.chip) : std::string();
    case WayOutPage::ChipFault:
      return choice.chip ? ChipFault(*choice.chip) : std::string();
    case WayOutPage::Usual:
      break;
  }
  return {};
}

std::string WayOut::NotToldApart(std::optional<Chip> keep) {
  std::string jumpers;
  if (keep) {
    jumpers = Format(" - Remove any jumper from %s. Leave the jumper on %s. \r\n",
                     UnitChip(OtherChip(*keep)).jumper, UnitChip(*keep).jumper);
  } else {
    jumpers = " - Remove any jumpers from J1 and J2. \r\n";
  }
  return "The program cannot tell which chip of the unit is answering, so it has left that chip "
         "as it was. The following steps should be taken by a professional/service center. Try "
         "at your own risk.\r\n\r\n - Turn unit off using the power switch/button located on the "
         "rear panel. \r\n - Take off the top cover and the face covering. \r\n" +
         jumpers +
         " - Turn unit on using the power switch/button located on the rear panel. The standby "
         "LED (amber) will illuminate. Leave the unit in STANDBY.\r\n\r\nPress NEXT button "
         "when done.";
}

std::string WayOut::ChipFault(Chip chip) {
  return Format(
      "The %s chip has refused to be erased three times in a row: the chip itself, not the "
      "connection, is at fault.\r\n\r\nPlease bring your unit to an authorized QEN service "
      "center for repair.",
      ChipName(chip));
}

std::string WayOut::JumperNeeded(Chip chip) {
  const char* on = UnitChip(chip).jumper;
  const char* off = UnitChip(OtherChip(chip)).jumper;
  return Format(
      "The jumper must be on %s, and no jumper on %s. The program has left the chip that answered "
      "as it was.\r\n\r\n - Turn unit off using the power switch/button located on the rear "
      "panel. \r\n - Remove any jumper from %s. Put a jumper on %s. \r\n - Turn unit on using the "
      "power switch/button located on the rear panel. The standby LED (amber) will illuminate. "
      "Leave the unit in STANDBY.\r\n\r\nPress NEXT button when done.",
      on, off, off, on);
}

}  // namespace qen
