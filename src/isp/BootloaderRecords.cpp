#include "isp/BootloaderRecords.h"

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

std::string BootloaderRecords::EncodeRecord(const uint8_t* bytes, uint32_t count) {
  std::string text;
  text.reserve(2 * count + 3);
  text += ':';
  uint8_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
    sum = static_cast<uint8_t>(sum + bytes[i]);
  }
  const uint8_t check = static_cast<uint8_t>(-sum);
  text += kHex[check >> 4];
  text += kHex[check & 0x0F];
  return text;
}

int BootloaderRecords::SendRecord(const uint8_t* bytes, uint32_t count) {
  if (count > kMaxRecordBytes) return 0;
  const std::string text = EncodeRecord(bytes, count);
  uint8_t echo[2 * kMaxRecordBytes + 3];
  return ctx_.port.WriteWithEcho(reinterpret_cast<const uint8_t*>(text.data()), echo,
                                 static_cast<uint32_t>(text.size()))
             ? 1
             : 0;
}

int BootloaderRecords::CheckBootLoaderResult(uint32_t timeoutMs) {
  // Positions that no character filled read as 0x00 in the failure line.
  uint8_t reply[3] = {0, 0, 0};
  uint32_t got = 0;
  ctx_.port.Read(reply, 3, got, timeoutMs);
  SkipRestOfReply(ctx_.port, reply, got);
  for (uint32_t i = 0; i < got; ++i) {
    if (reply[i] == '.') return 1;
    if (reply[i] == 'X') {
      ctx_.LogMessage("Checksum error present in last command.\n");
      return 0;
    }
  }
  ctx_.LogMessage(
      Format("CheckBootLoaderResult has following in buffer (nActual = %u) => 0x%02X, 0x%02X, "
             "0x%02X.\n",
             got, reply[0], reply[1], reply[2]));
  return 0;
}

int BootloaderRecords::GetBootLoaderResult(uint8_t& value, uint32_t timeoutMs) {
  uint8_t reply[3] = {0, 0, 0};
  uint32_t got = 0;
  ctx_.port.Read(reply, 3, got, timeoutMs);
  SkipRestOfReply(ctx_.port, reply, got);
  // A garbled reply is not a value: both digits must be hexadecimal, not
  // only the "." in third place.
  if (got == 3 && reply[2] == '.') {
    const int hi = HexDigit(reply[0]);
    const int lo = HexDigit(reply[1]);
    if (hi >= 0 && lo >= 0) {
      value = static_cast<uint8_t>(hi * 16 + lo);
      return 1;
    }
  }
  ctx_.LogMessage(
      Format("GetBootLoaderResult has following in buffer (nActual = %u) => 0x%02X, 0x%02X, "
             "0x%02X.\n",
             got, reply[0], reply[1], reply[2]));
  return 0;
}

int BootloaderRecords::GetBootLoaderValue(uint8_t& value, const uint8_t* record6) {
  ctx_.port.Purge(SerialPort::kPurgeTxClear | SerialPort::kPurgeRxClear);
  ctx_.ShowStatus("Getting Boot Loader");
  if (!SendRecord(record6, 6)) {
    ctx_.LogMessage("Could not send boot loader command for getting the value.\n");
    return 0;
  }
  return GetBootLoaderResult(value, 1500);
}

}  // namespace qen
