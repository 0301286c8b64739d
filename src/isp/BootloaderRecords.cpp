#include "isp/BootloaderRecords.h"

#include <algorithm>

#include "platform/Format.h"

namespace qen {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// A character at 57600 baud takes 0.17 ms; the rest is for the latency of
// the machine's serial drivers.
constexpr uint32_t kReplyTailMs = 20;
constexpr int kMaxReplyTail = 16;

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bootloader ends every reply with CR LF, but the checks look at its
// first characters only ("58." of "58.\r\n", "000" of "0000\r\n"). On a
// real line the rest is still arriving when the caller purges and sends its
// next record, and would land in that record's echo; so it is read off here,
// up to the LF or until the line stays quiet.
void SkipRestOfReply(SerialPort& port, const uint8_t* reply, uint32_t got) {
  if (got == 0 || reply[got - 1] == '\n') return;
  for (int i = 0; i < kMaxReplyTail; ++i) {
    uint8_t c = 0;
    uint32_t n = 0;
    port.Read(&c, 1, n, kReplyTailMs);
    if (n == 0 || c == '\n') return;
  }
}

}  // namespace

std::string BootloaderRecords::EncodeRecord(std::span<const uint8_t> record) {
  std::string text;
  text.reserve(2 * record.size() + 3);
  text += ':';
  uint8_t sum = 0;
  for (const uint8_t byte : record) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
    sum = static_cast<uint8_t>(sum + byte);
  }
  const uint8_t check = static_cast<uint8_t>(-sum);
  text += kHex[check >> 4];
  text += kHex[check & 0x0F];
  return text;
}

BootloaderRecords::Echo BootloaderRecords::SendRecordEcho(std::span<const uint8_t> record,
                                                          uint32_t maxBytes) {
  if (record.size() > std::min(maxBytes, kMaxLongRecordBytes)) return Echo::NotSent;
  const std::string text = EncodeRecord(record);
  const auto count = static_cast<uint32_t>(text.size());
  uint32_t written = 0;
  if (!ctx_.port.Write(reinterpret_cast<const uint8_t*>(text.data()), count, written) ||
      written < count) {
    return Echo::NotSent;
  }
  uint8_t echo[2 * kMaxLongRecordBytes + 3];
  uint32_t got = 0;
  if (!ctx_.port.Read(echo, count, got, 1000)) return Echo::NotSent;
  if (got == 0) return Echo::Missing;
  return got == count && text.compare(0, count, reinterpret_cast<const char*>(echo), count) == 0
             ? Echo::Exact
             : Echo::Garbled;
}

BootloaderRecords::Result BootloaderRecords::ReadResult(uint32_t timeoutMs) {
  Result result;
  ctx_.port.Read(result.chars, 3, result.got, timeoutMs);
  SkipRestOfReply(ctx_.port, result.chars, result.got);
  for (uint32_t i = 0; i < result.got; ++i) {
    if (result.chars[i] == '.') {
      result.accepted = true;
      return result;
    }
    if (result.chars[i] == 'X') {
      result.checksumError = true;
      ctx_.LogMessage("Checksum error present in last command.\n");
      return result;
    }
  }
  // Positions that no character filled read as 0x00 in the failure line.
  ctx_.LogMessage(
      Format("CheckBootLoaderResult has following in buffer (nActual = %u) => 0x%02X, 0x%02X, "
             "0x%02X.\n",
             result.got, result.chars[0], result.chars[1], result.chars[2]));
  return result;
}

std::optional<uint8_t> BootloaderRecords::GetBootLoaderResult(uint32_t timeoutMs) {
  uint8_t reply[3] = {0, 0, 0};
  uint32_t got = 0;
  ctx_.port.Read(reply, 3, got, timeoutMs);
  SkipRestOfReply(ctx_.port, reply, got);
  // A garbled reply is not a value: both digits must be hexadecimal, not
  // only the "." in third place.
  if (got == 3 && reply[2] == '.') {
    const int hi = HexDigit(reply[0]);
    const int lo = HexDigit(reply[1]);
    if (hi >= 0 && lo >= 0) return static_cast<uint8_t>(hi * 16 + lo);
  }
  ctx_.LogMessage(
      Format("GetBootLoaderResult has following in buffer (nActual = %u) => 0x%02X, 0x%02X, "
             "0x%02X.\n",
             got, reply[0], reply[1], reply[2]));
  return std::nullopt;
}

std::optional<uint8_t> BootloaderRecords::GetBootLoaderValue(std::span<const uint8_t, 6> record) {
  ctx_.port.Purge(SerialPort::kPurgeTxClear | SerialPort::kPurgeRxClear);
  ctx_.ShowStatus("Getting Boot Loader");
  if (!SendRecord(record)) {
    ctx_.LogMessage("Could not send boot loader command for getting the value.\n");
    return std::nullopt;
  }
  return GetBootLoaderResult(1500);
}

void BootloaderRecords::PrepareResend(const char* what, uint32_t address, int resend,
                                      uint32_t count, uint32_t timeoutMs) {
  Drain(count, timeoutMs);
  ctx_.LogMessage(
      Format("Resending %s record @0x%04X (%d of %d).\n", what, address, resend, kMaxResends));
}

void BootloaderRecords::Drain(uint32_t count, uint32_t timeoutMs) {
  // Whatever the bootloader still says about the garbled record: reading
  // it off (rather than purging at once) keeps it out of the next echo on
  // a line whose bytes are still on their way.
  uint8_t rest[64];
  for (uint32_t left = count; left > 0;) {
    uint32_t got = 0;
    const uint32_t want = left < sizeof rest ? left : static_cast<uint32_t>(sizeof rest);
    if (!ctx_.port.Read(rest, want, got, timeoutMs) || got == 0) break;
    left -= got < left ? got : left;
  }
  ctx_.port.Purge(SerialPort::kPurgeTxClear | SerialPort::kPurgeRxClear);
}

}  // namespace qen
