// The two chips of a unit and the makers and types they come as: what each
// one's bootloader reports, how much flash it has, which records it takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qen::sim {

enum class Chip : uint8_t { Vfd = 0, Avr = 1 };

// The chip byte of the unit commands, also the boot status the client writes
// while it programs that chip; and the chip's name. Both read the chip's row
// of the unit's table (UnitChips.h), with the rest of what is per chip.
uint8_t ChipByte(Chip chip);
const char* ChipName(Chip chip);  // "VFD" / "AVR"

// Maker and type of a chip, as its bootloader reports them.
enum class ChipKind : uint8_t {
  AtmelEd2,      // AT89C51ED2/RD2, device id 0xEC, 64 KB
  AtmelRb2_16K,  // AT89C51RB2, device id 0xFB, 16 KB
  AtmelRb2_32K,  // AT89C51RB2 (32K), device id 0xF7, 32 KB
  AtmelT89Rd2,   // T89C51RD2, device id 0xFC, 64 KB, no soft reset
  AtmelUnknown,  // an Atmel part with a device id of ChipOptions::unknownDeviceId, 64 KB
  Philips,       // manufacturer 0x15; needs the oscillator record first; boot ROM at 0xFC00
};

struct ChipKindInfo {
  const char* name;  // short option name, e.g. "ed2", "rb2-16k", "philips"
  const char* description;
  uint8_t manufacturer;  // 0x58 Atmel, 0x15 Philips
  uint8_t deviceId;      // for AtmelUnknown: the default unknown id
  uint32_t flashSize;    // bytes addressable from 0 by writes, reads and blank checks
  bool softReset;        // answers the reset record
  bool needsOscillator;  // refuses everything but reads until the frequency is set
};
const ChipKindInfo& KindInfo(ChipKind kind);
// Accepts the short names of KindInfo; false for anything else.
bool ParseChipKind(const std::string& text, ChipKind& out);
const std::vector<ChipKind>& AllChipKinds();

// A deterministic stand-in for a chip's shipped firmware, older than any
// image of the library: a jump at the reset vector, the version text
// "QEN <model> <chip> firmware v2.10" and a closing sum, so the unit knows
// it for a whole program of that chip (ProgramIdentity.h).
std::vector<uint8_t> FactoryFirmware(Chip chip, const std::string& model = "K410",
                                     uint32_t size = 4096);

// What the chip's bootloader does with a program record of more than 16
// data bytes. One that takes them writes up to 128 bytes within one
// 128-byte page; a record that runs past its page wraps round to the page's
// start, as the page buffer's address does. One that does not take them
// echoes the record and then answers it in one of the other ways.
enum class LongRecords : uint8_t {
  Taken,
  Refused,   // "P", and nothing written
  Checksum,  // "X": its buffer held only part of the record
  Ignored,   // no answer at all, and nothing written
};

struct ChipOptions {
  ChipKind kind = ChipKind::AtmelEd2;
  LongRecords longRecords = LongRecords::Taken;
  uint8_t unknownDeviceId = 0x12;  // reported by AtmelUnknown
  // Flash from address 0; bytes beyond it are 0xFF. nullopt: FactoryFirmware;
  // an empty vector: a blank chip.
  std::optional<std::vector<uint8_t>> flash;
  uint8_t bootStatus = 0;
  uint8_t bootVector = 0xFC;
};

}  // namespace qen::sim
