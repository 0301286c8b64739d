// What the program knows about the chips it may meet: which chip of the
// unit is which (its chip byte), and for every chip type its bootloader can
// report, what that type can do. Every decision that depends on the type
// (blank-check range, how the boot status is kept, soft reset) reads the
// table here rather than testing type numbers where it happens.
#pragma once

#include <cstdint>
#include <optional>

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
constexpr Chip OtherChip(Chip chip) {
  return chip == Chip::Vfd ? Chip::Avr : Chip::Vfd;
}
// The chip whose byte this is, if it is either chip's.
constexpr std::optional<Chip> ChipOfByte(uint8_t value) {
  if (value == ChipByte(Chip::Vfd)) return Chip::Vfd;
  if (value == ChipByte(Chip::Avr)) return Chip::Avr;
  return std::nullopt;
}
const char* ChipName(Chip chip);  // "VFD" or "AVR"

// OperationContext::chipType, as identification sets it. The values are
// those the upgrade log and the older tools speak of.
enum class ChipType : int {
  None = -1,       // nothing identified
  T89C51RD2 = 2,   // device id 0xFC
  AT89C51ED2 = 3,  // device id 0xEC, and any Atmel device we do not know
  AT89C51RB2 = 4,  // device ids 0xFB (16K) and 0xF7 (32K)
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
};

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
