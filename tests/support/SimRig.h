// An IspRig with the simulated receiver on the far end of the wire, and the
// steps that bring one of its chips into its bootloader the way the wizard
// does: the port at 9600 baud, then Synchronize with the chip's unit command.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "firmware/ModelCatalogue.h"
#include "isp/ChipIdentification.h"
#include "sim/SimUnit.h"
#include "tests/support/IspRig.h"

namespace qen::test {

struct SimRig : IspRig {
  explicit SimRig(sim::UnitOptions options = {}, bool pacing = false)
      : unit((port.Close(), wire), std::move(options), pacing) {
    port.Open("sim", 9600);
  }

  static uint8_t ChipByte(sim::Chip chip) { return sim::ChipByte(chip); }
  // The program's name for the same chip.
  static qen::Chip ClientChip(sim::Chip chip) {
    return static_cast<qen::Chip>(sim::ChipByte(chip));
  }

  // The chip's unit command, from the catalogue entry of the unit's model.
  const uint8_t* Command(sim::Chip chip) const {
    const ModelRecord* model = FindModel(unit.Options().model.c_str());
    return model ? model->Command(ClientChip(chip)) : nullptr;
  }

  // As the wizard does where no search found the unit: the firmware is
  // asked first, so a chip that answers after the command was handed over.
  int HandOver(sim::Chip chip) { return ChipIdentification(ctx).Synchronize(Command(chip), true); }

  // The chip's whole flash as it must be after programming image.
  std::vector<uint8_t> Expected(sim::Chip chip, const std::vector<uint8_t>& image) const {
    std::vector<uint8_t> flash(unit.Flash(chip).size(), 0xFF);
    std::copy_n(image.begin(), std::min(image.size(), flash.size()), flash.begin());
    return flash;
  }
  bool Holds(sim::Chip chip, const std::vector<uint8_t>& image) const {
    return unit.Flash(chip) == Expected(chip, image);
  }

  sim::SimUnit unit;
};

// Deterministic image content.
inline std::vector<uint8_t> TestImage(size_t n, uint32_t seed = 7) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

}  // namespace qen::test
