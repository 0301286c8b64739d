#include "isp/ChipDecision.h"

#include "isp/BootloaderRecords.h"
#include "isp/FlashProgramming.h"
#include "platform/Format.h"

namespace qen {
namespace {

using StartMatch = FlashProgramming::StartMatch;

// A row lost on the line leaves the start unread, which decides nothing:
// it is read again, a few times, before it counts as unreadable.
constexpr int kReadAttempts = 3;

StartMatch ReadStart(OperationContext& ctx, std::span<const uint8_t> image) {
  StartMatch match = StartMatch::Unread;
  for (int attempt = 0; attempt < kReadAttempts && match == StartMatch::Unread; ++attempt) {
    match = FlashProgramming(ctx).CompareStart(image, kIdentityRows);
  }
  return match;
}

std::optional<uint8_t> ReadBootStatus(OperationContext& ctx) {
  std::optional<uint8_t> status;
  for (int attempt = 0; attempt < kReadAttempts && !status; ++attempt) {
    status = BootloaderRecords(ctx).GetBootLoaderValue(kReadBootStatus);
  }
  return status;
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
  const uint8_t mark = *status;
  const bool markedThis = mark == ChipByte(chip);
  const bool markedOther = mark == ChipByte(other);
  if (mark == 0 && ctx.syncOrigin == OperationContext::SyncOrigin::AfterCommand) {
    // The firmware marks the chip it hands over: this one was waiting in
    // its bootloader before the command, which did not reach it.
    ctx.LogMessage("The chip that answered was not handed over by the command.\n");
  }

  const bool imagesKnown = !known.otherImage.empty() && !image.empty();
  const bool alike = imagesKnown && StartAlike(image, known.otherImage);
  StartMatch holdsOther = StartMatch::Unread;
  if (imagesKnown && !alike && !markedOther) holdsOther = ReadStart(ctx, known.otherImage);
  w.holdsOtherImage = holdsOther == StartMatch::Holds;
  if (imagesKnown && !alike && !markedOther && holdsOther == StartMatch::Unread) {
    // Not even a chip marked as this one is erased unread: what it holds
    // may be the one sign that an earlier stage gave it the wrong image.
    w.made = false;
    return decide(Answerer::Unknown, "Could not read the chip back to tell which chip answered.\n");
  }

  w.finishedBefore = mark == 0 && holdsOther != StartMatch::Blank;
  if (markedThis) {
    if (w.holdsOtherImage) {
      // Its own stage's mark over the other image: an earlier upgrade wrote
      // the wrong image into this chip. Its own image goes over it.
      w.heldOtherImage = true;
      ctx.LogMessage("The chip holds the other chip's image: programming its own over it.\n");
    }
    return decide(
        Answerer::ThisChip,
        Format("The chip that answered is marked 0x%02X: it is the %s chip.\n", mark, name));
  }
  if (markedOther) {
    w.otherMarked = true;
    return decide(Answerer::OtherChip,
                  Format("The chip that answered is marked 0x%02X, the other chip's upgrade: not "
                         "programming it.\n",
                         mark));
  }
  if (w.holdsOtherImage) {
    return decide(Answerer::OtherChip,
                  "The chip that answered holds the other chip's image: not programming it.\n");
  }
  const StartMatch holdsOwn = imagesKnown && !alike ? ReadStart(ctx, image) : StartMatch::Unread;
  if (holdsOwn == StartMatch::Holds) {
    return decide(
        Answerer::ThisChip,
        Format("The chip that answered holds the %s image: it is the %s chip.\n", name, name));
  }
  // Whatever this chip holds, it is not the other chip's image: once that
  // chip was verified with it, the chip that answered is this one.
  if (known.otherVerified && imagesKnown && !alike && holdsOther != StartMatch::Unread) {
    return decide(Answerer::ThisChip,
                  Format("The %s chip was verified since the start and this one does not hold its "
                         "image: it is the %s chip.\n",
                         otherName, name));
  }
  if (known.otherRunsItsProgram) {
    return decide(Answerer::ThisChip,
                  Format("The %s chip runs its own program: the chip that answered is the %s "
                         "chip.\n",
                         otherName, name));
  }
  // Capacity: the chip with the largest image is not one whose flash
  // cannot hold it.
  const bool thisLargest = UnitChip(chip).largestImage;
  uint32_t largestImageBytes = 0;
  if (thisLargest) {
    largestImageBytes = static_cast<uint32_t>(image.size());
  } else if (imagesKnown && UnitChip(other).largestImage) {
    largestImageBytes = static_cast<uint32_t>(known.otherImage.size());
  }
  const uint32_t flash = Facts(ctx.chipType).flashBytes;
  if (largestImageBytes > 0 && flash > 0 && flash < largestImageBytes) {
    const Chip answered = thisLargest ? other : chip;
    return decide(answered == chip ? Answerer::ThisChip : Answerer::OtherChip,
                  Format("The chip that answered has %u bytes of flash, too few for the %s image: "
                         "it is the %s chip.\n",
                         static_cast<unsigned>(flash), ChipName(thisLargest ? chip : other),
                         ChipName(answered)));
  }
  return decide(Answerer::Unknown, "Cannot tell which chip answered: not programming it.\n");
}

}  // namespace qen
