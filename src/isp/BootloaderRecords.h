// The chips' ROM bootloaders take ASCII records: ":" then upper-case hex
// pairs of length, address, type and data, then a two's-complement checksum,
// and nothing after it. Every character comes back as an echo, then a short
// result ("." accepted, "X" checksum error) or a value ("HH.").
#pragma once

#include <cstdint>
#include <string>

#include "serial/OperationContext.h"

namespace qen {

// Reads the boot status byte: which chip was being programmed when an
// upgrade stopped (the chip byte), or 0 once its programming completed.
inline constexpr uint8_t kReadBootStatus[6] = {0x02, 0x00, 0x00, 0x05, 0x07, 0x01};

class BootloaderRecords {
 public:
  static constexpr uint32_t kMaxRecordBytes = 48;

  explicit BootloaderRecords(OperationContext& ctx) : ctx_(ctx) {}

  // The wire text of a record (no length check).
  static std::string EncodeRecord(const uint8_t* bytes, uint32_t count);

  // 1 when the whole record was written and its echo came back exactly;
  // 0 otherwise, also (without writing) when it is longer than 48 bytes.
  int SendRecord(const uint8_t* bytes, uint32_t count);
  // Reads up to 3 characters: "." first accepts, "X" first is a checksum error.
  int CheckBootLoaderResult(uint32_t timeoutMs);
  // Reads 3 characters "HH.": 1 and the value, or 0.
  int GetBootLoaderResult(uint8_t& value, uint32_t timeoutMs);
  // Purges, sends the 6-byte read-value record and reads the value.
  int GetBootLoaderValue(uint8_t& value, const uint8_t* record6);

 private:
  OperationContext& ctx_;
};

}  // namespace qen
