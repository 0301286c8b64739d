// What the run knows and remembers of the unit's chips, in one place: which
// chip was verified holding its image, which runs its own program and has
// not been sent to its bootloader since, and which jumper a page asked for.
// It builds the evidence the decision which chip answered reads, and takes
// the decision's answer back. Memory that an owner's action can make stale
// is dropped here when a page sends the owner inside the unit or asks for a
// power cycle.
#pragma once

#include <optional>
#include <span>

#include "isp/ChipDecision.h"
#include "isp/ChipTypes.h"

namespace qen {

// What programming a chip found out.
struct ChipRun {
  bool programmed = false;
  // Which chip answered, as decided before anything was erased; Unknown
  // also when the stage stopped before deciding.
  Answerer who = Answerer::Unknown;
  bool otherMarked = false;  // the other chip answered, marked as its own upgrade
  bool decided = false;      // the decision was made (the chip was identified)
  // The chip, its last upgrade finished, was waiting in its bootloader
  // before its unit command: its jumper holds it there.
  bool heldByJumper = false;
};

class RunMemory {
 public:
  // A new run from the start page: nothing verified, nothing known.
  void Reset();

  // The search: the unit's firmware answered (found), so every chip runs
  // its own program; or it did not, and nothing is known.
  void UnitAnswered(bool found) { runsProgram_.Fill(found); }
  // The chip's unit command may hand it over, and an upgrade of it may be
  // cut after its erase took the mark: from now on it may wait in its
  // bootloader unmarked.
  void Handing(Chip chip) { runsProgram_[chip] = false; }

  bool Verified(Chip chip) const { return verified_[chip]; }
  void MarkVerified(Chip chip) { verified_[chip] = true; }

  // A page asked for the chip's jumper: that chip waits in its bootloader
  // at every power-on from now on.
  void AskJumper(Chip chip);
  bool JumperAsked(Chip chip) const { return jumperAsked_[chip]; }
  bool AnyJumperAsked() const;
  // A page asked for the jumper to come off (all of them, or all but keep).
  void JumperOff(Chip chip) { jumperAsked_[chip] = false; }
  void JumpersOff(std::optional<Chip> keep = std::nullopt);

  // The evidence for the stage that programs chip, given the model's image
  // of the other chip.
  WhatTheRunKnows Evidence(Chip chip, std::span<const uint8_t> otherImage) const;
  // Takes the decision's answer back for the stage of chip. True when the
  // chip held the other chip's image after that chip was verified: whatever
  // the other chip's stage programmed was this chip, so the other chip is
  // no longer counted as verified.
  bool TakeAnswer(Chip chip, const ChipDecision& answered, bool programmed);

 private:
  PerChip<bool> verified_{false};
  PerChip<bool> runsProgram_{false};
  // The page asking to fit the chip's jumper was shown and no page has
  // asked to remove it since (it stays fitted across "Re-start").
  PerChip<bool> jumperAsked_{false};
};

}  // namespace qen
