// Which of the unit's two chips a bootloader that answered belongs to,
// decided once, before anything is erased. Both chips run the same kind of
// bootloader on the same line, so an answer to "U" says nothing about which
// chip gave it: a jumper (where it was asked for, or on the wrong header),
// a blank chip or a chip marked by an interrupted upgrade waits in its
// bootloader and answers in the other chip's place. What is physical comes
// before what is remembered, which an owner's action can make stale:
//   1. the boot-status mark: a chip byte is written only into the chip it
//      names (by us while a chip is programmed; a firmware may write it
//      when it hands a chip over, or may write something else). Another
//      tool may have written any byte, so a mark of this chip counts only
//      where something agrees: the chip is blank or holds part of this
//      chip's image, this program erased it, or its own unit command handed
//      it over. A mark of the other chip leaves the chip untouched either
//      way;
//   2. what the chip holds, against the model's two images and against what
//      each chip was seen holding before this program changed it;
//   3. what this program did: a chip it erased and has not finished since
//      may be blank or partly written, unmarked; a chip whose contents it
//      knows (seen untouched, or finished with its image) is not a chip
//      holding something else; a chip running its program does not answer;
//      a chip that answered only after its own unit command was handed over
//      by it;
//   4. capacity, from the identified chip's flash: a chip whose flash
//      cannot hold the largest image of the unit is not that image's chip.
//      It also overrules anything remembered that says otherwise;
//   5. only then the jumper a page asked for, where what the chip holds
//      agrees: the owner is asked to confirm which header it is on.
// When none of them decides, nothing is erased: a chip programmed with the
// other chip's image does not start, and a real unit then answers nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "isp/ChipTypes.h"
#include "serial/OperationContext.h"

namespace qen {

// What the program knows of one chip that the line cannot say.
struct ChipKnowledge {
  // Its first rows when this program first met it, before it changed
  // anything; empty when never met.
  std::span<const uint8_t> seen;
  // This program has changed nothing in it since it was seen.
  bool untouched = false;
  // This program began erasing it and its upgrade has not finished since:
  // it may be blank, partly erased or partly written with its image.
  bool unfinished = false;
  // Its image programmed, verified and its boot status cleared by this
  // program, and nothing done to it since.
  bool finished = false;
  // It was seen running its own program (its firmware answered) and nothing
  // has sent it to its bootloader or let the owner at the unit since.
  bool runsItsProgram = false;
  // A page asked for its jumper and none has asked for it to come off.
  bool jumperAsked = false;
  // Its unit command went out when no chip waited in its bootloader, and
  // its upgrade has not finished since: the firmware may have marked it.
  bool handedOver = false;
};

// What the run knows that the line cannot say.
struct WhatTheRunKnows {
  // The model's image of the other chip; empty when no model is known.
  std::span<const uint8_t> otherImage;
  // The unit's firmware answered a search and the owner has not been at the
  // unit since: no chip waited in its bootloader before this stage's unit
  // command, so a bootloader that answered right after it was handed over
  // by it. Without it (or ctx.firmwareAnswered), one that answered after
  // the command may have been waiting already, its first answer missed.
  bool nothingWaited = false;
  ChipKnowledge self;   // the stage's chip
  ChipKnowledge other;  // the other chip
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
  // Its boot status read 0 and it is not blank: a chip whose last upgrade
  // finished. Found waiting in its bootloader before any unit command, it
  // is held there by something (its jumper, or a status write whose reply
  // was lost).
  bool finishedBefore = false;
  // Only the jumper asked for would tell: Unknown until the owner confirms
  // that it is on this chip's header.
  bool onlyTheJumperTells = false;
  // What was read: the boot status and the first rows (empty when unread).
  std::optional<uint8_t> bootStatus;
  std::vector<uint8_t> start;
};

// Decides for the stage that is to program image into chip. The chip has
// been identified (ctx.chipType). Logs what decided, or that nothing did.
[[nodiscard]] ChipDecision DecideWhichChip(OperationContext& ctx, std::span<const uint8_t> image,
                                           Chip chip, const WhatTheRunKnows& known);

}  // namespace qen
