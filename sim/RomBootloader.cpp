// A chip's ROM bootloader: ASCII records at 57600 baud, every character
// echoed as it arrives, then the record's result or the value asked for.
#include <algorithm>

#include "sim/HexText.h"
#include "sim/UnitModel.h"

namespace qen::sim {

using hex::Hex2;
using hex::Hex4;
using hex::HexValue;

namespace {
constexpr uint8_t kAtmel = 0x58;  // manufacturer id of the Atmel parts
}  // namespace

void UnitModel::Reply(uint32_t delayMs, const std::string& text) {
  busy_ = true;
  Later(delayMs, [this, text] {
    busy_ = false;
    Emit(text);
  });
}

void UnitModel::BootloaderByte(Chip chip, uint8_t b) {
  if (busy_) return;  // the chip is erasing or writing and does not listen
  const std::string one(1, static_cast<char>(b));
  if (b == ':') {  // a colon always starts a new record
    inRecord_ = true;
    recordText_ = ":";
    Emit(one);
    return;
  }
  if (!inRecord_) {
    if (b == 'U') {
      // The autobaud character is answered by its echo, from the k-th one on.
      if (++syncChars_ >= options_.faults.syncAnswersOnAttempt) Emit(one);
    }
    return;  // line noise between records is ignored
  }
  Emit(one);
  if (HexValue(b) < 0) {
    inRecord_ = false;
    Reply(options_.timing.resultMs, "X\r\n");
    return;
  }
  recordText_ += static_cast<char>(b);
  if (recordText_.size() < 3) return;
  const size_t length =
      static_cast<size_t>(HexValue(recordText_[1]) * 16 + HexValue(recordText_[2]));
  const size_t total = 1 + 2 * (length + 5);
  if (recordText_.size() < total) return;
  std::vector<uint8_t> bytes;
  for (size_t i = 1; i + 1 < total; i += 2) {
    bytes.push_back(
        static_cast<uint8_t>(HexValue(recordText_[i]) * 16 + HexValue(recordText_[i + 1])));
  }
  inRecord_ = false;
  recordText_.clear();
  BootloaderRecord(chip, bytes);
}

void UnitModel::BootloaderRecord(Chip chip, const std::vector<uint8_t>& r) {
  ++records_;
  const UnitFaults& f = options_.faults;
  if (f.cablePullAtRecord == records_) SetCableConnected(false);
  if (f.powerLossAtRecord == records_) {
    PowerOff();
    if (f.powerRestoreMs >= 0) {
      Timer(static_cast<uint64_t>(f.powerRestoreMs) * 1000, [this] { PowerOn(); });
    }
    return;
  }
  const UnitTiming& t = options_.timing;
  // A bootloader that takes only 16-byte records gives up on a longer one
  // before its checksum is looked at.
  const LongRecords longRecords = options_.chip(chip).longRecords;
  if (r[3] == 0x00 && r[0] > 16 && longRecords != LongRecords::Taken) {
    if (longRecords != LongRecords::Ignored) {
      Reply(t.resultMs, longRecords == LongRecords::Refused ? "P\r\n" : "X\r\n");
    }
    return;
  }
  uint8_t sum = 0;
  for (uint8_t b : r) sum = static_cast<uint8_t>(sum + b);
  if (sum != 0) {
    Reply(t.resultMs, "X\r\n");
    return;
  }
  if (f.refuseFromRecord > 0 && records_ >= f.refuseFromRecord &&
      (f.refuseCount == 0 || records_ < f.refuseFromRecord + f.refuseCount)) {
    Reply(t.resultMs, "P\r\n");
    return;
  }

  const std::string ok = ".\r\n", refused = "P\r\n";
  const size_t n = r[0];
  const uint32_t address = static_cast<uint32_t>(r[1] << 8 | r[2]);
  const uint8_t type = r[3];
  const uint8_t* d = r.data() + 4;
  ChipState& s = State(chip);
  const ChipKindInfo& info = Info(chip);
  const uint32_t size = info.flashSize;

  // A Philips bootloader takes nothing but reads until it knows its clock.
  if (info.needsOscillator && !s.oscillatorSet && type != 0x02 && type != 0x05) {
    Reply(t.resultMs, refused);
    return;
  }

  switch (type) {
    case 0x00: {  // program data
      if (n == 0 || n > 128 || address + n > size) break;
      // Flash programming only clears bits: unerased cells keep their zeros.
      // The page is latched from the record's address: what runs past the
      // page's end lands at its start.
      const uint32_t page = address & ~0x7Fu;
      for (size_t i = 0; i < n; ++i) s.flash[page | ((address + i) & 0x7F)] &= d[i];
      Reply(t.writeRecordMs, ok);
      return;
    }
    case 0x02:  // oscillator frequency (Philips)
      if (!info.needsOscillator || n != 1 || d[0] == 0) break;
      s.oscillatorSet = true;
      Reply(t.resultMs, ok);
      return;
    case 0x03:
      if (n == 1 && d[0] == 0x07) {  // erase the whole chip
        EraseChip(chip, f.failErase[static_cast<int>(chip)]);
        return;
      }
      if (n == 3 && d[0] == 0x06 && d[1] == 0x00) {  // boot status byte
        s.bootStatus = d[2];
        Reply(t.bootStatusMs, ok);
        return;
      }
      if (n == 3 && d[0] == 0x06 && d[1] == 0x01) {  // boot vector
        s.bootVector = d[2];
        Reply(t.bootStatusMs, ok);
        return;
      }
      if (n == 2 && d[0] == 0x04 && d[1] == 0x00) {  // erase boot vector and status
        s.bootStatus = 0;
        s.bootVector = 0;
        Reply(t.bootStatusMs, ok);
        return;
      }
      if (n == 2 && d[0] == 0x03 && d[1] == 0x00 && info.softReset) {
        SoftResetChip(chip);
        return;
      }
      break;
    case 0x04: {  // display or blank check of a range
      if (n != 5) break;
      const uint32_t start = static_cast<uint32_t>(d[0] << 8 | d[1]);
      const uint32_t end = static_cast<uint32_t>(d[2] << 8 | d[3]);
      if (end < start || end >= size) break;
      if (d[4] == 0x00) {
        std::string text = "\r\n";
        for (uint32_t a = start; a <= end; a += 16) {
          text += Hex4(a) + "=";
          for (uint32_t i = a; i <= end && i < a + 16; ++i) text += Hex2(s.flash[i]);
          text += "\r\n";
        }
        Reply(t.resultMs, text);
        return;
      }
      if (d[4] == 0x01) {
        uint32_t firstUsed = end + 1;
        for (uint32_t a = start; a <= end; ++a) {
          if (s.flash[a] != 0xFF) {
            firstUsed = a;
            break;
          }
        }
        if (f.failBlankCheck[static_cast<int>(chip)] && firstUsed > end) firstUsed = start;
        // Not blank: the address of the first programmed byte.
        Reply(t.blankCheckMs, firstUsed > end ? ok : Hex4(firstUsed) + "\r\n");
        return;
      }
      break;
    }
    case 0x05: {  // read a value
      if (n != 2) break;
      int value = -1;
      const uint16_t what = static_cast<uint16_t>(d[0] << 8 | d[1]);
      switch (what) {
        case 0x0000:
          value = info.manufacturer;
          break;
        case 0x0001:
          value = info.manufacturer == 0x15 ? 0xC2 : 0xD7;
          break;
        case 0x0002:
          value = options_.chip(chip).kind == ChipKind::AtmelUnknown
                      ? options_.chip(chip).unknownDeviceId
                      : info.deviceId;
          break;
        case 0x0700:
          value = 0xFF;
          break;  // security bits: none set
        case 0x0701:
          value = s.bootStatus;
          break;
        case 0x0702:
          value = s.bootVector;
          break;
        default:
          break;
      }
      if (value < 0) break;
      Reply(t.resultMs, Hex2(static_cast<uint8_t>(value)) + ".\r\n");
      return;
    }
    default:
      break;
  }
  Reply(t.resultMs, refused);
}

void UnitModel::SoftResetChip(Chip chip) {
  // The chip drops into reset as soon as the record is complete: its UART
  // sends one last 0xE0 and some noise while the pins settle, and the
  // running firmware takes the line back once the chip has restarted.
  Emit(std::string("\xE0\xFF\xFF\xFF", 4));
  busy_ = true;
  ++epoch_;
  Later(options_.timing.resetMs, [this, chip] {
    State(chip).inBootloader = StartsInBootloader(chip);
    State(chip).oscillatorSet = false;
    syncChars_ = 0;
    TakeLineFromChips();
  });
}

void UnitModel::EraseChip(Chip chip, bool fail) {
  if (fail) {
    Reply(options_.timing.eraseMs, "P\r\n");
    return;
  }
  ChipState& s = State(chip);
  const ChipKindInfo& info = Info(chip);
  // The Atmel parts erase their boot status and boot vector with the flash;
  // a Philips part keeps them apart from it, unless the unit is set to lose
  // them there (UnitOptions::philipsMarkClearsVector).
  if (info.manufacturer == kAtmel && options_.atmelErase == AtmelErase::ResetsBootBytes) {
    s.bootStatus = 0xFF;
    s.bootVector = 0xFC;
  } else if (info.manufacturer != kAtmel && options_.philipsMarkClearsVector) {
    s.bootStatus = 0;
    s.bootVector = 0;
  }
  size_t erasedNow = s.flash.size();
  if (options_.eraseCut == EraseCut::HalfWay) {
    // Bottom up: the upper half of what was programmed is still there until
    // the erase time is over.
    const auto lastUsed =
        std::find_if(s.flash.rbegin(), s.flash.rend(), [](uint8_t b) { return b != 0xFF; });
    erasedNow = static_cast<size_t>(s.flash.rend() - lastUsed) / 2;
  }
  std::fill(s.flash.begin(), s.flash.begin() + static_cast<std::ptrdiff_t>(erasedNow), 0xFF);
  busy_ = true;
  // Later drops the rest when the power goes (or the chip resets) first.
  Later(options_.timing.eraseMs, [this, chip] {
    std::fill(State(chip).flash.begin(), State(chip).flash.end(), 0xFF);
    busy_ = false;
    Emit(".\r\n");
  });
}

}  // namespace qen::sim
