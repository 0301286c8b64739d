#include "isp/ChipUpgrade.h"

#include <algorithm>

#include "isp/BootloaderRecords.h"
#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "isp/FlashProgramming.h"
#include "platform/Format.h"

namespace qen {
namespace {

constexpr int kIdentifyAttempts = 4;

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
  failure_ = code;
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

template <class Step>
bool ChipUpgrade::Stepped(Chip chip, const std::string& name, Step step) {
  if (onStep) onStep(chip, name, nullptr);
  const bool result = step();
  // A step that ended its work is done even when Cancel came during it (an
  // erase cannot be stopped half way, and its mark follows it regardless).
  if (onStep) onStep(chip, name, result ? "done" : ctx_.cancel ? "cancelled" : "failed");
  return result;
}

bool ChipUpgrade::UpgradeChip(std::span<const uint8_t> image, Chip chipToProgram,
                              int progressBase) {
  ChipIdentification identify(ctx_);
  ChipMaintenance chip(ctx_);
  FlashProgramming flash(ctx_);

  SetOverall(progressBase + progress::kStart);
  ctx_.busy = 1;
  answered_ = ChipDecision{};
  failure_.reset();
  upToDate_ = false;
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

  // Nothing is erased until the chip is known to be this one: the other
  // chip given this image would not start, and on a real unit then answers
  // nothing at all.
  answered_ = DecideWhichChip(ctx_, image, chipToProgram, known_);
  const char* jumper = UnitChip(chipToProgram).jumper;
  if (answered_.onlyTheJumperTells && !ctx_.cancel && confirmJumper) {
    if (confirmJumper(chipToProgram)) {
      ctx_.LogMessage(
          Format("Told that the jumper is on %s: the chip that answered is the %s chip.\n", jumper,
                 ChipName(chipToProgram)));
      answered_.who = Answerer::ThisChip;
    } else {
      ctx_.LogMessage(
          Format("Told that the jumper is not on %s: not programming the chip.\n", jumper));
    }
  }
  WeighWhatEachChipHeld(chipToProgram);
  bool toldByTechnician = false;
  if (answered_.who == Answerer::Unknown && answered_.made && !ctx_.cancel && askWhenUnknown &&
      askWhenUnknown(chipToProgram)) {
    ctx_.LogMessage(
        Format("Told that the chip that answered is the %s chip.\n", ChipName(chipToProgram)));
    answered_.who = Answerer::ThisChip;
    toldByTechnician = true;
  }
  if (onDecided) onDecided(answered_);
  if (answered_.who != Answerer::ThisChip) return false;
  // The image must fit the flash of the chip that answered, not only the
  // address space: a part of it would otherwise be refused half way, after
  // the erase.
  const uint32_t flashBytes = Facts(ctx_.chipType).flashBytes;
  if (flashBytes > 0 && image.size() > flashBytes) {
    ctx_.LogMessage(
        Format("The image (%u bytes) does not fit the %u bytes of flash of the chip "
               "that answered: not programming it.\n",
               static_cast<unsigned>(image.size()), static_cast<unsigned>(flashBytes)));
    return false;
  }
  // A Cancel confirmed by now stops before the erase: the chip keeps what it
  // holds and its mark.
  if (ctx_.cancel) return CancelOut("DetectMicro", true, true);
  SetOverall(progressBase + progress::kIdentified);
  if (keepBackup) {
    if (!BeforeErase(image, chipToProgram)) return false;
    if (upToDate_) {
      SetOverall(progressBase + progress::kFinish);
      // The hand-over's status would keep it in its bootloader.
      if (answered_.bootStatus == 0) return true;
      upToDate_ = Stepped(chipToProgram, "status 0", [&] { return chip.SetBootStatus(0); });
      return upToDate_;
    }
  }
  // Marked so that it restarts in its bootloader until programming is done.
  const uint8_t bootStatusValue = toldByTechnician ? 0xFF : ChipByte(chipToProgram);
  const std::string markStep = Format("mark 0x%02X", bootStatusValue);

  SetOverall(progressBase + progress::kErase);
  bool result = Stepped(chipToProgram, "erase", [&] { return chip.ChipErase(); });
  // An erase and its mark are one step for Cancel: an Atmel erase takes the
  // mark with it, and a chip left blank and unmarked could not be told from
  // the other chip afterwards. A mark that did not take leaves the chip
  // starting a half-written program if the upgrade stops here; the final
  // clear below still decides success.
  if (result)
    (void)Stepped(chipToProgram, markStep, [&] { return chip.SetBootStatus(bootStatusValue); });
  if (ctx_.cancel) return CancelOut("Chip Erase", result, true);
  if (!result) return Fail(Failure::Erase);

  SetOverall(progressBase + progress::kBlankCheck);
  result = Stepped(chipToProgram, "blank check", [&] { return chip.BlankCheck(); });
  if (ctx_.cancel) return CancelOut("Blank check", result, true);
  if (!result) {
    ctx_.LogMessage("Error: Blank check failed. Trying to erase again.\n");
    result = Stepped(chipToProgram, "erase", [&] { return chip.ChipErase(); });
    // An Atmel erase takes the mark with it (see above).
    if (result && Facts(ctx_.chipType).bootMark == BootMark::StatusByte) {
      (void)Stepped(chipToProgram, markStep, [&] { return chip.SetBootStatus(bootStatusValue); });
    }
    if (ctx_.cancel) {
      return CancelOut("Chip erase", result, true);
    }
    ctx_.WaitPumping(250);
    result = Stepped(chipToProgram, "blank check", [&] { return chip.BlankCheck(); });
    if (ctx_.cancel) {
      return CancelOut("Blank check", result, true);
    }
    if (!result) return Fail(Failure::BlankCheck);
  }

  SetOverall(progressBase + progress::kProgram);
  result = Stepped(chipToProgram, "program", [&] { return flash.ProgramChip(image); });
  if (ctx_.cancel) return CancelOut("Programming", result, true);
  if (!result) return Fail(Failure::Programming);

  SetOverall(progressBase + progress::kVerify);
  result = Stepped(chipToProgram, "verify", [&] { return flash.VerifyChip(image); });
  if (ctx_.cancel) return CancelOut("Verify", result, false);
  if (!result) return Fail(Failure::Verification);

  // The verify pass reads back the image's rows only. A record damaged on
  // its way may still have passed the bootloader's checksum and been
  // written where its damaged address pointed: past the image, only a
  // blank check shows it. Needed only when an echo came back garbled.
  const uint32_t end = FlashProgramming::EndOfRecords(image);
  if (flash.DoubtfulRecords() > 0 && end <= Facts(ctx_.chipType).blankCheckLast) {
    ctx_.LogMessage("A record may have been damaged on the line: checking past the image.\n");
    result = Stepped(chipToProgram, "blank check past the image",
                     [&] { return chip.BlankCheck(static_cast<uint16_t>(end)); });
    if (ctx_.cancel) return CancelOut("Blank check", result, false);
    if (!result) return Fail(Failure::Verification);
  }

  SetOverall(progressBase + progress::kFinish);
  return Stepped(chipToProgram, "status 0", [&] { return chip.SetBootStatus(0); });
}

void ChipUpgrade::WeighWhatEachChipHeld(Chip chip) {
  if (!answered_.made || answered_.start.empty()) return;
  if (answered_.who == Answerer::OtherChip) return;
  auto heldBy = [&](const std::vector<std::span<const uint8_t>>& held) {
    return std::any_of(held.begin(), held.end(), [&](std::span<const uint8_t> contents) {
      return FlashProgramming::MatchStart(answered_.start, contents) ==
             FlashProgramming::StartMatch::Holds;
    });
  };
  const bool asThis = heldBy(thisChipHeld);
  const bool asOther = heldBy(otherChipHeld);
  if (asOther && !asThis) {
    answered_.who = Answerer::OtherChip;
    answered_.onlyTheJumperTells = false;
    ctx_.LogMessage(
        Format("The chip that answered holds what the %s chip is known to have held: "
               "not programming it.\n",
               ChipName(OtherChip(chip))));
  } else if (asThis && !asOther && answered_.who == Answerer::Unknown) {
    answered_.who = Answerer::ThisChip;
    answered_.onlyTheJumperTells = false;
    ctx_.LogMessage(
        Format("The chip that answered holds what the %s chip is known to have held: "
               "it is the %s chip.\n",
               ChipName(chip), ChipName(chip)));
  }
}

bool ChipUpgrade::BeforeErase(std::span<const uint8_t> image, Chip chip) {
  const std::span<const uint8_t> model = modelImage.empty() ? image : modelImage;
  const std::span<const uint8_t> known[] = {image, model};
  ChipReading reading(ctx_);
  ctx_.LogMessage("Reading what the chip holds before it is erased.\n");
  const std::optional<ChipContents> contents = reading.Read(known);
  if (ctx_.cancel) return CancelOut("Read back", contents.has_value(), true);
  if (!contents) {
    ctx_.LogMessage("Could not read what the chip holds: it is not erased unread.\n");
    return false;
  }
  ctx_.LogMessage(Format("Read the chip back (%llu characters on the line).\n",
                         static_cast<unsigned long long>(reading.Characters())));
  const uint8_t status = answered_.bootStatus.value_or(0xFF);
  // A status that is not 0 is an upgrade's mark, or what the firmware wrote
  // when this run's unit command handed the chip over: it ran its program
  // until then, and no upgrade of ours is left unfinished in it. A mark
  // leaves the chip to the whole sequence.
  const bool handedOverNow = ctx_.syncOrigin == OperationContext::SyncOrigin::AfterCommand &&
                             known_.self.handedOver && !known_.self.unfinished;
  if (contents->HoldsExactly(image) && (status == 0 || handedOverNow)) {
    const std::string line = Format("The %s chip already holds this firmware.", ChipName(chip));
    ctx_.LogMessage(line + "\n");
    upToDate_ = true;
    return true;
  }
  if (contents->Blank()) {
    ctx_.LogMessage("No backup: the chip is blank.\n");
  } else if (contents->HoldsOnlyPartOf(image) || contents->HoldsOnlyPartOf(model)) {
    ctx_.LogMessage("No backup: the chip holds nothing but this model's firmware for it.\n");
  } else if (!keepBackup(chip, *contents, status)) {
    return false;
  }
  return true;
}

}  // namespace qen
