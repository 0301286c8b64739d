#include "isp/ChipTypes.h"

#include <iterator>

namespace qen {
namespace {

// clang-format off
// Long program records only where the bootloader's own documentation says
// so: the AT89C51ED2/RD2 bootloader takes up to 128 data bytes within one
// 128-byte page. Any Atmel device id we do not know is taken for that part
// in everything else, so here too; a chip that refuses the first long
// record is programmed in 16-byte records all the same.
constexpr ChipTypeFacts kTypes[] = {
    // type                     name                flash    blank to  boot mark             soft reset  record
    {ChipType::None,           "",                  0,       0xFBFF,   BootMark::StatusByte, false,      16},
    {ChipType::T89C51RD2,      "T89C51RD2",         0x10000, 0xFBFF,   BootMark::StatusByte, false,      16},
    {ChipType::AT89C51ED2,     "AT89C51ED2/RD2",    0x10000, 0xFFFF,   BootMark::StatusByte, true,       128},
    {ChipType::AT89C51RB2,     "AT89C51RB2",        0x4000,  0x3FFF,   BootMark::StatusByte, true,       16},
    {ChipType::AT89C51RB2_32K, "AT89C51RB2 (32K)",  0x8000,  0x7FFF,   BootMark::StatusByte, true,       16},
    // Below the bootloader's own area at 0xFC00.
    {ChipType::Philips,        "Philips",           0xFC00,  0xFBFF,   BootMark::BootVector, false,      16},
    {ChipType::Atmel,          "Atmel",             0,       0xFBFF,   BootMark::StatusByte, false,      16},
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
