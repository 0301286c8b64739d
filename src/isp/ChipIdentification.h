// Getting a chip into its ROM bootloader and finding out what it is. The
// running firmware hands a chip to its bootloader on a unit command; the
// bootloader then autobauds on "U" at 57600 baud and answers value records
// with its maker and device ids, which decide how the chip is erased,
// blank-checked, marked and reset.
#pragma once

#include <cstdint>

#include "isp/BootloaderRecords.h"
#include "serial/OperationContext.h"

namespace qen {

// Values of OperationContext::chipType.
namespace chip {
constexpr int kNone = -1;
constexpr int kPhilips = 0x15;
constexpr int kT89C51RD2 = 2;
constexpr int kAT89C51ED2 = 3;  // also any Atmel device we do not know
constexpr int kAT89C51RB2 = 4;
constexpr int kAtmel = 0x58;  // maker read, device not yet
}  // namespace chip

// The unit command that makes the running firmware hand one chip over.
constexpr uint32_t kUnitCommandBytes = 9;
constexpr uint32_t kFirmwareBaud = 9600;
constexpr uint32_t kBootloaderBaud = 57600;

class ChipIdentification {
 public:
  explicit ChipIdentification(OperationContext& ctx) : ctx_(ctx), records_(ctx) {}

  // Brings the chip's bootloader into step at 57600 baud. With a unit
  // command (9 bytes) the running firmware is first told to start the
  // bootloader, and there are three attempts; without one (nullptr), one.
  // 1 synchronised, 0 not. The port is left at 57600 baud, except when the
  // command could not be written (then 9600).
  int Synchronize(const uint8_t* unitCommand);

  // Reads the maker and device ids and sets ctx.chipType; tells a Philips
  // chip its oscillator frequency. 1 identified, 0 not.
  int DetectMicro();

 private:
  // Purge the input, send "U", and 1 when exactly "U" comes back within
  // 1500 ms. received/got describe what did come, for the failure line.
  int ExchangeSyncCharacter(bool purge, uint8_t& received, uint32_t& got);

  OperationContext& ctx_;
  BootloaderRecords records_;
};

}  // namespace qen
