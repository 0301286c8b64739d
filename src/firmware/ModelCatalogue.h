// The twelve supported receivers: the name each reports, the two unit
// commands that hand its chips to their bootloaders, and the library images
// for both chips. All of it is constant data; nothing is read at run time.
#pragma once

#include <array>
#include <cstdint>

namespace qen {

// A chip is named by its chip byte, which is also the boot status value
// written while it is programmed.
inline constexpr uint8_t kChipVfd = 0xCA;  // front-panel display controller
inline constexpr uint8_t kChipAvr = 0xC9;  // main controller

// A chip's firmware from address 0: a view, never a copy.
struct FirmwareImage {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// The 9 bytes, sent whole and unchanged, that make the running firmware
// restart one chip in its bootloader.
using UnitCommand = uint8_t[9];

struct ModelRecord {
  char name[6];  // NUL-terminated and NUL-padded
  UnitCommand vfdCommand;
  UnitCommand avrCommand;
  const uint8_t* vfdImage;
  const uint8_t* avrImage;
  uint32_t vfdImageSize;
  uint32_t avrImageSize;

  // chip is kChipVfd or kChipAvr; anything else is taken as the AVR chip.
  const uint8_t* Command(uint8_t chip) const { return chip == kChipVfd ? vfdCommand : avrCommand; }
  FirmwareImage Image(uint8_t chip) const {
    return chip == kChipVfd ? FirmwareImage{vfdImage, vfdImageSize}
                            : FirmwareImage{avrImage, avrImageSize};
  }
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
