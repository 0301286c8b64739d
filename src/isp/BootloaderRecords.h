// The chips' ROM bootloaders take ASCII records: ":" then upper-case hex
// pairs of length, address, type and data, then a two's-complement checksum,
// and nothing after it. Every character comes back as an echo, then a short
// result ("." accepted, "X" checksum error) or a value ("HH.").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "serial/OperationContext.h"

namespace qen {

// Reads the boot status byte: which chip was being programmed when an
// upgrade stopped (the chip byte), or 0 once its programming completed.
inline constexpr uint8_t kReadBootStatus[6] = {0x02, 0x00, 0x00, 0x05, 0x07, 0x01};

// The record that reads (display, mode 0x00) or blank-checks (mode 0x01)
// the flash from first to last.
enum class RangeMode : uint8_t { Display = 0x00, BlankCheck = 0x01 };
inline constexpr std::array<uint8_t, 9> RangeRecord(uint32_t first, uint32_t last, RangeMode mode) {
  return {0x05,
          0x00,
          0x00,
          0x04,
          static_cast<uint8_t>(first >> 8),
          static_cast<uint8_t>(first & 0xFF),
          static_cast<uint8_t>(last >> 8),
          static_cast<uint8_t>(last & 0xFF),
          static_cast<uint8_t>(mode)};
}

// How often a record whose echo or reply came back garbled is sent again
// before the operation gives up. Sending a record twice does no harm: a
// program record writes the same bytes (flash bits only go from 1 to 0),
// and display and blank-check records only read.
constexpr int kMaxResends = 3;

class BootloaderRecords {
 public:
  static constexpr uint32_t kMaxRecordBytes = 48;
  // A program record of 128 data bytes, for the chips whose bootloader
  // takes one (ChipTypeFacts::maxProgramRecord); nothing else is that long.
  static constexpr uint32_t kMaxLongRecordBytes = 4 + 128;

  // What came back of a record's own characters.
  enum class Echo {
    Exact,    // every character, unchanged
    Garbled,  // something came back, but not the record
    Missing,  // nothing came back: also what a record whose colon was
              // garbled on its way gets, as the chip ignores it
    NotSent,  // the record was not written at all
  };

  // The start of the bootloader's answer to a command record.
  struct Result {
    uint8_t chars[3] = {0, 0, 0};  // positions no character filled stay 0
    uint32_t got = 0;
    bool accepted = false;       // a "." came before any "X"
    bool checksumError = false;  // an "X" came first: the record arrived damaged
  };

  explicit BootloaderRecords(OperationContext& ctx) : ctx_(ctx) {}

  // The wire text of a record (no length check).
  static std::string EncodeRecord(std::span<const uint8_t> record);

  // True when the whole record was written and its echo came back exactly;
  // false otherwise, also (without writing) when it is longer than 48 bytes.
  [[nodiscard]] bool SendRecord(std::span<const uint8_t> record) {
    return SendRecordEcho(record) == Echo::Exact;
  }
  // The same, telling a garbled echo from none; a long program record is
  // sent when maxBytes allows it (at most kMaxLongRecordBytes).
  [[nodiscard]] Echo SendRecordEcho(std::span<const uint8_t> record,
                                    uint32_t maxBytes = kMaxRecordBytes);

  // Reads up to 3 characters: "." first accepts, "X" first is a checksum error.
  [[nodiscard]] bool CheckBootLoaderResult(uint32_t timeoutMs) {
    return ReadResult(timeoutMs).accepted;
  }
  // The same, with what came; logs the same lines.
  [[nodiscard]] Result ReadResult(uint32_t timeoutMs);
  // Reads 3 characters "HH.": the value, or nothing.
  [[nodiscard]] std::optional<uint8_t> GetBootLoaderResult(uint32_t timeoutMs);
  // Purges, sends the 6-byte read-value record and reads the value.
  [[nodiscard]] std::optional<uint8_t> GetBootLoaderValue(std::span<const uint8_t, 6> record);

  // Before a record is sent again: reads off what is left of the answer to
  // the garbled one (up to count characters, or until the line stays quiet
  // for timeoutMs), so that it does not land in the next echo, then purges
  // both queues and logs the resend.
  void PrepareResend(const char* what, uint32_t address, int resend, uint32_t count,
                     uint32_t timeoutMs);
  // The same without the log line: what is left of an answer is read off
  // and both queues purged.
  void Drain(uint32_t count, uint32_t timeoutMs);

 private:
  OperationContext& ctx_;
};

}  // namespace qen
