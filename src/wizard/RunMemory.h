// What the run knows and remembers of the unit's chips, in one place: which
// chip was verified holding its image in this run, which runs its own
// program and has not been sent to its bootloader since, and, through the
// unit's journal, what each chip held when first met, what this program did
// to it and which jumper a page asked for. It builds the evidence the
// decision which chip answered reads, and takes the decision's answer back.
// Memory that an owner's action can make stale is dropped here when a page
// sends the owner inside the unit or asks for a power cycle.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "isp/ChipDecision.h"
#include "isp/ChipTypes.h"
#include "wizard/UnitJournal.h"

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
  // before its unit command, and no upgrade of ours was cut short in it:
  // its jumper holds it there.
  bool heldByJumper = false;
  // Only the jumper would have told, and the owner said it is not on this
  // chip's header.
  bool jumperDenied = false;
  // The chip itself refused: its erase or blank check failed (the line
  // carried the records that said so).
  bool chipRefused = false;
  // The chip already held its image: nothing was erased or written (it
  // counts as programmed, as a verified chip does).
  bool upToDate = false;
};

class RunMemory {
 public:
  // A new run from the start page: nothing verified, nothing known to run.
  // The journal is kept: it tells of the unit, not of the run.
  void Reset();

  // Journals in folder from now on (empty: in memory only).
  void UseJournalFolder(const std::string& folder) { journal_ = UnitJournal(folder); }
  UnitJournal& Journal() { return journal_; }
  const UnitJournal& Journal() const { return journal_; }

  // The search: the unit's firmware answered (found), so every chip runs
  // its own program; or it did not, and nothing is known.
  void UnitAnswered(bool found) {
    runsProgram_.Fill(found);
    if (found) unitFound_ = true;
  }
  // The chip's unit command is about to go out (the firmware may hand the
  // chip over and mark it, whatever comes after), or a bootloader answered
  // right after it. The journal keeps them only where no chip can have
  // waited in its bootloader before the command: a bootloader the search
  // missed would otherwise pass for the one the command handed over.
  void CommandGoesOut(Chip chip);
  void HandedOver(Chip chip);
  // The chip's unit command may hand it over, and an upgrade of it may be
  // cut after its erase took the mark: from now on it may wait in its
  // bootloader unmarked.
  void Handing(Chip chip) { runsProgram_[chip] = false; }
  // A page sends the owner inside the unit or asks for a power cycle: a
  // jumper may go on any header, so no chip is known to run its program,
  // nor to stay out of its bootloader, until the line says so again.
  void OwnerActs() {
    runsProgram_.Fill(false);
    unitFound_ = false;
  }
  // Whether the firmware answered a search since the owner last acted.
  bool UnitFound() const { return unitFound_; }

  bool Verified(Chip chip) const { return verified_[chip]; }
  void MarkVerified(Chip chip);

  // A page asked for the chip's jumper: that chip waits in its bootloader
  // at every power-on from now on.
  void AskJumper(Chip chip);
  bool JumperAsked(Chip chip) const { return journal_.Of(chip).jumperAsked; }
  bool AnyJumperAsked() const;
  // A page asked for the jumper to come off (all of them, or all but keep).
  void JumperOff(Chip chip);
  // A page asked for the chip's jumper to come off since the start page.
  bool RemovalAsked(Chip chip) const { return removalAsked_[chip]; }
  bool AnyRemovalAsked() const;
  void JumpersOff(std::optional<Chip> keep = std::nullopt);

  // The evidence for the stage that programs chip, given the model's image
  // of the other chip.
  WhatTheRunKnows Evidence(Chip chip, std::span<const uint8_t> otherImage) const;
  // The decision was made, before anything was erased: the chip it named
  // is met, and the journal keeps what it held.
  void Decided(Chip chip, const ChipDecision& answered, uint8_t chipType);
  // Takes the decision's answer back for the stage of chip.
  void TakeAnswer(Chip chip, const ChipDecision& answered, bool programmed);

 private:
  ChipKnowledge Knowledge(Chip chip) const;

  PerChip<bool> verified_{false};
  PerChip<bool> runsProgram_{false};
  PerChip<bool> removalAsked_{false};
  // The unit's firmware answered a search, or a query just before a unit
  // command, and no page has let the owner at the unit since: neither chip
  // waits in its bootloader unless this run sent it there.
  bool unitFound_ = false;
  UnitJournal journal_;
};

}  // namespace qen
