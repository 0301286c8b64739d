#include "sim/ChipKinds.h"

#include <algorithm>

#include "sim/ProgramIdentity.h"
#include "sim/SplitMix.h"
#include "sim/UnitChips.h"

namespace qen::sim {

namespace {

const ChipKindInfo kKinds[] = {
    {"ed2", "AT89C51ED2/RD2", 0x58, 0xEC, 0x10000, true, false},
    {"rb2-16k", "AT89C51RB2 (16K)", 0x58, 0xFB, 0x4000, true, false},
    {"rb2-32k", "AT89C51RB2 (32K)", 0x58, 0xF7, 0x8000, true, false},
    {"t89rd2", "T89C51RD2", 0x58, 0xFC, 0x10000, false, false},
    {"atmel-unknown", "Atmel, unknown device id", 0x58, 0x12, 0x10000, true, false},
    // The boot ROM sits at 0xFC00: the user flash ends below it.
    {"philips", "Philips 89C51Rx2", 0x15, 0xC2, 0xFC00, false, true},
};

}  // namespace

const ChipKindInfo& KindInfo(ChipKind kind) {
  return kKinds[static_cast<int>(kind)];
}

const std::vector<ChipKind>& AllChipKinds() {
  static const std::vector<ChipKind> all = {ChipKind::AtmelEd2,     ChipKind::AtmelRb2_16K,
                                            ChipKind::AtmelRb2_32K, ChipKind::AtmelT89Rd2,
                                            ChipKind::AtmelUnknown, ChipKind::Philips};
  return all;
}

bool ParseChipKind(const std::string& text, ChipKind& out) {
  for (ChipKind k : AllChipKinds()) {
    if (text == KindInfo(k).name) {
      out = k;
      return true;
    }
  }
  return false;
}

std::vector<uint8_t> FactoryFirmware(Chip chip, const std::string& model, uint32_t size) {
  std::vector<uint8_t> image(size);
  uint64_t state = UnitChipOf(chip).factorySeed;
  for (auto& b : image) b = static_cast<uint8_t>(SplitMix(state));
  // A long jump at the reset vector to the start of the code.
  if (size >= 3) {
    image[0] = 0x02;
    image[1] = 0x00;
    image[2] = 0x30;
  }
  // A model name of odd bytes (tests try some) must not cut the text short.
  std::string name = model;
  for (char& ch : name) {
    if (ch < 0x20 || ch > 0x7E) ch = '?';
  }
  const std::string banner = "QEN " + name + " " + ChipName(chip) + " firmware v2.10";
  constexpr size_t kBannerAt = 0x80;
  if (size >= kBannerAt + banner.size() + 3) {
    std::copy(banner.begin(), banner.end(), image.begin() + kBannerAt);
    image[kBannerAt + banner.size()] = 0x00;
  }
  CloseWithSum(image);
  return image;
}

}  // namespace qen::sim
