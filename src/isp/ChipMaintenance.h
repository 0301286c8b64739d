// The bootloader commands around programming: erase the whole chip, confirm
// it is blank, mark it with a boot status value (so it comes up in its
// bootloader until programming is finished), and restart it by command on
// the chips that allow it. Each depends on the chip type DetectMicro set.
#pragma once

#include <cstdint>
#include <span>

#include "isp/BootloaderRecords.h"
#include "serial/OperationContext.h"

namespace qen {

class ChipMaintenance {
 public:
  explicit ChipMaintenance(OperationContext& ctx) : ctx_(ctx), records_(ctx) {}

  // True when the chip was erased.
  [[nodiscard]] bool ChipErase();
  // Over the range the chip type has (whole 64K, 16K, or below the
  // bootloader at 0xFC00), from first. True when blank. A check whose echo
  // or reply comes back garbled is sent again, up to kMaxResends times.
  [[nodiscard]] bool BlankCheck(uint16_t first = 0);
  // Chips that keep a boot status byte: writes it. Philips chips: erases the
  // boot vector and status byte, then sets the boot vector to 0xFC (value
  // unused). True when set.
  [[nodiscard]] bool SetBootStatus(uint8_t value);
  // Identifies the chip, clears its boot status and restarts it into its
  // application (the chip types that can). True when the reset was confirmed.
  [[nodiscard]] bool SoftReset();

 private:
  // Sends a command record and reads its result. Whether the echo matched
  // counts only where the caller asks for it.
  bool Command(std::span<const uint8_t> record, uint32_t timeoutMs, bool needEcho);

  OperationContext& ctx_;
  BootloaderRecords records_;
};

}  // namespace qen
