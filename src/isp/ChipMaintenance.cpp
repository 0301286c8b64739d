#include "isp/ChipMaintenance.h"

#include <cctype>

#include "isp/ChipIdentification.h"
#include "isp/ChipTypes.h"

namespace qen {
namespace {

constexpr uint8_t kEraseChip[5] = {0x01, 0x00, 0x00, 0x03, 0x07};
constexpr uint8_t kEraseBootVector[6] = {0x02, 0x00, 0x00, 0x03, 0x04, 0x00};
constexpr uint8_t kWriteBootVector[7] = {0x03, 0x00, 0x00, 0x03, 0x06, 0x01, 0xFC};
// Not built as a record: the bootloader takes it raw, with a zero byte after.
constexpr uint8_t kSoftReset[16] = {':', '0', '2', '0', '0', '0', '0', '0',
                                    '3', '0', '3', '0', '0', 'F', '8', 0x00};

constexpr uint32_t kPurgeBoth = SerialPort::kPurgeTxClear | SerialPort::kPurgeRxClear;

// What the bootloader says to a blank check: "." when blank, the address
// of the first programmed byte (hexadecimal digits) when not, or nothing.
// Anything else, and a checksum error, is the line's doing.
bool AnswerToBlankCheck(const BootloaderRecords::Result& result) {
  if (result.accepted || result.got == 0) return true;
  if (result.checksumError) return false;
  for (uint32_t i = 0; i < result.got; ++i) {
    if (!std::isxdigit(result.chars[i]) || std::islower(result.chars[i])) return false;
  }
  return true;
}

}  // namespace

bool ChipMaintenance::Command(std::span<const uint8_t> record, uint32_t timeoutMs, bool needEcho) {
  const bool sent = records_.SendRecord(record);
  const bool accepted = records_.CheckBootLoaderResult(timeoutMs);
  return accepted && (sent || !needEcho);
}

bool ChipMaintenance::ChipErase() {
  ctx_.LogMessage("Starting chip erase.\n");
  ctx_.ShowStatus("Start Chip Erase");
  ctx_.port.Purge(SerialPort::kPurgeRxClear);
  // The erase of a whole chip takes seconds before its ".".
  if (Command(kEraseChip, 8000, false)) {
    ctx_.LogMessage("Chip erase successful.\n");
    return true;
  }
  ctx_.LogMessage("Chip erase failed.\n");
  return false;
}

bool ChipMaintenance::BlankCheck(uint16_t first) {
  ctx_.LogMessage("Ensuring chip is blank\n");
  if (!ctx_.port.IsOpen()) ctx_.LogMessage("Com Port not open!\n");
  ctx_.port.Purge(kPurgeBoth);
  // From first to the last address the chip type has, mode 01: blank check.
  const uint16_t last = Facts(ctx_.chipType).blankCheckLast;
  const std::array<uint8_t, 9> record = RangeRecord(first, last, RangeMode::BlankCheck);
  for (int resend = 0;; ++resend) {
    // The reply decides, as for the other commands; a garbled echo only
    // asks for the check again.
    const BootloaderRecords::Echo echo = records_.SendRecordEcho(record);
    const BootloaderRecords::Result result = records_.ReadResult(6500);
    // No echo at all is what a record gets whose colon was garbled.
    const bool garbled = echo == BootloaderRecords::Echo::Garbled ||
                         (echo == BootloaderRecords::Echo::Missing && result.got == 0) ||
                         !AnswerToBlankCheck(result);
    if (result.accepted && !garbled) {
      ctx_.LogMessage("Chip is blank.\n");
      return true;
    }
    if (!garbled || resend == kMaxResends) break;
    records_.PrepareResend("blank check", first, resend + 1, 0, 0);
  }
  ctx_.LogMessage("Blank check failed.\n");
  return false;
}

bool ChipMaintenance::SetBootStatus(uint8_t value) {
  ctx_.LogMessage("Setting boot status.\n");
  if (!ctx_.port.IsOpen()) ctx_.LogMessage("Com Port not open!\n");
  ctx_.port.Purge(kPurgeBoth);
  // A record whose echo came back wrong may have reached the bootloader
  // damaged; if it was still accepted the chip holds some other value, so
  // it does not count as set. Otherwise a chip left in its bootloader could
  // be reported as finished.
  if (Facts(ctx_.chipType).bootMark == BootMark::BootVector) {
    if (!Command(kEraseBootVector, 1000, true)) return false;
    ctx_.WaitPumping(1500);
    ctx_.LogMessage("Now setting boot vector in Phillips chip.\n");
    if (Command(kWriteBootVector, 3000, true)) {
      ctx_.LogMessage("Boot status set correctly.\n");
      return true;
    }
    ctx_.LogMessage("Did not set boot status.\n");
    return false;
  }
  const uint8_t record[7] = {0x03, 0x00, 0x00, 0x03, 0x06, 0x00, value};
  if (Command(record, 1000, true)) {
    ctx_.LogMessage("Boot status set correctly.\n");
    return true;
  }
  ctx_.LogMessage("Unable to set boot status.\n");
  return false;
}

bool ChipMaintenance::SoftReset() {
  ctx_.LogMessage("Start Soft-Reset of chip.\n");
  if (!ChipIdentification(ctx_).DetectMicro() || !Facts(ctx_.chipType).softReset) {
    ctx_.ShowStatus("Feature not supported on this micro...");
    ctx_.LogMessage("This chip cannot be soft-reset\n");
    return false;
  }
  // The answer to the reset record says whether the chip restarted; the
  // boot status is cleared first so that it starts its program, and a
  // failure here has its own line.
  (void)SetBootStatus(0);
  ctx_.port.Purge(SerialPort::kPurgeRxClear);
  uint32_t written = 0;
  ctx_.port.Write(kSoftReset, sizeof kSoftReset, written);
  // Only the 16th byte of the answer tells: 0xE0 when the reset was taken.
  uint8_t reply[19] = {};
  uint32_t got = 0;
  ctx_.port.Read(reply, sizeof reply, got, 2000);
  if (got >= 16 && reply[15] == 0xE0) {
    ctx_.LogMessage("SoftReset Success.\n");
    return true;
  }
  ctx_.LogMessage("SoftReset Failed.\n");
  return false;
}

}  // namespace qen
