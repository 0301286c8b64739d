// The unit's two chips, one row each: its name, the chip byte of its unit
// command, its jumper, where its options live, who answers on the line
// while it waits in its bootloader, whose program it runs. What the unit
// does "per chip" reads the chip's row instead of asking which chip it is,
// so a third chip would be a row here (and its own options), not a change
// in every face of the unit.
//
// The client has a table of its own for the same facts; this one is written
// again from the unit's side, as the rest of the unit is, so that a wrong
// chip byte cannot hide on both sides of the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/ChipKinds.h"

namespace qen::sim {

struct UnitOptions;
enum class LineOwner : uint8_t;
enum class LineHolder : uint8_t;
enum class ProgramKind : uint8_t;

struct UnitChip {
  const char* name;    // "VFD": the dump, the state file, the factory program's version text
  const char* option;  // "vfd": how the command line and the console name the chip
  uint8_t chipByte;    // of its unit command, and what the hand-over writes into its boot status
  const char* jumper;  // "J2": fitted, the chip starts in its bootloader at power-on
  bool UnitOptions::*jumperFitted;    // where the unit's options keep the jumper
  ChipOptions UnitOptions::*options;  // and the chip's own options
  LineOwner bootloader;    // who answers on the line while the chip waits in its bootloader
  LineHolder holdsLine;    // the line holder option under which it keeps the line from the other
  ProgramKind ownProgram;  // what the version text of a program written for it names
  uint64_t factorySeed;    // the filler bytes of its factory program (FactoryFirmware)
};

// Both chips, in the order the unit lists them (dump, state file, panel).
inline constexpr Chip kUnitChips[] = {Chip::Vfd, Chip::Avr};
inline constexpr int kUnitChipCount = 2;

const UnitChip& UnitChipOf(Chip chip);

// The chip a word names: its option name ("vfd"), or its jumper ("J2",
// "j2"); nullopt for anything else.
std::optional<Chip> ChipByOption(const std::string& word);
std::optional<Chip> ChipByJumper(const std::string& word);

}  // namespace qen::sim
