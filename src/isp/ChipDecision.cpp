#include "isp/ChipDecision.h"

#include <algorithm>

#include "isp/BootloaderRecords.h"
#include "isp/FlashProgramming.h"
#include "platform/Format.h"

namespace qen {
namespace {

using StartMatch = FlashProgramming::StartMatch;

// A row lost on the line leaves the start unread, which decides nothing:
// it is read again, a few times, before it counts as unreadable.
constexpr int kReadAttempts = 3;

std::optional<uint8_t> ReadBootStatus(OperationContext& ctx) {
  std::optional<uint8_t> status;
  for (int attempt = 0; attempt < kReadAttempts && !status; ++attempt) {
    status = BootloaderRecords(ctx).GetBootLoaderValue(kReadBootStatus);
  }
  return status;
}

bool ReadStart(OperationContext& ctx, std::span<const std::span<const uint8_t>> known,
               std::vector<uint8_t>& start) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (FlashProgramming(ctx).ReadStart(kIdentityRows, known, start)) return true;
  }
  return false;
}

// Images whose first rows are the same cannot tell the chips apart by what
// they hold.
bool StartAlike(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  for (uint32_t row = 0; row < kIdentityRows; ++row) {
    if (FlashProgramming::ExpectedLine(a, row * 16) !=
        FlashProgramming::ExpectedLine(b, row * 16)) {
      return false;
    }
  }
  return true;
}

bool Same(std::span<const uint8_t> start, std::span<const uint8_t> seen) {
  return !seen.empty() && std::equal(start.begin(), start.end(), seen.begin(), seen.end());
}

}  // namespace

ChipDecision DecideWhichChip(OperationContext& ctx, std::span<const uint8_t> image, Chip chip,
                             const WhatTheRunKnows& known) {
  ChipDecision w;
  w.made = true;
  const Chip other = OtherChip(chip);
  const char* name = ChipName(chip);
  const char* otherName = ChipName(other);
  auto decide = [&](Answerer who, const std::string& line) {
    w.who = who;
    ctx.LogMessage(line);
    return w;
  };

  const std::optional<uint8_t> status = ReadBootStatus(ctx);
  if (!status) {
    ctx.LogMessage("Unable to get boot status byte.\n");
    w.made = false;
    return decide(Answerer::Unknown, "Cannot tell which chip answered: not programming it.\n");
  }
  w.bootStatus = status;
  const uint8_t mark = *status;
  const bool markedThis = mark == ChipByte(chip);
  const bool markedOther = mark == ChipByte(other);
  const bool afterCommand = ctx.syncOrigin == OperationContext::SyncOrigin::AfterCommand;
  // Handed over by this stage's command: nothing waited before it.
  const bool handedNow = afterCommand && (known.nothingWaited || ctx.firmwareAnswered);
  if (mark == 0 && afterCommand) {
    // A firmware marks the chip it hands over: this one was waiting in its
    // bootloader before the command, which did not reach it.
    ctx.LogMessage("The chip that answered was not handed over by the command.\n");
  }
  const bool imagesKnown = !known.otherImage.empty() && !image.empty();
  // Capacity: the chip with the largest image is not one whose flash
  // cannot hold it. Physical, so it also overrules what is remembered.
  std::optional<Chip> byCapacity;
  const bool thisLargest = UnitChip(chip).largestImage;
  uint32_t largestImageBytes = 0;
  if (thisLargest) {
    largestImageBytes = static_cast<uint32_t>(image.size());
  } else if (imagesKnown && UnitChip(other).largestImage) {
    largestImageBytes = static_cast<uint32_t>(known.otherImage.size());
  }
  const uint32_t flash = Facts(ctx.chipType).flashBytes;
  if (largestImageBytes > 0 && flash > 0 && flash < largestImageBytes) {
    byCapacity = thisLargest ? other : chip;
  }
  auto markedAsTheOther = [&] {
    w.otherMarked = true;
    return decide(Answerer::OtherChip,
                  Format("The chip that answered is marked 0x%02X, the other chip's upgrade: not "
                         "programming it.\n",
                         mark));
  };
  // The other chip's upgrade finished, and neither this program nor that
  // chip's command has touched it since: its byte here may be another
  // tool's. What the chip holds tells (below).
  const bool otherMarkDoubted =
      markedOther && byCapacity != chip && known.other.finished && !known.other.handedOver;
  if (markedOther && byCapacity == chip) {
    // Another tool's byte: this program marks a chip only with its own.
    ctx.LogMessage(
        Format("The chip is marked 0x%02X, the other chip's upgrade, but its %u bytes of "
               "flash cannot hold that chip's image: what it holds decides.\n",
               mark, static_cast<unsigned>(flash)));
  } else if (markedOther && !otherMarkDoubted) {
    return markedAsTheOther();
  }

  // Not even a chip marked as this one is erased unread: what it holds may
  // be the one sign that an earlier stage gave it the wrong image.
  std::vector<std::span<const uint8_t>> rows;
  for (const std::span<const uint8_t> r :
       {image, known.otherImage, known.self.seen, known.other.seen}) {
    if (!r.empty()) rows.push_back(r);
  }
  if (!ReadStart(ctx, rows, w.start)) {
    w.start.clear();
    w.made = false;
    return decide(Answerer::Unknown, "Could not read the chip back to tell which chip answered.\n");
  }
  const std::span<const uint8_t> start = w.start;
  const bool blank = std::all_of(start.begin(), start.end(), [](uint8_t b) { return b == 0xFF; });
  const bool alike = imagesKnown && StartAlike(image, known.otherImage);
  const bool told = imagesKnown && !alike;
  const StartMatch holdsOther =
      told ? FlashProgramming::MatchStart(start, known.otherImage) : StartMatch::Differs;
  const StartMatch holdsOwn =
      told ? FlashProgramming::MatchStart(start, image) : StartMatch::Differs;
  w.holdsOtherImage = holdsOther == StartMatch::Holds;
  w.finishedBefore = mark == 0 && !blank;
  const bool asSeenThis = Same(start, known.self.seen);
  const bool asSeenOther = Same(start, known.other.seen);
  if (otherMarkDoubted) {
    // Blank, part of the other image, or what the other chip held when
    // met (as that chip is left by a command or an erase of ours; and the
    // journal that says it finished may be another unit's): the mark
    // stands.
    if (blank || w.holdsOtherImage || asSeenOther) return markedAsTheOther();
    ctx.LogMessage(
        Format("The chip is marked 0x%02X, the other chip's upgrade, but the %s chip's "
               "upgrade has finished and this one holds something else: what it holds "
               "decides.\n",
               mark, otherName));
  }

  // 1. The mark. A mark of this chip over the other chip's image, or over
  // something else that nothing says this program or this chip's unit
  // command left there, may be another tool's: what the chip holds decides
  // then.
  // A chip this program left unfinished is blank, holds part of its image,
  // or (its erase cut before it began) still holds what it held when met:
  // anything else is not that chip, whatever the journal says.
  const bool markAgrees = blank || holdsOwn == StartMatch::Holds ||
                          (known.self.unfinished && asSeenThis) || known.self.handedOver ||
                          (handedNow && !w.holdsOtherImage);
  if (markedThis && !w.holdsOtherImage && markAgrees) {
    return decide(
        Answerer::ThisChip,
        Format("The chip that answered is marked 0x%02X: it is the %s chip.\n", mark, name));
  }
  if (markedThis) {
    ctx.LogMessage(
        Format("The chip is marked 0x%02X but nothing this program did agrees: what it "
               "holds decides.\n",
               mark));
  }

  // 2. What it holds.
  if (w.holdsOtherImage) {
    return decide(Answerer::OtherChip,
                  "The chip that answered holds the other chip's image: not programming it.\n");
  }
  if (holdsOwn == StartMatch::Holds) {
    return decide(
        Answerer::ThisChip,
        Format("The chip that answered holds the %s image: it is the %s chip.\n", name, name));
  }
  if (known.other.untouched && asSeenOther && !asSeenThis) {
    return decide(Answerer::OtherChip,
                  Format("The chip that answered holds what the %s chip held when first met: not "
                         "programming it.\n",
                         otherName));
  }
  if (known.self.untouched && asSeenThis && !asSeenOther) {
    return decide(Answerer::ThisChip,
                  Format("The chip that answered holds what the %s chip held when first met: it "
                         "is the %s chip.\n",
                         name, name));
  }

  auto byCapacityLine = [&] {
    return Format(
        "The chip that answered has %u bytes of flash, too few for the %s image: it is the %s "
        "chip.\n",
        static_cast<unsigned>(flash), ChipName(thisLargest ? chip : other), ChipName(*byCapacity));
  };
  auto remembered = [&](Chip answered, const std::string& line) {
    if (byCapacity && *byCapacity != answered) {
      return decide(*byCapacity == chip ? Answerer::ThisChip : Answerer::OtherChip,
                    byCapacityLine());
    }
    return decide(answered == chip ? Answerer::ThisChip : Answerer::OtherChip, line);
  };

  // 3. What this program did. A chip it began erasing and has not finished
  // is blank, or still holds what it held (an erase cut short), or part of
  // its image (which told above).
  const bool leftThis = known.self.unfinished && (blank || asSeenThis);
  const bool leftOther = known.other.unfinished && (blank || asSeenOther);
  if (leftThis && !leftOther) {
    return remembered(chip, Format("This program erased the %s chip and has not finished it: the "
                                   "chip that answered is the %s chip.\n",
                                   name, name));
  }
  if (leftOther && !leftThis) {
    return remembered(other, Format("This program erased the %s chip and has not finished it: "
                                    "not programming it.\n",
                                    otherName));
  }
  // A chip holding what the other chip held before this program gave it
  // its image is no chip this program knows of: the journal may be of
  // another unit.
  if (known.other.finished && told && !asSeenOther) {
    return remembered(chip, Format("The %s chip was verified since the start and this one does "
                                   "not hold its image: it is the %s chip.\n",
                                   otherName, name));
  }
  if (known.self.finished && told && !asSeenThis) {
    return remembered(other, Format("The %s chip was verified holding its image and this one "
                                    "does not hold it: not programming it.\n",
                                    name));
  }
  if (known.other.untouched && !known.other.seen.empty() && !asSeenOther) {
    return remembered(chip, Format("The chip that answered does not hold what the %s chip held "
                                   "when first met: it is the %s chip.\n",
                                   otherName, name));
  }
  if (known.self.untouched && !known.self.seen.empty() && !asSeenThis) {
    return remembered(other, Format("The chip that answered does not hold what the %s chip held "
                                    "when first met: not programming it.\n",
                                    name));
  }
  if (known.other.runsItsProgram) {
    return remembered(chip, Format("The %s chip runs its own program: the chip that answered is "
                                   "the %s chip.\n",
                                   otherName, name));
  }
  // A firmware may mark the chip it hands over with 0x01 or 0xFF instead of
  // its byte. Nothing waited before the command; the command's chip
  // answered after it, unless the other chip waits without having
  // answered: left unfinished by us, held by a jumper, or blank. A chip
  // whose command handed it over earlier (this run or one the journal
  // tells of) and that nothing has touched since still waits with that
  // mark, unless the other chip's command handed it over too (a command
  // this run sent, with nothing waiting before it, needs no such proviso).
  const bool mayWaitToo = known.other.unfinished || known.other.jumperAsked;
  if ((handedNow || (known.self.handedOver && !known.other.handedOver)) && mark != 0 && !blank &&
      !mayWaitToo) {
    return remembered(chip, Format("The chip that answered was handed over by the %s unit "
                                   "command: it is the %s chip.\n",
                                   name, name));
  }
  if (known.other.handedOver && !known.self.handedOver && !handedNow && mark != 0 && !blank &&
      !known.self.unfinished && !known.self.jumperAsked) {
    return remembered(other, Format("The chip that answered was handed over by the %s unit "
                                    "command: not programming it.\n",
                                    otherName));
  }

  // 4. Capacity.
  if (byCapacity) {
    return decide(*byCapacity == chip ? Answerer::ThisChip : Answerer::OtherChip, byCapacityLine());
  }

  // 5. The jumper asked for: a chip with a program and status 0 waits in
  // its bootloader only when held there. Which header holds it is the
  // owner's word, so the owner is asked.
  if (known.self.jumperAsked && !known.other.jumperAsked && mark == 0 && !blank) {
    w.onlyTheJumperTells = true;
    return decide(Answerer::Unknown,
                  Format("Only the jumper on %s tells that the chip that answered is the %s "
                         "chip.\n",
                         UnitChip(chip).jumper, name));
  }
  return decide(Answerer::Unknown, "Cannot tell which chip answered: not programming it.\n");
}

}  // namespace qen
