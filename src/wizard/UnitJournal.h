// The journal of a unit: what this program saw in each of its chips when it
// first met them, and what it did to each since, one plain line per entry,
// readable by a technician. It outlives the run: "Re-start" keeps it, and a
// program started again after a crash or a power cut reads it back, once
// the owner confirms that the unit on the line is the one it was written
// for (nothing on the line names a unit). Each entry is written before the
// step it names begins, and the file is replaced whole, so it is never left
// half written. A journal is closed once both chips are verified; the next
// upgrade of the model starts a new one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "isp/ChipTypes.h"

namespace qen {

// What this program last did to a chip, as the journal tells it.
enum class ChipDeed : uint8_t {
  None,      // nothing: it holds what it held when first met
  Changing,  // an erase began, and its upgrade has not finished since: it
             // may be blank, partly erased, or partly written with its image,
             // marked or not
  Finished,  // its image programmed and verified, its boot status cleared
};

// What the journal knows of one chip.
struct JournalChip {
  bool met = false;
  uint8_t chipType = 0;
  uint8_t bootStatus = 0;
  // Its first rows when first met, before this program changed anything.
  std::vector<uint8_t> start;
  ChipDeed deed = ChipDeed::None;
  // A page asked for its jumper, and none has asked for it to come off.
  bool jumperAsked = false;
  // Its unit command handed it over, and its upgrade has not finished since.
  bool handedOver = false;
  // Its unit command went out (answered or not) since its upgrade finished.
  bool commandSent = false;
};

class UnitJournal {
 public:
  // The same-unit question begins with this.
  static constexpr const char* kSameUnitQuestionStart = "An upgrade of a ";
  static std::string SameUnitQuestion(const std::string& model, const std::string& when);

  // Where journals are kept; empty keeps the journal in memory only.
  // clock gives the time written in each entry ("YYYY-MM-DD HH:MM:SS").
  explicit UnitJournal(std::string folder = {}, std::function<std::string()> clock = {});

  // The journal file of model in the folder (empty without a folder).
  std::string PathOf(const std::string& model) const;
  // The file of the journal in use; empty when kept in memory.
  std::string Path() const { return modelName_.empty() ? std::string() : PathOf(modelName_); }

  // An earlier run of the program left a journal of model that was not
  // closed: the time of its last entry, for the same-unit question.
  // Nothing when this run already keeps model's journal.
  std::optional<std::string> Interrupted(const std::string& model) const;
  // The unit is of model. sameUnit: the owner confirmed that it is the
  // unit of the interrupted journal, whose entries then count; otherwise
  // that journal is set aside and a new one begins. A journal this run
  // already keeps for model goes on unchanged.
  void Begin(const std::string& model, bool sameUnit);
  bool Begun() const { return !modelName_.empty(); }

  const JournalChip& Of(Chip chip) const { return chips_[chip]; }

  // The chip answered and was identified, before anything was done to it:
  // recorded the first time only.
  void Met(Chip chip, uint8_t chipType, uint8_t bootStatus, std::span<const uint8_t> start);
  // A step on the chip begins ("erase", "mark 0xCA", "blank check",
  // "program", "verify", "status 0", "soft reset"), or ended with result.
  void Begins(Chip chip, const std::string& step);
  void Ended(Chip chip, const std::string& step, const char* result);
  // The chip's upgrade finished: its image verified, its boot status 0.
  void Finished(Chip chip);
  void JumperAsked(Chip chip, bool asked);
  // The chip's unit command is about to go out: written first, since the
  // firmware may hand the chip over and mark it whatever comes after.
  void CommandGoesOut(Chip chip);
  // A bootloader answered right after the chip's unit command.
  void HandedOver(Chip chip);
  // A line of its own about the chip (where its backup went).
  void Note(Chip chip, const std::string& text) { Add(ChipName(chip), text); }
  // Both chips are verified: the upgrade of this unit is over.
  void Close();

  // What the last write failed with (empty while every write worked).
  const std::string& WriteError() const { return writeError_; }

  // The journal's lines as written.
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  void Add(const char* chip, const std::string& text);
  void Save();
  void Apply(const std::string& chip, const std::string& event);
  void Load(const std::string& model);

  std::string folder_;
  std::function<std::string()> clock_;
  std::string modelName_;
  std::vector<std::string> lines_;
  PerChip<JournalChip> chips_;
  std::string writeError_;
};

}  // namespace qen
