// The supported models in catalogue order with their model codes and the
// sizes of their two firmware images. Both the catalogue and the generator
// of the stand-in firmware library read this one table, so an image and
// the size its record claims cannot drift apart.
#pragma once

#include <cstdint>

namespace qen::layout {

struct ModelLayout {
  const char* name;
  uint8_t modelCode;
  uint32_t vfdSize;
  uint32_t avrSize;
};

inline constexpr int kModelCount = 12;

inline constexpr ModelLayout kModels[kModelCount] = {
    {"K410", 0x05, 8096, 47464},   {"K420", 0x06, 8339, 54829},   {"K470", 0x0B, 8102, 46479},
    {"K460", 0x0A, 8211, 52141},   {"K430", 0x09, 8250, 55469},   {"K450", 0x08, 8345, 56411},
    {"K440", 0x07, 8345, 56411},   {"K430S", 0x89, 10400, 55602}, {"K450S", 0x88, 10495, 56541},
    {"K440S", 0x87, 10495, 56541}, {"K480", 0x0C, 8102, 46479},   {"K490", 0x0D, 8211, 52141},
};

}  // namespace qen::layout
