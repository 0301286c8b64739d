// The bootloader commands around programming: erase the whole chip, confirm
// it is blank, mark it with a boot status value (so it comes up in its
// bootloader until programming is finished), and restart it by command on
// the chips that allow it. Each depends on the chip type DetectMicro set.
#pragma once

#include <cstdint>

#include "isp/BootloaderRecords.h"
#include "serial/OperationContext.h"

namespace qen {

class ChipMaintenance {
 public:
  explicit ChipMaintenance(OperationContext& ctx) : ctx_(ctx), records_(ctx) {}

  // 1 erased, 0 not.
  int ChipErase();
  // Over the range the chip type has (whole 64K, 16K, or below the
  // bootloader at 0xFC00). 1 blank, 0 not.
  int BlankCheck();
  // Atmel chips: writes the boot status byte. Philips chips: erases the boot
  // vector and status byte, then sets the boot vector to 0xFC (value unused).
  // 1 set, 0 not.
  int SetBootStatus(uint8_t value);
  // Identifies the chip, clears its boot status and restarts it into its
  // application (chip types 3 and 4 only). 1 reset confirmed, 0 not.
  int SoftReset();

 private:
  // Sends a command record and reads its result. Whether the echo matched
  // counts only where the caller asks for it.
  int Command(const uint8_t* record, uint32_t count, uint32_t timeoutMs, bool needEcho);

  OperationContext& ctx_;
  BootloaderRecords records_;
};

}  // namespace qen
