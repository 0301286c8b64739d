// The twelve supported receivers: the name each reports, and per chip of
// the unit the command that hands it to its bootloader and its library
// image. All of it is constant data; nothing is read at run time.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "isp/ChipTypes.h"

namespace qen {

// A chip's firmware from address 0: a view, never a copy.
struct FirmwareImage {
  const uint8_t* data = nullptr;
  uint32_t size = 0;

  std::span<const uint8_t> Bytes() const { return {data, size}; }
};

// The 9 bytes, sent whole and unchanged, that make the running firmware
// restart one chip in its bootloader.
using UnitCommand = uint8_t[9];

// What the catalogue holds for one chip of a model.
struct ChipFirmware {
  UnitCommand command;
  FirmwareImage image;
};

struct ModelRecord {
  char name[6];  // NUL-terminated and NUL-padded
  // In the order of the unit's chip table (kUnitChips).
  ChipFirmware chips[kUnitChipCount];

  const uint8_t* Command(Chip chip) const { return chips[ChipSlot(chip)].command; }
  FirmwareImage Image(Chip chip) const { return chips[ChipSlot(chip)].image; }
};

inline constexpr int kModelCount = 12;

// The catalogue, in the order lookups compare names.
extern const ModelRecord kModelCatalogue[kModelCount];

// The same names in display order (the model box and the list of
// supported units), which differs from catalogue order. Nothing indexes
// into it to reach a record: the name is the only bridge.
const std::array<const char*, kModelCount>& ModelList();

// The record whose name equals name exactly (case and all), or null.
const ModelRecord* FindModel(const char* name);

// Whether the library holds the stand-ins the build generates (true) or
// real images from a folder given at configure time (false).
bool LibraryHoldsStandIns();

}  // namespace qen
