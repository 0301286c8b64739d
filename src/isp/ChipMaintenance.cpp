#include "isp/ChipMaintenance.h"

#include "isp/ChipIdentification.h"

namespace qen {
namespace {

constexpr uint8_t kEraseChip[5] = {0x01, 0x00, 0x00, 0x03, 0x07};
constexpr uint8_t kBlankCheckFull[9] = {0x05, 0x00, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xFF, 0x01};
constexpr uint8_t kBlankCheck16K[9] = {0x05, 0x00, 0x00, 0x04, 0x00, 0x00, 0x3F, 0xFF, 0x01};
// Below the bootloader's own area at 0xFC00.
constexpr uint8_t kBlankCheckBelowBoot[9] = {0x05, 0x00, 0x00, 0x04, 0x00, 0x00, 0xFB, 0xFF, 0x01};
constexpr uint8_t kEraseBootVector[6] = {0x02, 0x00, 0x00, 0x03, 0x04, 0x00};
constexpr uint8_t kWriteBootVector[7] = {0x03, 0x00, 0x00, 0x03, 0x06, 0x01, 0xFC};
// Not built as a record: the bootloader takes it raw, with a zero byte after.
constexpr uint8_t kSoftReset[16] = {':', '0', '2', '0', '0', '0', '0', '0',
                                    '3', '0', '3', '0', '0', 'F', '8', 0x00};

constexpr uint32_t kPurgeBoth = SerialPort::kPurgeTxClear | SerialPort::kPurgeRxClear;

}  // namespace

int ChipMaintenance::Command(const uint8_t* record, uint32_t count, uint32_t timeoutMs,
                             bool needEcho) {
  const int sent = records_.SendRecord(record, count);
  const int accepted = records_.CheckBootLoaderResult(timeoutMs);
  return accepted && (sent || !needEcho) ? 1 : 0;
}

int ChipMaintenance::ChipErase() {
  ctx_.LogMessage("Starting chip erase.\n");
  ctx_.ShowStatus("Start Chip Erase");
  ctx_.port.Purge(SerialPort::kPurgeRxClear);
  // The erase of a whole chip takes seconds before its ".".
  if (Command(kEraseChip, sizeof kEraseChip, 8000, false)) {
    ctx_.LogMessage("Chip erase successful.\n");
    return 1;
  }
  ctx_.LogMessage("Chip erase failed.\n");
  return 0;
}

int ChipMaintenance::BlankCheck() {
  ctx_.LogMessage("Ensuring chip is blank\n");
  if (!ctx_.port.IsOpen()) ctx_.LogMessage("Com Port not open!\n");
  ctx_.port.Purge(kPurgeBoth);
  const uint8_t* record = kBlankCheckBelowBoot;
  if (ctx_.chipType == chip::kAT89C51ED2) {
    record = kBlankCheckFull;
  } else if (ctx_.chipType == chip::kAT89C51RB2) {
    record = kBlankCheck16K;
  }
  if (Command(record, 9, 6500, false)) {
    ctx_.LogMessage("Chip is blank.\n");
    return 1;
  }
  ctx_.LogMessage("Blank check failed.\n");
  return 0;
}

int ChipMaintenance::SetBootStatus(uint8_t value) {
  ctx_.LogMessage("Setting boot status.\n");
  if (!ctx_.port.IsOpen()) ctx_.LogMessage("Com Port not open!\n");
  ctx_.port.Purge(kPurgeBoth);
  // A record whose echo came back wrong may have reached the bootloader
  // damaged; if it was still accepted the chip holds some other value, so
  // it does not count as set. Otherwise a chip left in its bootloader could
  // be reported as finished.
  if (ctx_.chipType == chip::kPhilips) {
    if (!Command(kEraseBootVector, sizeof kEraseBootVector, 1000, true)) return 0;
    ctx_.WaitPumping(1500);
    ctx_.LogMessage("Now setting boot vector in Phillips chip.\n");
    if (Command(kWriteBootVector, sizeof kWriteBootVector, 3000, true)) {
      ctx_.LogMessage("Boot status set correctly.\n");
      return 1;
    }
    ctx_.LogMessage("Did not set boot status.\n");
    return 0;
  }
  const uint8_t record[7] = {0x03, 0x00, 0x00, 0x03, 0x06, 0x00, value};
  if (Command(record, sizeof record, 1000, true)) {
    ctx_.LogMessage("Boot status set correctly.\n");
    return 1;
  }
  ctx_.LogMessage("Unable to set boot status.\n");
  return 0;
}

int ChipMaintenance::SoftReset() {
  ctx_.LogMessage("Start Soft-Reset of chip.\n");
  if (!ChipIdentification(ctx_).DetectMicro() ||
      (ctx_.chipType != chip::kAT89C51ED2 && ctx_.chipType != chip::kAT89C51RB2)) {
    ctx_.ShowStatus("Feature not supported on this micro...");
    ctx_.LogMessage("This chip cannot be soft-reset\n");
    return 0;
  }
  SetBootStatus(0);
  ctx_.port.Purge(SerialPort::kPurgeRxClear);
  uint32_t written = 0;
  ctx_.port.Write(kSoftReset, sizeof kSoftReset, written);
  // Only the 16th byte of the answer tells: 0xE0 when the reset was taken.
  uint8_t reply[19] = {};
  uint32_t got = 0;
  ctx_.port.Read(reply, sizeof reply, got, 2000);
  if (got >= 16 && reply[15] == 0xE0) {
    ctx_.LogMessage("SoftReset Success.\n");
    return 1;
  }
  ctx_.LogMessage("SoftReset Failed.\n");
  return 0;
}

}  // namespace qen
