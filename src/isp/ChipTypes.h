// What the program knows about the chips it may meet: which chip of the
// unit is which (its chip byte), and for every chip type its bootloader can
// report, what that type can do. Every decision that depends on the type
// (blank-check range, how the boot status is kept, soft reset) reads the
// table here rather than testing type numbers where it happens.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "serial/OperationContext.h"

namespace qen {

// The unit's two chips, named by their chip byte: the byte in each chip's
// unit command, and the boot status value written while it is programmed.
enum class Chip : uint8_t {
  Vfd = 0xCA,  // front-panel display controller
  Avr = 0xC9,  // main controller
};

constexpr uint8_t ChipByte(Chip chip) {
  return static_cast<uint8_t>(chip);
}

// What is physically true of each chip of the unit, in the order the
// wizard programs them. Everything that asks "which chip" reads this table
// (the wizard keeps its own per-chip facts beside it, keyed by chip), so a
// chip is never told apart by a test written where it is needed.
struct UnitChipFacts {
  Chip chip;
  const char* name;    // as texts and the log name it
  const char* jumper;  // the header whose jumper holds it in its bootloader
  // Its image is the largest of the unit's: a chip whose flash cannot hold
  // that image is another chip.
  bool largestImage;
};

// clang-format off
inline constexpr UnitChipFacts kUnitChips[] = {
    // chip       name   jumper  largest image
    {Chip::Vfd,  "VFD",  "J2",   false},
    {Chip::Avr,  "AVR",  "J1",   true},
};
// clang-format on
inline constexpr size_t kUnitChipCount = std::size(kUnitChips);

// The chip's row of the table, and its position there.
constexpr size_t ChipSlot(Chip chip) {
  for (size_t slot = 0; slot < kUnitChipCount; ++slot) {
    if (kUnitChips[slot].chip == chip) return slot;
  }
  return 0;
}
constexpr const UnitChipFacts& UnitChip(Chip chip) {
  return kUnitChips[ChipSlot(chip)];
}
constexpr const char* ChipName(Chip chip) {
  return UnitChip(chip).name;
}
// The chip that is not this one; the unit has two.
constexpr Chip OtherChip(Chip chip) {
  for (const UnitChipFacts& facts : kUnitChips) {
    if (facts.chip != chip) return facts.chip;
  }
  return chip;
}
// The chip whose byte this is, if it is any chip's.
constexpr std::optional<Chip> ChipOfByte(uint8_t value) {
  for (const UnitChipFacts& facts : kUnitChips) {
    if (ChipByte(facts.chip) == value) return facts.chip;
  }
  return std::nullopt;
}

// The chip of this name ("VFD", "AVR"), if it is any chip's.
constexpr std::optional<Chip> ChipNamed(std::string_view name) {
  for (const UnitChipFacts& facts : kUnitChips) {
    if (name == facts.name) return facts.chip;
  }
  return std::nullopt;
}

// One value per chip of the unit, reached by chip.
template <class T>
class PerChip {
 public:
  constexpr PerChip() = default;
  constexpr explicit PerChip(const T& value) { values_.fill(value); }
  constexpr T& operator[](Chip chip) { return values_[ChipSlot(chip)]; }
  constexpr const T& operator[](Chip chip) const { return values_[ChipSlot(chip)]; }
  constexpr void Fill(const T& value) { values_.fill(value); }

 private:
  std::array<T, kUnitChipCount> values_{};
};

// OperationContext::chipType, as identification sets it. The values are
// those the upgrade log and the older tools speak of.
enum class ChipType : int {
  None = -1,       // nothing identified
  T89C51RD2 = 2,   // device id 0xFC
  AT89C51ED2 = 3,  // device id 0xEC, and any Atmel device we do not know
  AT89C51RB2 = 4,  // device id 0xFB (16K)
  // Device id 0xF7: the 32K part. Ours; the older tools count it as type 4,
  // but its upper 16K must be blank-checked too, or a record written there
  // by a damaged address goes unseen.
  AT89C51RB2_32K = 5,
  Philips = 0x15,  // maker 0x15: the device id is not read
  Atmel = 0x58,    // maker read, device not yet
};

// How a chip remembers that its programming has not finished.
enum class BootMark {
  // An Atmel boot status byte: holds the chip byte written while it is
  // programmed, read back by the boot-status record.
  StatusByte,
  // A Philips boot vector: erased and set to the bootloader, so the chip
  // starts there; it keeps no chip byte to read back.
  BootVector,
};

struct ChipTypeFacts {
  ChipType type;
  const char* name;         // as the log names it; "" for no chip
  uint32_t flashBytes;      // program flash every chip of the type has, from 0
  uint16_t blankCheckLast;  // last address the blank check covers
  BootMark bootMark;
  bool softReset;  // restarts into its program on the soft-reset record
  // Data bytes one program record may carry, all within one page of that
  // many bytes: what the bootloader's documentation promises for the type.
  // Where it promises nothing beyond the 16 every bootloader takes, 16.
  uint32_t maxProgramRecord;
};

// The program record every chip takes.
constexpr uint32_t kShortRecordBytes = 16;

const ChipTypeFacts& Facts(ChipType type);

// What the manufacturer id says: Atmel, Philips, or (anything else) taken as
// Atmel, with an "Assuming" line.
constexpr uint8_t kMakerAtmel = 0x58;
constexpr uint8_t kMakerPhilips = 0x15;

// An Atmel device id: the chip type and the line identification logs.
struct DeviceFacts {
  ChipType type;
  const char* logLine;
};
// An id not in the table is taken as an AT89C51ED2/RD2.
DeviceFacts DeviceOf(uint8_t deviceId);

}  // namespace qen
