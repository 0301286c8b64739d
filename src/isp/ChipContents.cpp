#include "isp/ChipContents.h"

#include <algorithm>
#include <string>

#include "isp/ChipTypes.h"
#include "platform/Format.h"

namespace qen {
namespace {

constexpr uint32_t kRowBytes = 16;
// "AAAA=", 32 hexadecimal digits, CR LF: one row of a display; the whole
// display starts with CR LF.
constexpr uint32_t kRowChars = 4 + 1 + 2 * kRowBytes + 2;
// A blank check of the whole chip takes its time before it answers.
constexpr uint32_t kBlankCheckMs = 6500;
constexpr uint32_t kDrainMs = 200;
// Displays of one range before the line counts as too poor to read it: on a
// clean line a row not known beforehand needs two.
constexpr int kReadAttempts = 8;
constexpr uint32_t kPurgeBoth = SerialPort::kPurgeTxClear | SerialPort::kPurgeRxClear;

int UpperHexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of count upper-case hexadecimal digits at text, or -1.
long HexValue(const uint8_t* text, uint32_t count) {
  long value = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int digit = UpperHexDigit(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

uint8_t ByteAt(std::span<const uint8_t> image, uint32_t at) {
  return at < image.size() ? image[at] : 0xFF;
}

}  // namespace

bool ChipContents::Blank() const {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

bool ChipContents::HoldsExactly(std::span<const uint8_t> image) const {
  if (image.size() > bytes.size()) return false;
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] != ByteAt(image, static_cast<uint32_t>(at))) return false;
  }
  return true;
}

bool ChipContents::HoldsOnlyPartOf(std::span<const uint8_t> image) const {
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] != 0xFF && bytes[at] != ByteAt(image, static_cast<uint32_t>(at))) return false;
  }
  return !image.empty();
}

std::optional<uint32_t> ChipReading::FirstProgrammed(uint32_t first, uint32_t last) {
  const std::array<uint8_t, 9> record = RangeRecord(first, last, RangeMode::BlankCheck);
  for (int attempt = 0; attempt <= kMaxResends; ++attempt) {
    if (attempt > 0) records_.PrepareResend("blank check", first, attempt, 8, kDrainMs);
    ctx_.port.Purge(kPurgeBoth);
    const BootloaderRecords::Echo echo = records_.SendRecordEcho(record);
    if (echo == BootloaderRecords::Echo::NotSent) return std::nullopt;
    // "." when blank, else the first programmed address and CR LF.
    uint8_t reply[6] = {};
    uint32_t got = 0;
    ctx_.port.Read(reply, 3, got, kBlankCheckMs);
    characters_ += 2 * sizeof record + 3 + got;
    if (echo != BootloaderRecords::Echo::Exact) continue;
    if (got >= 1 && reply[0] == '.') {
      ctx_.port.Purge(kPurgeBoth);
      return last + 1;
    }
    if (got < 3) continue;
    uint32_t more = 0;
    ctx_.port.Read(reply + 3, 3, more, 1000);
    characters_ += more;
    const long address =
        more == 3 && reply[4] == '\r' && reply[5] == '\n' ? HexValue(reply, 4) : -1;
    if (address >= static_cast<long>(first) && address <= static_cast<long>(last)) {
      return static_cast<uint32_t>(address);
    }
  }
  ctx_.LogMessage(Format("Could not blank-check the chip from 0x%04X.\n", first));
  return std::nullopt;
}

std::optional<std::vector<std::optional<ChipReading::Row>>> ChipReading::DisplayOnce(
    uint32_t first, uint32_t rows) {
  const uint32_t last = first + rows * kRowBytes - 1;
  const std::array<uint8_t, 9> record = RangeRecord(first, last, RangeMode::Display);
  ctx_.port.Purge(kPurgeBoth);
  const BootloaderRecords::Echo echo = records_.SendRecordEcho(record);
  const uint32_t count = 2 + rows * kRowChars;
  std::vector<uint8_t> text(count);
  uint32_t got = 0;
  if (echo == BootloaderRecords::Echo::Exact) {
    // The display's own time on the line, and the second the single row's
    // read allows for the bootloader to begin.
    ctx_.port.Read(text.data(), count, got, 1000 + count / 5);
  }
  characters_ += 2 * sizeof record + 3 + got;
  // A character lost or added shifts every row after it: only a reply of
  // the whole length is looked at, row by row.
  if (echo != BootloaderRecords::Echo::Exact || got != count) {
    records_.Drain(echo == BootloaderRecords::Echo::Garbled ? count : 0, kDrainMs);
    return std::nullopt;
  }
  std::vector<std::optional<Row>> shown(rows);
  for (uint32_t row = 0; row < rows; ++row) {
    const uint8_t* line = text.data() + 2 + row * kRowChars;
    if (HexValue(line, 4) != static_cast<long>(first + row * kRowBytes) || line[4] != '=' ||
        line[kRowChars - 2] != '\r' || line[kRowChars - 1] != '\n') {
      continue;
    }
    Row bytes{};
    bool whole = true;
    for (uint32_t i = 0; whole && i < kRowBytes; ++i) {
      const long value = HexValue(line + 5 + 2 * i, 2);
      whole = value >= 0;
      bytes[i] = static_cast<uint8_t>(value);
    }
    if (whole) shown[row] = bytes;
  }
  return shown;
}

bool ChipReading::ReadRange(uint32_t first, uint32_t rows,
                            std::span<const std::span<const uint8_t>> known, uint8_t* out) {
  std::vector<bool> settled(rows, false);
  // Each row as the last display that showed it whole gave it.
  std::vector<std::optional<Row>> previous(rows);
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (ctx_.cancel) return false;
    const auto shown = DisplayOnce(first, rows);
    if (!shown) continue;
    bool all = true;
    for (uint32_t row = 0; row < rows; ++row) {
      if (settled[row]) continue;
      const std::optional<Row>& got = (*shown)[row];
      if (!got) {
        all = false;
        continue;
      }
      const uint32_t at = first + row * kRowBytes;
      bool trusted = previous[row] == got;
      for (const std::span<const uint8_t> image : known) {
        bool same = true;
        for (uint32_t i = 0; same && i < kRowBytes; ++i) same = (*got)[i] == ByteAt(image, at + i);
        trusted = trusted || same;
      }
      if (trusted) {
        std::copy(got->begin(), got->end(), out + row * kRowBytes);
        settled[row] = true;
      } else {
        previous[row] = got;
        all = false;
      }
    }
    if (all) return true;
  }
  ctx_.LogMessage(Format("Could not read the chip back @0x%04X.\n", first));
  return false;
}

std::optional<ChipContents> ChipReading::Read(std::span<const std::span<const uint8_t>> known) {
  const uint32_t last = Facts(ctx_.chipType).blankCheckLast;
  ChipContents contents;
  contents.bytes.assign(static_cast<size_t>(last) + 1, 0xFF);
  characters_ = 0;
  uint32_t at = 0;
  while (at <= last) {
    if (ctx_.cancel) return std::nullopt;
    const std::optional<uint32_t> used = FirstProgrammed(at, last);
    if (!used) return std::nullopt;
    if (*used > last) break;
    // From the row that holds it, range by range, until a range ends in an
    // erased row: a program's code runs on without gaps, and where it
    // stops the blank check finds what comes next, if anything.
    at = *used / kRowBytes * kRowBytes;
    for (;;) {
      const uint32_t rows = std::min(kRangeRows, (last + 1 - at) / kRowBytes);
      if (!ReadRange(at, rows, known, contents.bytes.data() + at)) return std::nullopt;
      const uint8_t* end = contents.bytes.data() + at + rows * kRowBytes;
      at += rows * kRowBytes;
      if (at > last || std::all_of(end - kRowBytes, end, [](uint8_t b) { return b == 0xFF; })) {
        break;
      }
    }
  }
  return contents;
}

}  // namespace qen
