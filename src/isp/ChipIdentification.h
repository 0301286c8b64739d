// Getting a chip into its ROM bootloader and finding out what it is. The
// running firmware hands a chip to its bootloader on a unit command; the
// bootloader then autobauds on "U" at 57600 baud and answers value records
// with its maker and device ids, which decide how the chip is erased,
// blank-checked, marked and reset.
#pragma once

#include <cstdint>
#include <functional>

#include "isp/BootloaderRecords.h"
#include "isp/ChipTypes.h"
#include "serial/OperationContext.h"

namespace qen {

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
  // True when synchronised. The port is left at 57600 baud, except when the
  // command could not be written (then 9600). Before a command goes out, a
  // bootloader already waiting is listened for: when one answers, no
  // command is sent. ctx.syncOrigin tells which way it went. askFirmware:
  // when nothing waits, the firmware is asked for the unit's name first
  // (ctx.firmwareAnswered), for a caller that does not know whether a
  // bootloader the listening missed may be waiting.
  [[nodiscard]] bool Synchronize(const uint8_t* unitCommand, bool askFirmware = false);
  // Called just before the unit command first goes out (ctx.firmwareAnswered
  // already told): whatever the command does to the unit is done by the
  // time its answer could be read, and a power cut may come in between.
  std::function<void()> beforeCommand;

  // Reads the maker and device ids and sets ctx.chipType; tells a Philips
  // chip its oscillator frequency. True when identified.
  [[nodiscard]] bool DetectMicro();

  // A bootloader answers "U" at 57600 baud before any command was sent.
  [[nodiscard]] bool BootloaderWaiting();

 private:
  // Purge the input, send "U", and true when exactly "U" comes back within
  // 1500 ms. received/got describe what did come, for the failure line.
  bool ExchangeSyncCharacter(bool purge, uint8_t& received, uint32_t& got);
  // One identification query at 9600 baud: true when the firmware answers.
  bool FirmwareAnswers();
  OperationContext& ctx_;
  BootloaderRecords records_;
};

}  // namespace qen
