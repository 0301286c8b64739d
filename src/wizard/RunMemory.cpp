#include "wizard/RunMemory.h"

namespace qen {

void RunMemory::Reset() {
  verified_.Fill(false);
  runsProgram_.Fill(false);
}

void RunMemory::AskJumper(Chip chip) {
  jumperAsked_[chip] = true;
  runsProgram_[chip] = false;
}

bool RunMemory::AnyJumperAsked() const {
  for (const UnitChipFacts& facts : kUnitChips) {
    if (jumperAsked_[facts.chip]) return true;
  }
  return false;
}

void RunMemory::JumpersOff(std::optional<Chip> keep) {
  for (const UnitChipFacts& facts : kUnitChips) {
    if (facts.chip != keep) jumperAsked_[facts.chip] = false;
  }
}

WhatTheRunKnows RunMemory::Evidence(Chip chip, std::span<const uint8_t> otherImage) const {
  const Chip other = OtherChip(chip);
  WhatTheRunKnows known;
  known.otherImage = otherImage;
  known.otherVerified = verified_[other];
  known.otherRunsItsProgram = runsProgram_[other];
  return known;
}

bool RunMemory::TakeAnswer(Chip chip, const ChipDecision& answered, bool programmed) {
  // Only a chip known to be this one was erased: what the run knew of it
  // holds until then, and from then on only its verified image counts.
  if (answered.who == Answerer::ThisChip) verified_[chip] = programmed;
  const Chip other = OtherChip(chip);
  if (!answered.heldOtherImage || !verified_[other]) return false;
  verified_[other] = false;
  return true;
}

}  // namespace qen
