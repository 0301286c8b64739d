// The running firmware's own framing at 9600 baud: 0x01, the escaped
// payload, 0x02, then the escaped one's complement of the 8-bit payload sum.
// A byte below 0x14 or equal to 0x5E travels as 0x5E, byte | 0x40, so 0x01
// and 0x02 only ever mark the start and the end of a frame.
#pragma once

#include <cstdint>

#include "serial/OperationContext.h"

namespace qen {

class UnitFrames {
 public:
  static constexpr uint8_t kStart = 0x01;
  static constexpr uint8_t kEnd = 0x02;
  static constexpr uint8_t kEscape = 0x5E;
  static constexpr uint8_t kQuery = 0x14;      // first payload byte of a query and its reply
  static constexpr uint32_t kMaxPayload = 30;  // fits the 64-byte frame buffer fully escaped
  static constexpr uint32_t kSilenceMs = 1000;

  explicit UnitFrames(OperationContext& ctx) : ctx_(ctx) {}

  // Writes byte, escaped, at out (room for 2). Returns 1 or 2.
  static int EscapeFrameByte(uint8_t* out, uint8_t byte);

  // 1 when the whole frame went out; 0 when the write fell short, or
  // (without writing) when count is above 30.
  int SendUnitFrame(const uint8_t* payload, uint32_t count);
  // The payload 0x14, code.
  int SendUnitQuery(uint8_t code);

  // Reads byte by byte until a frame with a good checksum whose payload
  // starts 0x14, code arrives, and returns its payload length (at least 2),
  // the payload in buffer. Other frames are skipped; 0 only after 1000 ms
  // without a byte. buffer must hold limit + 1 bytes: the byte that makes a
  // frame overflow is stored before the frame is dropped.
  uint32_t ReceiveUnitFrame(uint8_t code, uint8_t* buffer, uint32_t limit);

 private:
  OperationContext& ctx_;
};

}  // namespace qen
