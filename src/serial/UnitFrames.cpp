#include "serial/UnitFrames.h"

namespace qen {

int UnitFrames::EscapeFrameByte(uint8_t* out, uint8_t byte) {
  if (byte < 0x14 || byte == kEscape) {
    out[0] = kEscape;
    out[1] = static_cast<uint8_t>(byte | 0x40);
    return 2;
  }
  out[0] = byte;
  return 1;
}

int UnitFrames::SendUnitFrame(const uint8_t* payload, uint32_t count) {
  if (count > kMaxPayload) return 0;
  uint8_t frame[64];
  uint32_t length = 0;
  uint8_t sum = 0;
  frame[length++] = kStart;
  for (uint32_t i = 0; i < count; ++i) {
    length += EscapeFrameByte(frame + length, payload[i]);
    sum = static_cast<uint8_t>(sum + payload[i]);
  }
  frame[length++] = kEnd;
  length += EscapeFrameByte(frame + length, static_cast<uint8_t>(~sum));
  uint32_t written = 0;
  return ctx_.port.Write(frame, length, written) && written == length ? 1 : 0;
}

int UnitFrames::SendUnitQuery(uint8_t code) {
  const uint8_t payload[2] = {kQuery, code};
  return SendUnitFrame(payload, 2);
}

uint32_t UnitFrames::ReceiveUnitFrame(uint8_t code, uint8_t* buffer, uint32_t limit) {
  enum class State { Idle, InPayload, ExpectChecksum };
  State state = State::Idle;
  uint32_t index = 0;
  uint8_t sum = 0;
  bool escaped = false;
  for (;;) {
    // An overlong frame is dropped; the index stays at the limit, so the
    // bytes read while idle land in buffer[limit].
    if (index >= limit) state = State::Idle;
    uint32_t received = 0;
    if (!ctx_.port.Read(buffer + index, 1, received, kSilenceMs) || received != 1) return 0;
    uint8_t byte = buffer[index];
    if (byte == kStart) {
      // A new frame: whatever came before it, a pending escape included, is forgotten.
      state = State::InPayload;
      index = 0;
      sum = 0;
      escaped = false;
      continue;
    }
    if (byte == kEnd) {
      state = state == State::InPayload ? State::ExpectChecksum : State::Idle;
      continue;
    }
    if (byte == kEscape && !escaped) {
      escaped = true;
      continue;
    }
    if (escaped && byte != kEscape) {  // 5E 5E stands for 0x5E itself
      byte &= 0xBF;
      buffer[index] = byte;
    }
    escaped = false;
    switch (state) {
      case State::InPayload:
        sum = static_cast<uint8_t>(sum + byte);
        ++index;
        break;
      case State::ExpectChecksum:
        // A reply has at least the two bytes 0x14, code; a shorter frame
        // would have its checksum compared as if it were payload.
        if (byte == static_cast<uint8_t>(~sum) && index >= 2 && buffer[0] == kQuery &&
            buffer[1] == code) {
          return index;
        }
        state = State::Idle;
        break;
      case State::Idle:
        break;
    }
  }
}

}  // namespace qen
