// The simulated unit as it was before it became as strict as a real
// receiver: running firmware that answers whatever the flashes hold, and a
// full-chip erase that keeps the boot status and boot vector.
//
// Only for the rigs of wizard-level tests whose wizard does not yet decide
// which chip answered on a strict unit (a chip given the other chip's image,
// test images without a version text, a mark the erase used to leave). Each
// use asks for the old unit by name, so it can go once the wizard copes.
#pragma once

#include "sim/UnitModel.h"

namespace qen::test {

inline sim::UnitOptions UnitAsBefore(sim::UnitOptions options) {
  options.firmware = sim::FirmwareRule::Lenient;
  options.atmelErase = sim::AtmelErase::KeepsBootBytes;
  return options;
}

}  // namespace qen::test
