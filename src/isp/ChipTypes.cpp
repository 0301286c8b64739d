#include "isp/ChipTypes.h"

#include <iterator>

namespace qen {
namespace {

// clang-format off
constexpr ChipTypeFacts kTypes[] = {
    // type                     name                flash    blank to  boot mark             soft reset
    {ChipType::None,           "",                  0,       0xFBFF,   BootMark::StatusByte, false},
    {ChipType::T89C51RD2,      "T89C51RD2",         0x10000, 0xFBFF,   BootMark::StatusByte, false},
    {ChipType::AT89C51ED2,     "AT89C51ED2/RD2",    0x10000, 0xFFFF,   BootMark::StatusByte, true},
    {ChipType::AT89C51RB2,     "AT89C51RB2",        0x4000,  0x3FFF,   BootMark::StatusByte, true},
    {ChipType::AT89C51RB2_32K, "AT89C51RB2 (32K)",  0x8000,  0x7FFF,   BootMark::StatusByte, true},
    // Below the bootloader's own area at 0xFC00.
    {ChipType::Philips,        "Philips",           0xFC00,  0xFBFF,   BootMark::BootVector, false},
    {ChipType::Atmel,          "Atmel",             0,       0xFBFF,   BootMark::StatusByte, false},
};

constexpr struct {
  uint8_t id;
  DeviceFacts facts;
} kDevices[] = {
    {0xEC, {ChipType::AT89C51ED2, "Found chip type: AT89C51ED2/RD2.\n"}},
    {0xFC, {ChipType::T89C51RD2,  "Found chip type: T89C51RD2.\n"}},
    {0xFB, {ChipType::AT89C51RB2, "Found chip type: AT89C51RB2.\n"}},
    {0xF7, {ChipType::AT89C51RB2_32K, "Found chip type: AT89C51RB2 (32K).\n"}},
};
// clang-format on

}  // namespace

const ChipTypeFacts& Facts(ChipType type) {
  for (const auto& facts : kTypes) {
    if (facts.type == type) return facts;
  }
  // A value the table does not know is no chip we can say anything of.
  return kTypes[0];
}

DeviceFacts DeviceOf(uint8_t deviceId) {
  for (const auto& device : kDevices) {
    if (device.id == deviceId) return device.facts;
  }
  return {ChipType::AT89C51ED2, "Assuming chip type: AT89C51ED2/RD2.\n"};
}

}  // namespace qen
