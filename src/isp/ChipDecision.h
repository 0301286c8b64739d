// Which of the unit's two chips a bootloader that answered belongs to,
// decided once, before anything is erased. Both chips run the same kind of
// bootloader on the same line, so an answer to "U" says nothing about which
// chip gave it: a jumper left on J1, a blank chip or a chip marked by an
// interrupted upgrade waits in its bootloader and answers in the other
// chip's place. What does tell them apart, in the order it is trusted:
//   1. the boot-status mark: a chip byte is written only into the chip it
//      names (by the firmware when it hands a chip over, by us while a chip
//      is programmed);
//   2. what the chip holds, against the model's two images;
//   3. what this run has seen of the other chip: verified holding its own
//      image, or known to be running its program and since left alone;
//   4. capacity: a chip whose flash cannot hold the largest image of the
//      unit (the chip table says whose) is not the chip of that image.
// When none of them decides, nothing is erased: a chip programmed with the
// other chip's image does not start, and a real unit then answers nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "isp/ChipTypes.h"
#include "serial/OperationContext.h"

namespace qen {

// What the run knows that the line cannot say.
struct WhatTheRunKnows {
  // The model's image of the other chip; empty when no model is known.
  std::span<const uint8_t> otherImage;
  // The other chip was verified holding otherImage since the start page.
  bool otherVerified = false;
  // The other chip was seen running its own program (its firmware
  // answered) and nothing has sent it to its bootloader since: it answers
  // only if marked, and then its mark says so.
  bool otherRunsItsProgram = false;
};

enum class Answerer : uint8_t {
  ThisChip,   // the stage's chip: program it
  OtherChip,  // the other chip: leave it untouched
  Unknown,    // nothing decides: leave it untouched
};

// Which chip answered, decided before anything is erased, with what the
// decision found on the way.
struct ChipDecision {
  Answerer who = Answerer::Unknown;
  // The decision was made; false when the stage stopped before it, or when
  // the line did not give what it needs (the boot status or the first rows
  // could not be read): a failure of the line, not a unit that cannot be
  // told.
  bool made = false;
  // Marked with the other chip's byte: that chip's upgrade was interrupted
  // and it waits in its bootloader for it to be finished.
  bool otherMarked = false;
  // Holds the start of the other chip's image.
  bool holdsOtherImage = false;
  // Marked as this chip but holding the start of the other chip's image:
  // an earlier upgrade gave it the wrong image.
  bool heldOtherImage = false;
  // Its boot status read 0 and it is not blank: a chip whose last upgrade
  // finished. Found waiting in its bootloader before any unit command, it
  // is held there by its jumper.
  bool finishedBefore = false;
};

// Decides for the stage that is to program image into chip. The chip has
// been identified (ctx.chipType). Logs what decided, or that nothing did.
[[nodiscard]] ChipDecision DecideWhichChip(OperationContext& ctx, std::span<const uint8_t> image,
                                           Chip chip, const WhatTheRunKnows& known);

}  // namespace qen
