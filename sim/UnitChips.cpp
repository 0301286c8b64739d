/*
 * Answers every per-chip question from one constant table with one row per chip, indexed by the
 * Chip value. Names, chip bytes and the two word lookups all read the same row, and a lookup that
 * matches no row gives nullopt.
 */
#include "sim/UnitChips.h"

#include <cctype>

#include "sim/ProgramIdentity.h"
#include "sim/UnitModel.h"

namespace qen::sim {

namespace {

// Indexed by Chip.
const UnitChip kRows[kUnitChipCount] = {
    {"VFD", "vfd", 0xCA, "J2", &UnitOptions::jumperJ2, &UnitOptions::vfd, LineOwner::VfdBootloader,
     LineHolder::VfdFirst, ProgramKind::Vfd, 0xF1D0},
    {"AVR", "avr", 0xC9, "J1", &UnitOptions::jumperJ1, &UnitOptions::avr, LineOwner::AvrBootloader,
     LineHolder::AvrFirst, ProgramKind::Avr, 0xA7B0},
};

}  // namespace

// The Chip value is used directly as the row index, so the rows must stay in the same order as the
// enum: VFD at 0, AVR at 1.
const UnitChip& UnitChipOf(Chip chip) {
  return kRows[static_cast<int>(chip)];
}

const char* ChipName(Chip chip) {
  return UnitChipOf(chip).name;
}

uint8_t ChipByte(Chip chip) {
  return UnitChipOf(chip).chipByte;
}

std::optional<Chip> ChipByOption(const std::string& word) {
  for (Chip c : kUnitChips) {
    if (word == UnitChipOf(c).option) return c;
  }
  return std::nullopt;
}

// Upper-cases each character of the word and compares it with the row's upper-case jumper, so "j2"
// and "J2" both give Chip::Vfd, while "J" or "J20" fail on length.
std::optional<Chip> ChipByJumper(const std::string& word) {
  for (Chip c : kUnitChips) {
    const std::string jumper = UnitChipOf(c).jumper;
    if (word.size() != jumper.size()) continue;
    bool same = true;
    for (size_t i = 0; i < word.size(); ++i) {
      same = same && std::toupper(static_cast<unsigned char>(word[i])) == jumper[i];
    }
    if (same) return c;
  }
  return std::nullopt;
}

}  // namespace qen::sim
