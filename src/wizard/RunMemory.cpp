#include "wizard/RunMemory.h"

namespace qen {

void RunMemory::Reset() {
  verified_.Fill(false);
  runsProgram_.Fill(false);
  removalAsked_.Fill(false);
  unitFound_ = false;
}

void RunMemory::CommandGoesOut(Chip chip) {
  if (unitFound_) journal_.CommandGoesOut(chip);
}

void RunMemory::HandedOver(Chip chip) {
  if (unitFound_) journal_.HandedOver(chip);
}

void RunMemory::JumperOff(Chip chip) {
  if (JumperAsked(chip)) removalAsked_[chip] = true;
  journal_.JumperAsked(chip, false);
}

void RunMemory::MarkVerified(Chip chip) {
  verified_[chip] = true;
  journal_.Finished(chip);
}

void RunMemory::AskJumper(Chip chip) {
  journal_.JumperAsked(chip, true);
  runsProgram_[chip] = false;
}

bool RunMemory::AnyJumperAsked() const {
  for (const UnitChipFacts& facts : kUnitChips) {
    if (JumperAsked(facts.chip)) return true;
  }
  return false;
}

bool RunMemory::AnyRemovalAsked() const {
  for (const UnitChipFacts& facts : kUnitChips) {
    if (removalAsked_[facts.chip]) return true;
  }
  return false;
}

void RunMemory::JumpersOff(std::optional<Chip> keep) {
  for (const UnitChipFacts& facts : kUnitChips) {
    if (facts.chip != keep) JumperOff(facts.chip);
  }
}

ChipKnowledge RunMemory::Knowledge(Chip chip) const {
  const JournalChip& c = journal_.Of(chip);
  ChipKnowledge k;
  k.seen = c.start;
  k.untouched = c.met && c.deed == ChipDeed::None;
  k.unfinished = c.deed == ChipDeed::Changing;
  k.finished = c.deed == ChipDeed::Finished;
  k.runsItsProgram = runsProgram_[chip];
  k.jumperAsked = c.jumperAsked;
  // Kept only where no chip can have waited before the command (see
  // CommandGoesOut): a mark another tool left in the other chip must not
  // borrow this chip's command.
  // Once this program began erasing it, what the chip holds and its mark
  // are this program's doing, not the command's: "unfinished" tells then.
  k.handedOver = (c.handedOver || c.commandSent) && c.deed != ChipDeed::Changing;
  return k;
}

WhatTheRunKnows RunMemory::Evidence(Chip chip, std::span<const uint8_t> otherImage) const {
  WhatTheRunKnows known;
  known.otherImage = otherImage;
  known.nothingWaited = unitFound_;
  known.self = Knowledge(chip);
  known.other = Knowledge(OtherChip(chip));
  return known;
}

void RunMemory::Decided(Chip chip, const ChipDecision& answered, uint8_t chipType) {
  if (!answered.made || !answered.bootStatus || answered.start.empty()) return;
  if (answered.who == Answerer::Unknown) return;
  const Chip met = answered.who == Answerer::ThisChip ? chip : OtherChip(chip);
  journal_.Met(met, chipType, *answered.bootStatus, answered.start);
}

void RunMemory::TakeAnswer(Chip chip, const ChipDecision& answered, bool programmed) {
  // Only a chip known to be this one was erased: what the run knew of it
  // holds until then, and from then on only its verified image counts.
  if (answered.who != Answerer::ThisChip) return;
  verified_[chip] = programmed;
  if (programmed) journal_.Finished(chip);
}

}  // namespace qen
