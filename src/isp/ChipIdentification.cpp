#include "isp/ChipIdentification.h"

#include "platform/Format.h"
#include "serial/UnitFrames.h"

namespace qen {
namespace {

constexpr uint8_t kReadManufacturer[6] = {0x02, 0x00, 0x00, 0x05, 0x00, 0x00};
constexpr uint8_t kReadDevice[6] = {0x02, 0x00, 0x00, 0x05, 0x00, 0x02};
// Oscillator frequency 20 (MHz): Philips bootloaders time their flash
// writes from it.
constexpr uint8_t kSetOscillator[5] = {0x01, 0x00, 0x00, 0x02, 0x14};

constexpr uint32_t kPurgeBoth = SerialPort::kPurgeTxClear | SerialPort::kPurgeRxClear;

// The probe for a bootloader already waiting: a bootloader echoes "U" at
// once, so a short wait is enough, and a second character covers one lost
// on the line. About 0.64 s per stage on a unit whose firmware runs.
constexpr int kProbeAttempts = 2;
constexpr uint32_t kProbeWaitMs = 300;
constexpr uint32_t kProbeReadMs = 20;

// The query the search asks the firmware: its reply names the model.
constexpr uint8_t kIdentify = 0x14;

}  // namespace

bool ChipIdentification::ExchangeSyncCharacter(bool purge, uint8_t& received, uint32_t& got) {
  if (purge) ctx_.port.Purge(SerialPort::kPurgeRxClear);
  const uint8_t sync = 'U';
  uint32_t written = 0;
  // Whether "U" went out is not looked at: only the answer counts.
  ctx_.port.Write(&sync, 1, written);
  received = 0;  // shown as 0x00 in the failure line when nothing came
  got = 0;
  ctx_.port.Read(&received, 1, got, 1500);
  return got == 1 && received == sync;
}

bool ChipIdentification::BootloaderWaiting() {
  ctx_.port.SetBaudRate(kBootloaderBaud);
  for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
    ctx_.port.Purge(SerialPort::kPurgeRxClear);
    const uint8_t sync = 'U';
    uint32_t written = 0;
    ctx_.port.Write(&sync, 1, written);
    // A wait of its own, so that it is seen and counted like the other
    // waits of the flow; the answer, if any, has arrived by its end.
    ctx_.WaitPumping(kProbeWaitMs);
    uint8_t received = 0;
    uint32_t got = 0;
    ctx_.port.Read(&received, 1, got, kProbeReadMs);
    if (got == 1 && received == sync) return true;
    if (ctx_.cancel) break;
  }
  return false;
}

bool ChipIdentification::FirmwareAnswers() {
  ctx_.port.SetBaudRate(kFirmwareBaud);
  ctx_.port.Purge(kPurgeBoth);
  UnitFrames frames(ctx_);
  if (!frames.SendUnitQuery(kIdentify)) return false;
  uint8_t reply[100];
  return frames.ReceiveUnitFrame(kIdentify, reply, sizeof reply - 1) >= 2;
}

bool ChipIdentification::Synchronize(const uint8_t* unitCommand, bool askFirmware) {
  ctx_.LogMessage("Attempting synchronization...\n");
  ctx_.syncOrigin = unitCommand ? OperationContext::SyncOrigin::AfterCommand
                                : OperationContext::SyncOrigin::NoCommand;
  ctx_.firmwareAnswered = false;
  // A bootloader already waiting (held by a jumper, a mark, or a chip with
  // no program) answers "U" at its own rate before any command goes out. It
  // was not handed over by this command, so it may be either chip; and the
  // command's frame would reach it as noise. The firmware, at 9600 baud,
  // takes the probe for a stray character outside any frame.
  if (unitCommand && BootloaderWaiting()) {
    ctx_.syncOrigin = OperationContext::SyncOrigin::AlreadyWaiting;
    ctx_.LogMessage("A bootloader answered before the command: not sending command.\n");
    ctx_.LogMessage("Synchronization successful.\n");
    return true;
  }
  // The listening above can miss a bootloader that answers only from its
  // third or fourth "U" on; the firmware answers only while none holds the
  // line.
  if (unitCommand && askFirmware) {
    ctx_.firmwareAnswered = FirmwareAnswers();
    ctx_.LogMessage(ctx_.firmwareAnswered ? "The unit's firmware answered: no bootloader waits.\n"
                                          : "The unit's firmware did not answer.\n");
  }
  if (unitCommand) {
    if (beforeCommand) beforeCommand();
    ctx_.LogMessage("Sending command.\n");
    ctx_.port.SetBaudRate(kFirmwareBaud);
    ctx_.WaitPumping(350);
    uint32_t written = 0;
    ctx_.port.Write(unitCommand, kUnitCommandBytes, written);
    if (written < kUnitCommandBytes) {
      ctx_.LogMessage(
          Format("Unable to send command. (nActual = %i)\n", static_cast<int>(written)));
      return false;
    }
  } else {
    ctx_.LogMessage("Not sending command.\n");
  }
  // The chip restarts in its bootloader well within this.
  ctx_.WaitPumping(6000);

  uint8_t received = 0;
  uint32_t got = 0;
  ctx_.port.SetBaudRate(kBootloaderBaud);
  if (ExchangeSyncCharacter(true, received, got)) {
    ctx_.LogMessage("Synchronization successful.\n");
    return true;
  }

  if (unitCommand) {
    // The firmware may have missed the command: send it once more.
    ctx_.port.SetBaudRate(kFirmwareBaud);
    uint32_t written = 0;
    ctx_.port.Write(unitCommand, kUnitCommandBytes, written);
    ctx_.WaitPumping(4000);
    ctx_.port.SetBaudRate(kBootloaderBaud);
    if (ExchangeSyncCharacter(true, received, got)) {
      ctx_.LogMessage("Synchronization successful(2).\n");
      return true;
    }
    // A slow restart: give the bootloader a little longer.
    ctx_.WaitPumping(2000);
    if (ExchangeSyncCharacter(false, received, got)) {
      ctx_.LogMessage("Synchronization successful(3).\n");
      return true;
    }
  }
  ctx_.LogMessage(Format("Synchronization failed. (nActual = %i) 0x%02X\n", static_cast<int>(got),
                         static_cast<unsigned>(received)));
  return false;
}

bool ChipIdentification::DetectMicro() {
  ctx_.port.Purge(kPurgeBoth);
  ctx_.LogMessage("Attempting to detect chip type inside unit.\n");
  const std::optional<uint8_t> maker = records_.GetBootLoaderValue(kReadManufacturer);
  if (!maker) {
    ctx_.LogMessage("Error getting manufacturer ID of chip.\n");
    return false;
  }
  if (*maker == kMakerAtmel) {
    ctx_.chipType = ChipType::Atmel;
    ctx_.ShowStatus("Found Atmel chip, finding specifics...");
    ctx_.LogMessage("Found chip manufacturer: ATMEL.\n");
  } else if (*maker == kMakerPhilips) {
    ctx_.chipType = ChipType::Philips;
    ctx_.ShowStatus("Found Phillips chip");
    ctx_.LogMessage("Found chip manufacturer: PHILLIPS.\n");
  } else {
    ctx_.chipType = ChipType::Atmel;
    ctx_.LogMessage("Assuming chip manufacturer: ATMEL\n");
  }
  ctx_.port.Purge(kPurgeBoth);

  if (ctx_.chipType == ChipType::Philips) {
    ctx_.LogMessage("Setting oscillator frequency.\n");
    ctx_.ShowStatus("Setting osc. freq.");
    (void)records_.SendRecord(kSetOscillator);  // the reply decides, not the echo
    if (records_.CheckBootLoaderResult(1000)) {
      ctx_.LogMessage("Successfully set oscillator frequency.\n");
      return true;
    }
    ctx_.chipType = ChipType::None;
    ctx_.LogMessage("Unable to set oscillator frequency.\n");
    return false;
  }

  const std::optional<uint8_t> device = records_.GetBootLoaderValue(kReadDevice);
  if (!device) {
    ctx_.chipType = ChipType::None;
    ctx_.LogMessage("Unable to detect chip.\n");
    ctx_.port.Purge(kPurgeBoth);
    return false;
  }
  const DeviceFacts found = DeviceOf(*device);
  ctx_.chipType = found.type;
  ctx_.LogMessage(found.logLine);
  ctx_.ShowStatus("DetectMicro Success");
  ctx_.port.Purge(kPurgeBoth);
  return true;
}

}  // namespace qen
